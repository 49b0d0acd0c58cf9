#include "volume/NtfsTableBuilder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "volume/NameCodec.h"

namespace brindle {
namespace {

constexpr std::uint64_t kFirstUserRecord = 16;  // 0..15 are metafiles and reserved records
constexpr std::uint64_t kRootRecord = 5;
constexpr std::uint64_t kExtendRecord = 11;
constexpr std::uint32_t kIndexBits = 0x10000000 | 0x20000000;  // index-present flags of NTFS
constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
constexpr std::uint32_t kNoFacts = static_cast<std::uint32_t>(-1);
constexpr std::uint32_t kFileAttributeEncrypted = 0x4000;
// ntfs-3g shows a file carrying one of these bits in a way of its own (a link, a FIFO, a
// socket, a device, or a size that includes padding), so its facts are left to the mount.
constexpr std::uint32_t kSpeciallyShown =
    kFileAttributeReparsePoint | kFileAttributeSystem | kFileAttributeEncrypted;
// Times further from 1970 than this many seconds overflow a count of nanoseconds.
constexpr std::int64_t kMaxFactSeconds = 9'000'000'000;
// Name units reserved per record; longer names just grow the pool.
constexpr std::size_t kTypicalNameUnits = 16;
// Pages reserved but never written cost nothing; this cap keeps a table that claims to be huge
// from asking for more address space than the machine would give.
constexpr std::uint64_t kMaxReservedRecords = 1 << 22;

}  // namespace

TNtfsTableBuilder::TNtfsTableBuilder(const std::string& source, const TScanContext& context,
                                     const TNtfsMountView* view)
    : FSource(source), FContext(context), FView(view) {}

void TNtfsTableBuilder::Reserve(std::uint64_t records) {
  // Room for every record up front: growing these by doubling would copy them and touch fresh
  // pages twice.
  const std::size_t expected = static_cast<std::size_t>(std::min(records, kMaxReservedRecords));
  FBases.reserve(expected);
  FPool.reserve(expected * kTypicalNameUnits);
  if (FView != nullptr) FFacts.reserve(expected);
}

bool TNtfsTableBuilder::Take(std::uint64_t number, std::uint8_t* bytes, std::size_t size) {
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
    TakeExtension(bytes, record);
    return true;
  }
  TBase base{number,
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

// What an extension record holds belongs to its base record; the first name and the standard
// information found stand in for what the base lacks (see MergeExtensions).
void TNtfsTableBuilder::TakeExtension(const std::uint8_t* bytes, const TNtfsFileRecord& record) {
  TExtension& extension = FExtensions[NtfsRecordNumber(record.BaseRecord)];
  extension.BaseSequence = NtfsSequenceNumber(record.BaseRecord);
  if (record.HasStandardInformation) {
    extension.HasStandardInformation = true;
    extension.StandardAttributes = record.StandardAttributes;
  }
  if (!extension.HasName && !record.Names.empty()) {
    extension.HasName = true;
    extension.Parent = record.Names.front().ParentReference;
    extension.Name = NtfsNameText(bytes, record.Names.front());
  }
}

void TNtfsTableBuilder::PassOver(std::uint64_t number) {
  ReportDamaged(number, "failed its checks");
}

// True when the mount shows the file of this base record exactly as the record says: a regular
// file whose record holds all of it and that ntfs-3g does not show specially.
bool TNtfsTableBuilder::FactsShownAsRecorded(const TNtfsFileRecord& record) const {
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
TFileFacts TNtfsTableBuilder::MountFacts(const TBase& base) const {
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

void TNtfsTableBuilder::ReportDamaged(std::uint64_t number, const char* what, const TBase* base) {
  ++FDamagedRecords;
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

bool TNtfsTableBuilder::Listable(const TBase& base) {
  return base.Number >= kFirstUserRecord && base.HasName &&
         (base.Flags & kMftRecordIsViewIndex) == 0;
}

// Gives the records whose base lacked them their extension's name and attributes.
void TNtfsTableBuilder::MergeExtensions() {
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

// The fate of a listable record judged by its parent alone: fListed (the root folder), fHidden
// (the $Extend tree), fDamaged with why, or fUnknown when the parent is a sound folder whose own
// fate decides (then parentIndex is set).
TNtfsTableBuilder::TFate TNtfsTableBuilder::JudgeParent(const TBase& base, TDamage& why,
                                                        std::size_t& parentIndex) const {
  const std::uint64_t parent = NtfsRecordNumber(base.Parent);
  if (parent == kRootRecord) return TFate::fListed;
  if (parent == kExtendRecord) return TFate::fHidden;
  const std::size_t at = parent < FPosition.size() ? FPosition[parent] : kNoPosition;
  if (at == kNoPosition) {
    why = parent < kFirstUserRecord ? TDamage::dFolderNotAFolder : TDamage::dFolderMissing;
    return TFate::fDamaged;
  }
  const TBase& folder = FBases[at];
  // A parent whose sequence number moved on was freed and reused: the name is stale.
  if (folder.Sequence != NtfsSequenceNumber(base.Parent)) {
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

// Settles every record's fate, each record once: a walk up the parent chain stops at the first
// record already settled, so the whole pass is linear in the number of records however deep or
// damaged the chains are. A record met again on its own walk is a loop.
bool TNtfsTableBuilder::SettleFates() {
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

const char* TNtfsTableBuilder::DamageText(TDamage why) {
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

int TNtfsTableBuilder::Finish(TNtfsTable& table) {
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
  table.Entries.reserve(FBases.size());
  table.KnownFacts.reserve(FFacts.size());
  table.Names.reserve(FPool.size());
  for (std::size_t i = 0; i < FBases.size(); ++i) {
    if (i % kRecordsPerCancelCheck == 0 && FContext.Cancelled()) return ECANCELED;
    const TBase& base = FBases[i];
    if (FFates[i] == TFate::fDamaged) ReportDamaged(base.Number, DamageText(FDamages[i]), &base);
    if (FFates[i] != TFate::fListed) continue;
    std::uint32_t attributes = base.Attributes & ~(kIndexBits | kFileAttributeDirectory);
    if ((base.Flags & kMftRecordIsDirectory) != 0) attributes |= kFileAttributeDirectory;
    const std::uint64_t reference = (static_cast<std::uint64_t>(base.Sequence) << 48) | base.Number;
    table.Entries.push_back(
        TNtfsTableEntry{reference, base.Parent, attributes, table.Names.size(), base.NameUnits});
    table.Names.append(FPool, base.NameStart, base.NameUnits);
    if (base.Facts != kNoFacts) table.KnownFacts.emplace(reference, MountFacts(base));
  }
  table.DamagedRecords = FDamagedRecords;
  return 0;
}

}  // namespace brindle
