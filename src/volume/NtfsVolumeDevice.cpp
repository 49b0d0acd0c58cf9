#include "volume/NtfsVolumeDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/DeviceFile.h"
#include "volume/NameCodec.h"
#include "volume/NtfsFileRecord.h"
#include "volume/NtfsLibrary.h"

namespace brindle {
namespace {

constexpr std::uint64_t kRecordMask = 0x0000FFFFFFFFFFFFULL;
constexpr std::uint64_t kFirstUserRecord = 16;  // 0..15 are metafiles and reserved records
constexpr std::uint64_t kRootRecord = 5;
constexpr std::uint64_t kExtendRecord = 11;
constexpr std::uint32_t kIndexBits = 0x10000000 | 0x20000000;  // index-present flags of NTFS
// Records are read in chunks of 256 KiB: the kernel copies each chunk into a buffer that stays
// in the processor's cache while its records are parsed (4 MiB chunks spilled out of it and
// cost a fifth more time from a warm cache); sequential reads of this size still let the
// kernel read ahead at the disk's speed, and a cancel waits at most one chunk.
constexpr std::size_t kChunkBytes = 256 << 10;
// How many records the in-memory steps handle between two looks at the cancel token.
constexpr std::size_t kRecordsPerCancelCheck = 4096;
constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
constexpr std::uint32_t kNoFacts = static_cast<std::uint32_t>(-1);
constexpr std::uint32_t kFileAttributeEncrypted = 0x4000;
// ntfs-3g shows a file carrying one of these bits in a way of its own (a link, a FIFO, a
// socket, a device, or a size that includes padding), so its facts are left to the mount.
constexpr std::uint32_t kSpeciallyShown =
    kFileAttributeReparsePoint | kFileAttributeSystem | kFileAttributeEncrypted;
// Times further from 1970 than this many seconds overflow a count of nanoseconds.
constexpr std::int64_t kMaxFactSeconds = 9'000'000'000;

std::uint64_t RecordNumber(std::uint64_t reference) {
  return reference & kRecordMask;
}
std::uint16_t SequenceOf(std::uint64_t reference) {
  return static_cast<std::uint16_t>(reference >> 48);
}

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

}  // namespace

// Builds the device's table from the raw records of one volume.
class TNtfsTableBuilder {
 public:
  TNtfsTableBuilder(TNtfsVolumeDevice& device, const std::string& source,
                    const TScanContext& context, const TNtfsMountView* view)
      : FDevice(device), FSource(source), FContext(context), FView(view) {}

  // Reads the whole table; 0, ECANCELED or another errno value.
  int Read(ntfs_volume* volume, std::int64_t deviceSize) {
    const std::size_t recordSize = volume->mft_record_size;
    if (recordSize < 512 || recordSize > kMaxRecordSize || recordSize % 512 != 0 ||
        volume->mft_na == nullptr) {
      return EINVAL;
    }
    const std::uint64_t total = NtfsTableRecordCount(
        volume->mft_na->initialized_size, volume->mft_na->allocated_size, deviceSize, recordSize);
    FDevice.FTableRecords = total;
    // Room for every record up front: growing these by doubling would copy them and touch
    // fresh pages twice. Pages reserved but never written cost nothing; the cap keeps a table
    // that claims to be huge from asking for more address space than the machine would give.
    const std::size_t expected = static_cast<std::size_t>(std::min(total, kMaxReservedRecords));
    FBases.reserve(expected);
    FPool.reserve(expected * kTypicalNameUnits);
    if (FView != nullptr) FFacts.reserve(expected);
    const std::uint64_t perChunk = std::max<std::size_t>(1, kChunkBytes / recordSize);
    std::vector<std::uint8_t> chunk(perChunk * recordSize);
    std::vector<std::uint64_t> damaged;
    for (std::uint64_t first = 0; first < total; first += perChunk) {
      if (FContext.Cancelled()) return ECANCELED;
      const std::uint64_t count = std::min(perChunk, total - first);
      const s64 bytes = static_cast<s64>(count * recordSize);
      const s64 got = ntfs_attr_pread(volume->mft_na, static_cast<s64>(first * recordSize), bytes,
                                      chunk.data());
      if (got != bytes) return got < 0 && errno != 0 ? errno : EIO;
      for (std::uint64_t i = 0; i < count; ++i) {
        if (!Take(first + i, chunk.data() + i * recordSize, recordSize)) {
          damaged.push_back(first + i);
        }
      }
    }
    // A record being rewritten while we read it fails its fixup: read it once more alone.
    for (std::size_t i = 0; i < damaged.size(); ++i) {
      if (i % kRecordsPerCancelCheck == 0 && FContext.Cancelled()) return ECANCELED;
      const std::uint64_t number = damaged[i];
      const s64 got = ntfs_attr_pread(volume->mft_na, static_cast<s64>(number * recordSize),
                                      static_cast<s64>(recordSize), chunk.data());
      if (got != static_cast<s64>(recordSize) || !Take(number, chunk.data(), recordSize)) {
        ReportDamaged(number, "failed its checks");
      }
    }
    return Finish();
  }

