#include "volume/NtfsVolumeDevice.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>

// The library's headers need the system headers above first, and define min/max macros.
extern "C" {
#include <ntfs-3g/types.h>
#include <ntfs-3g/device.h>
#include <ntfs-3g/volume.h>
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/logging.h>
}
#undef min
#undef max

#include "volume/NtfsFileRecord.h"

namespace brindle {
namespace {

constexpr std::uint64_t kRecordMask = 0x0000FFFFFFFFFFFFULL;
constexpr std::uint64_t kFirstUserRecord = 16;  // 0..15 are metafiles and reserved records
constexpr std::uint64_t kExtendRecord = 11;
constexpr std::uint32_t kIndexBits = 0x10000000 | 0x20000000;  // index-present flags of NTFS
constexpr std::size_t kChunkBytes = 4 << 20;

std::uint64_t RecordNumber(std::uint64_t reference) { return reference & kRecordMask; }
std::uint16_t SequenceOf(std::uint64_t reference) {
  return static_cast<std::uint16_t>(reference >> 48);
}

// libntfs-3g's own device operations take a whole-file fcntl lock, which would make a user's
// mount of the same image fail while we read it, and fail our open while ntfs-3g runs in the
// foreground. These open read-only and take no lock; the rest are the library's.
int ReadOnlyOpen(ntfs_device* device, int flags) {
  if ((flags & (O_RDWR | O_WRONLY)) != 0) {
    errno = EROFS;
    return -1;
  }
  struct stat info {};
  if (stat(device->d_name, &info) != 0) return -1;
  if (S_ISBLK(info.st_mode)) NDevSetBlock(device);
  const int fd = open(device->d_name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  device->d_private = new int(fd);
  NDevSetReadOnly(device);
  NDevSetOpen(device);
  return 0;
}

int ReadOnlyClose(ntfs_device* device) {
  int* fd = static_cast<int*>(device->d_private);
  if (fd != nullptr) {
    close(*fd);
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

}  // namespace

// Builds the device's table from the raw records of one volume.
class TNtfsTableBuilder {
 public:
  explicit TNtfsTableBuilder(TNtfsVolumeDevice& device) : FDevice(device) {}

  // Reads the whole table; 0 or an errno value.
  int Read(ntfs_volume* volume) {
    const std::size_t recordSize = volume->mft_record_size;
    if (recordSize < 512 || recordSize % 512 != 0 || volume->mft_na == nullptr) return EINVAL;
    const std::uint64_t total =
        static_cast<std::uint64_t>(volume->mft_na->initialized_size) / recordSize;
    FDevice.FTableRecords = total;
    const std::uint64_t perChunk = std::max<std::size_t>(1, kChunkBytes / recordSize);
    std::vector<std::uint8_t> chunk(perChunk * recordSize);
    std::vector<std::uint64_t> damaged;
    for (std::uint64_t first = 0; first < total; first += perChunk) {
      const std::uint64_t count = std::min(perChunk, total - first);
      const s64 bytes = static_cast<s64>(count * recordSize);
      const s64 got = ntfs_attr_pread(volume->mft_na, static_cast<s64>(first * recordSize),
                                      bytes, chunk.data());
      if (got != bytes) return got < 0 && errno != 0 ? errno : EIO;
      for (std::uint64_t i = 0; i < count; ++i) {
        if (!Take(first + i, chunk.data() + i * recordSize, recordSize)) {
          damaged.push_back(first + i);
        }
      }
    }
    // A record being rewritten while we read it fails its fixup: read it once more alone.
    for (std::uint64_t number : damaged) {
      const s64 got = ntfs_attr_pread(volume->mft_na, static_cast<s64>(number * recordSize),
                                      static_cast<s64>(recordSize), chunk.data());
      if (got != static_cast<s64>(recordSize) || !Take(number, chunk.data(), recordSize)) {
        ++FDevice.FDamagedRecords;
      }
    }
    Finish();
    return 0;
  }

 private:
  struct TBase {
    std::uint64_t Number;
    TNtfsFileRecord Record;
  };

  // False for a damaged record.
  bool Take(std::uint64_t number, std::uint8_t* bytes, std::size_t size) {
    TNtfsFileRecord record;
    switch (ParseNtfsFileRecord(bytes, size, record)) {
      case TNtfsRecordState::nrsUnused:
        return true;
      case TNtfsRecordState::nrsDamaged:
        return false;
      case TNtfsRecordState::nrsParsed:
        break;
    }
    if (record.BaseRecord != 0) {
      // An extension record: its names and times belong to its base record.
      TExtension& extension = FExtensions[RecordNumber(record.BaseRecord)];
      extension.BaseSequence = SequenceOf(record.BaseRecord);
      if (record.HasStandardInformation) {
        extension.HasStandardInformation = true;
        extension.StandardAttributes = record.StandardAttributes;
      }
      for (TNtfsFileName& name : record.Names) extension.Names.push_back(std::move(name));
      return true;
    }
    FBases.push_back(TBase{number, std::move(record)});
    return true;
  }

  void Finish() {
    // Damaged records read again land after the others; keep table order.
    std::sort(FBases.begin(), FBases.end(),
              [](const TBase& a, const TBase& b) { return a.Number < b.Number; });
    for (TBase& base : FBases) {
      auto it = FExtensions.find(base.Number);
      if (it != FExtensions.end() && it->second.BaseSequence == base.Record.SequenceNumber) {
        if (!base.Record.HasStandardInformation && it->second.HasStandardInformation) {
          base.Record.HasStandardInformation = true;
          base.Record.StandardAttributes = it->second.StandardAttributes;
        }
        if (base.Record.Names.empty()) base.Record.Names = std::move(it->second.Names);
      }
    }
    std::vector<const TBase*> kept;
    std::vector<bool> excluded;
    for (const TBase& base : FBases) {
      if (base.Number < kFirstUserRecord || base.Record.Names.empty() ||
          (base.Record.Flags & kMftRecordIsViewIndex) != 0) {
        continue;
      }
      kept.push_back(&base);
    }
    auto find = [&](std::uint64_t number) -> std::ptrdiff_t {
      auto it = std::lower_bound(kept.begin(), kept.end(), number,
                                 [](const TBase* base, std::uint64_t n) { return base->Number < n; });
      return it != kept.end() && (*it)->Number == number ? it - kept.begin() : -1;
    };
    // The $Extend tree: everything whose parent chain reaches record 11. Its depth is small,
    // so a few passes settle it; the pass count is capped against damaged chains.
    excluded.assign(kept.size(), false);
    for (int pass = 0; pass < 64; ++pass) {
      bool changed = false;
      for (std::size_t i = 0; i < kept.size(); ++i) {
        if (excluded[i]) continue;
        const std::uint64_t parent = RecordNumber(kept[i]->Record.Names.front().ParentReference);
        const std::ptrdiff_t p = parent == kExtendRecord ? -2 : find(parent);
        if (p == -2 || (p >= 0 && excluded[static_cast<std::size_t>(p)])) {
          excluded[i] = true;
          changed = true;
        }
      }
      if (!changed) break;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (excluded[i]) continue;
      const TBase& base = *kept[i];
      const TNtfsFileName& name = base.Record.Names.front();
      // A parent whose sequence number moved on was freed and reused: the name is stale.
      const std::ptrdiff_t p = find(RecordNumber(name.ParentReference));
      if (p >= 0 && kept[static_cast<std::size_t>(p)]->Record.SequenceNumber !=
                        SequenceOf(name.ParentReference)) {
        continue;
      }
      std::uint32_t attributes = base.Record.HasStandardInformation
                                     ? base.Record.StandardAttributes
                                     : base.Record.FileNameAttributes;
      attributes &= ~(kIndexBits | kFileAttributeDirectory);
      if ((base.Record.Flags & kMftRecordIsDirectory) != 0) attributes |= kFileAttributeDirectory;
      const std::uint64_t reference =
          (static_cast<std::uint64_t>(base.Record.SequenceNumber) << 48) | base.Number;
      FDevice.FEntries.push_back(TNtfsVolumeDevice::TEntry{
          reference, name.ParentReference, attributes,
          static_cast<std::uint32_t>(FDevice.FNames.size()),
          static_cast<std::uint16_t>(name.Name.size())});
      FDevice.FNames += name.Name;
    }
  }

  struct TExtension {
    std::uint16_t BaseSequence = 0;
    bool HasStandardInformation = false;
    std::uint32_t StandardAttributes = 0;
    std::vector<TNtfsFileName> Names;
  };

  TNtfsVolumeDevice& FDevice;
  std::vector<TBase> FBases;
  std::unordered_map<std::uint64_t, TExtension> FExtensions;
};

std::unique_ptr<TNtfsVolumeDevice> TNtfsVolumeDevice::Open(const std::string& deviceOrImage,
                                                           int& error) {
  SilenceLibraryLog();
  error = 0;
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
  TNtfsTableBuilder builder(*result);
  error = builder.Read(volume.get());
  if (error != 0) return nullptr;
  return result;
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
  const std::uint64_t start = RecordNumber(request.StartFileReferenceNumber);
  auto it = std::lower_bound(FEntries.begin(), FEntries.end(), start,
                             [](const TEntry& entry, std::uint64_t number) {
                               return RecordNumber(entry.Reference) < number;
                             });
  std::size_t position = kEnumReplyPrefixSize;
  std::uint64_t nextStart = start;
  for (; it != FEntries.end(); ++it) {
    const std::size_t size = UsnRecordSize(it->NameUnits);
    if (position + size > output.size()) break;
    position += WriteUsnRecord(output.data() + position, it->Reference, it->ParentReference,
                               it->Attributes, FNames.data() + it->NameStart, it->NameUnits);
    nextStart = RecordNumber(it->Reference) + 1;
  }
  if (position == kEnumReplyPrefixSize) return ENODATA;
  StoreU64(output.data(), nextStart);
  bytesWritten = static_cast<std::uint32_t>(position);
  return 0;
}

}  // namespace brindle
