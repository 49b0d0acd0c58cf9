#include "volume/NtfsVolumeDevice.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/DeviceFile.h"
#include "volume/NtfsFileRecord.h"
#include "volume/NtfsLibrary.h"
#include "volume/NtfsTableBuilder.h"

namespace brindle {
namespace {

// Records are read in chunks of 256 KiB: the kernel copies each chunk into a buffer that stays
// in the processor's cache while its records are parsed (4 MiB chunks spilled out of it and
// cost a fifth more time from a warm cache); sequential reads of this size still let the
// kernel read ahead at the disk's speed, and a cancel waits at most one chunk.
constexpr std::size_t kChunkBytes = 256 << 10;
// Records larger than this are no NTFS the library would mount; refusing them keeps the chunk
// buffer small whatever the boot sector claims.
constexpr std::size_t kMaxRecordSize = 64 * 1024;

// libntfs-3g's own device operations take a whole-file fcntl lock, which would make a user's
// mount of the same image fail while we read it, and fail our open while ntfs-3g runs in the
// foreground. These open read-only and take no lock; the rest are the library's, which read
// through the descriptor that d_private points at.
int ReadOnlyOpen(ntfs_device* device, int flags) {
  TDeviceFile file;
  int error = 0;
  if (!OpenDeviceFile(device->d_name, flags, file, error)) {
    errno = error;
    return -1;
  }
  if (file.IsBlockDevice) NDevSetBlock(device);
  device->d_private = new int(file.Descriptor);
  NDevSetReadOnly(device);
  NDevSetOpen(device);
  return 0;
}

int ReadOnlyClose(ntfs_device* device) {
  int* fd = static_cast<int*>(device->d_private);
  if (fd != nullptr) {
    TDeviceFile file;
    file.Descriptor = *fd;
    CloseDeviceFile(file);
    delete fd;
    device->d_private = nullptr;
  }
  NDevClearOpen(device);
  return 0;
}

ntfs_device_operations* ReadOnlyOperations() {
  static ntfs_device_operations operations = [] {
    ntfs_device_operations copy = ntfs_device_default_io_ops;
    copy.open = ReadOnlyOpen;
    copy.close = ReadOnlyClose;
    return copy;
  }();
  return &operations;
}

void SilenceLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { ntfs_log_set_handler(ntfs_log_handler_null); });
}

struct TVolumeDeleter {
  void operator()(ntfs_volume* volume) const { ntfs_umount(volume, FALSE); }
};

// Feeds builder every record of the volume's table, in chunks; 0, ECANCELED or another errno
// value. tableRecords gets the number of records the table holds.
int ReadTable(ntfs_volume* volume, std::int64_t deviceSize, const TScanContext& context,
              TNtfsTableBuilder& builder, std::uint64_t& tableRecords) {
  const std::size_t recordSize = volume->mft_record_size;
  if (recordSize < 512 || recordSize > kMaxRecordSize || recordSize % 512 != 0 ||
      volume->mft_na == nullptr) {
    return EINVAL;
  }
  const std::uint64_t total = NtfsTableRecordCount(
      volume->mft_na->initialized_size, volume->mft_na->allocated_size, deviceSize, recordSize);
  tableRecords = total;
  builder.Reserve(total);
  const std::uint64_t perChunk = std::max<std::size_t>(1, kChunkBytes / recordSize);
  std::vector<std::uint8_t> chunk(perChunk * recordSize);
  std::vector<std::uint64_t> damaged;
  for (std::uint64_t first = 0; first < total; first += perChunk) {
    if (context.Cancelled()) return ECANCELED;
    const std::uint64_t count = std::min(perChunk, total - first);
    const s64 bytes = static_cast<s64>(count * recordSize);
    const s64 got =
        ntfs_attr_pread(volume->mft_na, static_cast<s64>(first * recordSize), bytes, chunk.data());
    if (got != bytes) return got < 0 && errno != 0 ? errno : EIO;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (!builder.Take(first + i, chunk.data() + i * recordSize, recordSize)) {
        damaged.push_back(first + i);
      }
    }
  }
  // A record being rewritten while we read it fails its fixup: read it once more alone.
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    if (i % TNtfsTableBuilder::kRecordsPerCancelCheck == 0 && context.Cancelled()) {
      return ECANCELED;
    }
    const std::uint64_t number = damaged[i];
    const s64 got = ntfs_attr_pread(volume->mft_na, static_cast<s64>(number * recordSize),
                                    static_cast<s64>(recordSize), chunk.data());
    if (got != static_cast<s64>(recordSize) || !builder.Take(number, chunk.data(), recordSize)) {
      builder.PassOver(number);
    }
  }
  return 0;
}

}  // namespace