 private:
  // Records larger than this are no NTFS the library would mount; refusing them keeps the
  // chunk buffer small whatever the boot sector claims.
  static constexpr std::size_t kMaxRecordSize = 64 * 1024;
  // Name units reserved per record; longer names just grow the pool.
  static constexpr std::size_t kTypicalNameUnits = 16;
  static constexpr std::uint64_t kMaxReservedRecords = 1 << 22;

  // A base record, flat: its first long name sits in FPool.
  struct TBase {
    std::uint64_t Number;
    std::uint64_t Parent;
    std::size_t NameStart;
    std::uint32_t Attributes;
    std::uint16_t NameUnits;
    std::uint16_t Sequence;
    std::uint16_t Flags;
    bool HasName;
    bool HasStandardInformation;
    std::uint32_t Facts;  // in FFacts, or kNoFacts
  };
  // What a regular file's record says of the facts its mount shows.
  struct TRecordFacts {
    TNtfsTimes Times;
    std::int64_t Size;
  };
  struct TExtension {
    std::uint16_t BaseSequence = 0;
    bool HasStandardInformation = false;
    std::uint32_t StandardAttributes = 0;
    bool HasName = false;
    std::uint64_t Parent = 0;
    std::u16string Name;
  };
  // What becomes of a base record: listed, left out on purpose (metafiles, the $Extend tree,
  // records without a name), or passed over as damaged.
  enum class TFate : std::uint8_t { fUnknown, fVisiting, fListed, fHidden, fDamaged };
  enum class TDamage : std::uint8_t {
    dNone,
    dFolderMissing,
    dFolderReused,
    dFolderNotAFolder,
    dLoop,
    dFolderPassedOver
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
    TBase base{
        number,
        0,
        0,
        record.HasStandardInformation ? record.StandardAttributes : record.FileNameAttributes,
        0,
        record.SequenceNumber,
        record.Flags,
        !record.Names.empty(),
        record.HasStandardInformation,
        kNoFacts};
    if (FView != nullptr && FactsShownAsRecorded(record)) {
      base.Facts = static_cast<std::uint32_t>(FFacts.size());
      FFacts.push_back(TRecordFacts{record.Times, record.DataSize});
    }
    if (base.HasName) {
      const TNtfsFileName& name = record.Names.front();
      base.Parent = name.ParentReference;
      base.NameStart = FPool.size();
      base.NameUnits = name.NameUnits;
      FPool.resize(base.NameStart + name.NameUnits);
      std::memcpy(FPool.data() + base.NameStart, bytes + name.NameOffset, 2 * name.NameUnits);
    }
    FBases.push_back(base);
    return true;
  }

  // True when the mount shows the file of this base record exactly as the record says: a
  // regular file whose record holds all of it and that ntfs-3g does not show specially.
  [[nodiscard]] bool FactsShownAsRecorded(const TNtfsFileRecord& record) const {
    if ((record.Flags & (kMftRecordIsDirectory | kMftRecordIsViewIndex)) != 0 ||
        !record.HasStandardInformation || record.HasAttributeList || record.HasReparsePoint ||
        !record.DataKnown || (record.StandardAttributes & kSpeciallyShown) != 0 ||
        (record.DataFlags & kAttributeFlagsEncrypted) != 0) {
      return false;
    }
    auto inRange = [](std::int64_t time) {
      const std::int64_t seconds = NtfsTimeToUnix(time).Seconds;
      return seconds >= -kMaxFactSeconds && seconds <= kMaxFactSeconds;
    };
    return inRange(record.Times.Modified) && inRange(record.Times.Changed) &&
           inRange(record.Times.Accessed) && (!FView->BirthTimes || inRange(record.Times.Created));
  }

