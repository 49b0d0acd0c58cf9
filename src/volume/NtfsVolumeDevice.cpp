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
#include <cstring>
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
    Finish(total);
    return 0;
  }

 private:
  // A base record, flat: its first long name sits in FPool.
  struct TBase {
    std::uint64_t Number;
    std::uint64_t Parent;
    std::uint32_t Attributes;
    std::uint32_t NameStart;
    std::uint16_t NameUnits;
    std::uint16_t Sequence;
    std::uint16_t Flags;
    bool HasName;
    bool HasStandardInformation;
  };
  struct TExtension {
    std::uint16_t BaseSequence = 0;
    bool HasStandardInformation = false;
    std::uint32_t StandardAttributes = 0;
    bool HasName = false;
    std::uint64_t Parent = 0;
    std::u16string Name;
  };

  // False for a damaged record.
  bool Take(std::uint64_t number, std::uint8_t* bytes, std::size_t size) {
    TNtfsFileRecord& record = FScratch;
    switch (ParseNtfsFileRecord(bytes, size, record)) {
      case TNtfsRecordState::nrsUnused:
        return true;
      case TNtfsRecordState::nrsDamaged:
        return false;
      case TNtfsRecordState::nrsParsed:
        break;
    }
    if (record.BaseRecord != 0) {
      // An extension record: what it holds belongs to its base record.
      TExtension& extension = FExtensions[RecordNumber(record.BaseRecord)];
      extension.BaseSequence = SequenceOf(record.BaseRecord);
      if (record.HasStandardInformation) {
        extension.HasStandardInformation = true;
        extension.StandardAttributes = record.StandardAttributes;
      }
      if (!extension.HasName && !record.Names.empty()) {
        extension.HasName = true;
        extension.Parent = record.Names.front().ParentReference;
        extension.Name = NtfsNameText(bytes, record.Names.front());
      }
      return true;
    }
    TBase base{number, 0, record.HasStandardInformation ? record.StandardAttributes
                                                        : record.FileNameAttributes,
               0, 0, record.SequenceNumber, record.Flags, !record.Names.empty(),
               record.HasStandardInformation};
    if (base.HasName) {
      const TNtfsFileName& name = record.Names.front();
      base.Parent = name.ParentReference;
      base.NameStart = static_cast<std::uint32_t>(FPool.size());
      base.NameUnits = name.NameUnits;
      const std::size_t at = FPool.size();
      FPool.resize(at + name.NameUnits);
      std::memcpy(FPool.data() + at, bytes + name.NameOffset, 2 * name.NameUnits);
    }
    FBases.push_back(base);
    return true;
  }

  void Finish(std::uint64_t total) {
    // Records read a second time land after the others; keep table order.
    if (!std::is_sorted(FBases.begin(), FBases.end(),
                        [](const TBase& a, const TBase& b) { return a.Number < b.Number; })) {
      std::sort(FBases.begin(), FBases.end(),
                [](const TBase& a, const TBase& b) { return a.Number < b.Number; });
    }
    for (TBase& base : FBases) {
      if (base.HasName && base.HasStandardInformation) continue;
      auto it = FExtensions.find(base.Number);
      if (it == FExtensions.end() || it->second.BaseSequence != base.Sequence) continue;
      if (!base.HasStandardInformation && it->second.HasStandardInformation) {
        base.HasStandardInformation = true;
        base.Attributes = it->second.StandardAttributes;
      }
      if (!base.HasName && it->second.HasName) {
        base.HasName = true;
        base.Parent = it->second.Parent;
        base.NameStart = static_cast<std::uint32_t>(FPool.size());
        base.NameUnits = static_cast<std::uint16_t>(it->second.Name.size());
        FPool += it->second.Name;
      }
    }
    // Record number -> position in FBases, for the parent lookups below.
    std::vector<std::int32_t> position(total, -1);
    for (std::size_t i = 0; i < FBases.size(); ++i) {
      if (FBases[i].Number < total) position[FBases[i].Number] = static_cast<std::int32_t>(i);
    }
    auto shown = [&](const TBase& base) {
      return base.Number >= kFirstUserRecord && base.HasName &&
             (base.Flags & kMftRecordIsViewIndex) == 0;
    };
    auto find = [&](std::uint64_t number) -> std::int32_t {
      return number < total ? position[number] : -1;
    };
    // The $Extend tree: everything whose parent chain reaches record 11. Its depth is small,
    // so a few passes settle it; the pass count is capped against damaged chains.
    std::vector<bool> excluded(FBases.size(), false);
    for (int pass = 0; pass < 64; ++pass) {
      bool changed = false;
      for (std::size_t i = 0; i < FBases.size(); ++i) {
        if (excluded[i] || !shown(FBases[i])) continue;
        const std::uint64_t parent = RecordNumber(FBases[i].Parent);
        const std::int32_t p = find(parent);
        if (parent == kExtendRecord || (p >= 0 && excluded[static_cast<std::size_t>(p)])) {
          excluded[i] = true;
          changed = true;
        }
      }
      if (!changed) break;
    }
    FDevice.FEntries.reserve(FBases.size());
    FDevice.FNames.reserve(FPool.size());
    for (std::size_t i = 0; i < FBases.size(); ++i) {
      const TBase& base = FBases[i];
      if (excluded[i] || !shown(base)) continue;
      // A parent whose sequence number moved on was freed and reused: the name is stale.
      const std::int32_t p = find(RecordNumber(base.Parent));
      if (p >= 0 && FBases[static_cast<std::size_t>(p)].Sequence != SequenceOf(base.Parent)) {
        continue;
      }
      std::uint32_t attributes = base.Attributes & ~(kIndexBits | kFileAttributeDirectory);
      if ((base.Flags & kMftRecordIsDirectory) != 0) attributes |= kFileAttributeDirectory;
      const std::uint64_t reference = (static_cast<std::uint64_t>(base.Sequence) << 48) | base.Number;
      FDevice.FEntries.push_back(TNtfsVolumeDevice::TEntry{
          reference, base.Parent, attributes, static_cast<std::uint32_t>(FDevice.FNames.size()),
          base.NameUnits});
      FDevice.FNames.append(FPool, base.NameStart, base.NameUnits);
    }
  }

  TNtfsVolumeDevice& FDevice;
  TNtfsFileRecord FScratch;
  std::vector<TBase> FBases;
  std::u16string FPool;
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