std::unique_ptr<TNtfsVolumeDevice> TNtfsVolumeDevice::Open(const std::string& deviceOrImage,
                                                           int& error, const TScanContext& context,
                                                           const TNtfsMountView* view) {
  SilenceLibraryLog();
  error = 0;
  if (context.Cancelled()) {
    error = ECANCELED;
    return nullptr;
  }
  const std::int64_t deviceSize = DeviceFileSize(deviceOrImage, error);
  if (deviceSize < 0) return nullptr;
  ntfs_device* device = ntfs_device_alloc(deviceOrImage.c_str(), 0, ReadOnlyOperations(), nullptr);
  if (device == nullptr) {
    error = errno != 0 ? errno : ENOMEM;
    return nullptr;
  }
  errno = 0;
  std::unique_ptr<ntfs_volume, TVolumeDeleter> volume(ntfs_device_mount(device, NTFS_MNT_RDONLY));
  if (!volume) {
    error = errno != 0 ? errno : EINVAL;
    ntfs_device_free(device);
    return nullptr;
  }
  std::unique_ptr<TNtfsVolumeDevice> result(new TNtfsVolumeDevice());
  result->FSerial = volume->vol_name != nullptr ? std::hash<std::string>()(volume->vol_name) : 0;
  TNtfsTableBuilder builder(deviceOrImage, context, view);
  error = ReadTable(volume.get(), deviceSize, context, builder, result->FTableRecords);
  if (error == 0) error = builder.Finish(result->FTable);
  if (error != 0) return nullptr;
  result->SetScanContext(context);
  return result;
}

TKnownFacts TNtfsVolumeDevice::TakeKnownFacts() {
  TKnownFacts facts;
  facts.swap(FTable.KnownFacts);
  return facts;
}

int TNtfsVolumeDevice::CreateJournal(std::uint64_t, std::uint64_t) {
  return 0;  // the table is read as it stands; nothing is ever written to the volume
}

int TNtfsVolumeDevice::QueryJournal(TUsnJournalData& data) {
  data = TUsnJournalData{};
  data.UsnJournalID = FSerial;
  return 0;
}

int TNtfsVolumeDevice::EnumRecords(const TMftEnumData& request, std::span<std::uint8_t> output,
                                   std::uint32_t& bytesWritten) {
  bytesWritten = 0;
  if (request.LowUsn > 0 || request.HighUsn < 0) return ENODATA;  // every record has USN 0
  const std::uint64_t start = NtfsRecordNumber(request.StartFileReferenceNumber);
  const std::vector<TNtfsTableEntry>& entries = FTable.Entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), start,
                             [](const TNtfsTableEntry& entry, std::uint64_t number) {
                               return NtfsRecordNumber(entry.Reference) < number;
                             });
  std::size_t position = kEnumReplyPrefixSize;
  std::uint64_t nextStart = start;
  for (; it != entries.end(); ++it) {
    const std::size_t size = UsnRecordSize(it->NameUnits);
    if (position + size > output.size()) break;
    position += WriteUsnRecord(output.data() + position, it->Reference, it->ParentReference,
                               it->Attributes, FTable.Names.data() + it->NameStart, it->NameUnits);
    nextStart = NtfsRecordNumber(it->Reference) + 1;
  }
  if (position == kEnumReplyPrefixSize) return ENODATA;
  StoreU64(output.data(), nextStart);
  bytesWritten = static_cast<std::uint32_t>(position);
  return 0;
}

}  // namespace brindle