  // The facts as ReadFileFacts reads them through the mount (ntfs-3g's getattr and its
  // "system.ntfs_attrib_be" attribute word).
  [[nodiscard]] TFileFacts MountFacts(const TBase& base) const {
    const TRecordFacts& recorded = FFacts[base.Facts];
    TFileFacts facts;
    facts.Failed = false;
    facts.Vanished = false;
    facts.Kind = TFileKind::fkRegular;
    facts.Size = recorded.Size;
    const TNtfsUnixTime modified = NtfsTimeToUnix(recorded.Times.Modified);
    const TNtfsUnixTime changed = NtfsTimeToUnix(recorded.Times.Changed);
    const TNtfsUnixTime accessed = NtfsTimeToUnix(recorded.Times.Accessed);
    facts.Modified = UnixToDateTime(modified.Seconds, modified.Nanoseconds);
    facts.Accessed = UnixToDateTime(accessed.Seconds, accessed.Nanoseconds);
    if (FView->BirthTimes) {
      const TNtfsUnixTime created = NtfsTimeToUnix(recorded.Times.Created);
      facts.Created = UnixToDateTime(created.Seconds, created.Nanoseconds);
    }
    facts.Identity.Device = FView->Device;
    facts.Identity.Inode = base.Number;
    facts.Identity.Size = recorded.Size;
    facts.Identity.ModifiedNs = modified.Seconds * 1000000000LL + modified.Nanoseconds;
    facts.Identity.ChangeNs = changed.Seconds * 1000000000LL + changed.Nanoseconds;
    // The driver's word: a file never carries the folder bit, and no bit at all reads as
    // "normal".
    std::uint32_t word = base.Attributes & ~kFileAttributeDirectory;
    if (word == 0) word = kFileAttributeNormal;
    facts.Attributes = static_cast<std::int32_t>(word & 0x7fffffffU);
    return facts;
  }

  void ReportDamaged(std::uint64_t number, const char* what, const TBase* base = nullptr) {
    ++FDevice.FDamagedRecords;
    if (FContext.Tally == nullptr) return;
    std::string reason = "record " + std::to_string(number);
    if (base != nullptr && base->HasName) {
      reason += " \"";
      AppendBytesFromUtf16(std::u16string_view(FPool).substr(base->NameStart, base->NameUnits),
                           reason);
      reason += '"';
    }
    reason += ' ';
    reason += what;
    FContext.Skip(TSkipKind::skDamagedRecord, FSource, std::move(reason));
  }

  [[nodiscard]] static bool Listable(const TBase& base) {
    return base.Number >= kFirstUserRecord && base.HasName &&
           (base.Flags & kMftRecordIsViewIndex) == 0;
  }

  // Gives the records whose base lacked them their extension's name and attributes.
  void MergeExtensions() {
    if (FExtensions.empty()) return;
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
        base.NameStart = FPool.size();
        base.NameUnits = static_cast<std::uint16_t>(it->second.Name.size());
        FPool += it->second.Name;
      }
    }
  }

  // The fate of a listable record judged by its parent alone: fListed (the root folder),
  // fHidden (the $Extend tree), fDamaged with why, or fUnknown when the parent is a sound
  // folder whose own fate decides (then parentIndex is set).
  TFate JudgeParent(const TBase& base, TDamage& why, std::size_t& parentIndex) const {
    const std::uint64_t parent = RecordNumber(base.Parent);
    if (parent == kRootRecord) return TFate::fListed;
    if (parent == kExtendRecord) return TFate::fHidden;
    const std::size_t at = parent < FPosition.size() ? FPosition[parent] : kNoPosition;
    if (at == kNoPosition) {
      why = parent < kFirstUserRecord ? TDamage::dFolderNotAFolder : TDamage::dFolderMissing;
      return TFate::fDamaged;
    }
    const TBase& folder = FBases[at];
    // A parent whose sequence number moved on was freed and reused: the name is stale.
    if (folder.Sequence != SequenceOf(base.Parent)) {
      why = TDamage::dFolderReused;
      return TFate::fDamaged;
    }
    if (!Listable(folder) || (folder.Flags & kMftRecordIsDirectory) == 0) {
      why = TDamage::dFolderNotAFolder;
      return TFate::fDamaged;
    }
    parentIndex = at;
    return TFate::fUnknown;
  }

  // Settles every record's fate, each record once: a walk up the parent chain stops at the
  // first record already settled, so the whole pass is linear in the number of records
  // however deep or damaged the chains are. A record met again on its own walk is a loop.
  bool SettleFates() {
    FFates.assign(FBases.size(), TFate::fUnknown);
    FDamages.assign(FBases.size(), TDamage::dNone);
    std::vector<std::size_t> chain;
    for (std::size_t first = 0; first < FBases.size(); ++first) {
      if (first % kRecordsPerCancelCheck == 0 && FContext.Cancelled()) return false;
      if (FFates[first] != TFate::fUnknown) continue;
      if (!Listable(FBases[first])) {
        FFates[first] = TFate::fHidden;
        continue;
      }
      chain.clear();
      std::size_t at = first;
      TFate end = TFate::fUnknown;
      TDamage endWhy = TDamage::dFolderPassedOver;
      for (;;) {
        if (FFates[at] == TFate::fVisiting) {
          end = TFate::fDamaged;
          endWhy = TDamage::dLoop;
          break;
        }
        if (FFates[at] != TFate::fUnknown) {
          end = FFates[at];
          break;
        }
        TDamage why = TDamage::dNone;
        std::size_t parent = kNoPosition;
        const TFate own = JudgeParent(FBases[at], why, parent);
        if (own != TFate::fUnknown) {
          FFates[at] = own;
          FDamages[at] = why;
          end = own;
          break;
        }
        FFates[at] = TFate::fVisiting;
        chain.push_back(at);
        at = parent;
      }
      for (std::size_t member : chain) {
        FFates[member] = end;
        if (end == TFate::fDamaged) FDamages[member] = endWhy;
      }
    }
    return true;
  }

  static const char* DamageText(TDamage why) {
    switch (why) {
      case TDamage::dNone:
        break;
      case TDamage::dFolderMissing:
        return "is in a folder record that is not in use or failed its checks";
      case TDamage::dFolderReused:
        return "is in a folder record that was freed and reused";
      case TDamage::dFolderNotAFolder:
        return "is in a record that is no folder";
      case TDamage::dLoop:
        return "has a folder chain that loops";
      case TDamage::dFolderPassedOver:
        return "is in a folder that was passed over";
    }
    return "";
  }

  int Finish() {
    // Records read a second time land after the others; keep table order.
    auto byNumber = [](const TBase& a, const TBase& b) { return a.Number < b.Number; };
    if (!std::is_sorted(FBases.begin(), FBases.end(), byNumber)) {
      std::sort(FBases.begin(), FBases.end(), byNumber);
    }
    MergeExtensions();
    if (FContext.Cancelled()) return ECANCELED;
    // Record number -> position in FBases. Numbers come from the table's own positions, so the
    // highest is below the record count, itself bounded by the device's size.
    FPosition.assign(FBases.empty() ? 0 : FBases.back().Number + 1, kNoPosition);
    for (std::size_t i = 0; i < FBases.size(); ++i) FPosition[FBases[i].Number] = i;
    if (!SettleFates()) return ECANCELED;
    FDevice.FEntries.reserve(FBases.size());
    FDevice.FKnownFacts.reserve(FFacts.size());
    FDevice.FNames.reserve(FPool.size());
    for (std::size_t i = 0; i < FBases.size(); ++i) {
      if (i % kRecordsPerCancelCheck == 0 && FContext.Cancelled()) return ECANCELED;
      const TBase& base = FBases[i];
      if (FFates[i] == TFate::fDamaged) ReportDamaged(base.Number, DamageText(FDamages[i]), &base);
      if (FFates[i] != TFate::fListed) continue;
      std::uint32_t attributes = base.Attributes & ~(kIndexBits | kFileAttributeDirectory);
      if ((base.Flags & kMftRecordIsDirectory) != 0) attributes |= kFileAttributeDirectory;
      const std::uint64_t reference =
          (static_cast<std::uint64_t>(base.Sequence) << 48) | base.Number;
      FDevice.FEntries.push_back(TNtfsVolumeDevice::TEntry{reference, base.Parent, attributes,
                                                           FDevice.FNames.size(), base.NameUnits});
      FDevice.FNames.append(FPool, base.NameStart, base.NameUnits);
      if (base.Facts != kNoFacts) FDevice.FKnownFacts.emplace(reference, MountFacts(base));
    }
    return 0;
  }

  TNtfsVolumeDevice& FDevice;
  const std::string& FSource;
  const TScanContext& FContext;
  const TNtfsMountView* FView;
  TNtfsFileRecord FScratch;
  std::vector<TRecordFacts> FFacts;
  std::vector<TBase> FBases;
  std::u16string FPool;
  std::unordered_map<std::uint64_t, TExtension> FExtensions;
  std::vector<std::size_t> FPosition;
  std::vector<TFate> FFates;
  std::vector<TDamage> FDamages;
};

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
  TNtfsTableBuilder builder(*result, deviceOrImage, context, view);
  error = builder.Read(volume.get(), deviceSize);
  if (error != 0) return nullptr;
  result->SetScanContext(context);
  return result;
}

TKnownFacts TNtfsVolumeDevice::TakeKnownFacts() {
  TKnownFacts facts;
  facts.swap(FKnownFacts);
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
