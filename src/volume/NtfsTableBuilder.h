#pragma once
// TNtfsTableBuilder: turns the FILE records of one NTFS volume into the table the NTFS volume
// device lists. It reads nothing itself: the device feeds it each record's bytes as read from
// the Master File Table, then asks for the table. Owned by whoever reads the table, used by one
// thread at a time, once.
//
// The table holds one entry per in-use file or folder, in record order, with the full 64-bit
// reference, the parent reference of its first long name, the attribute bits of
// $STANDARD_INFORMATION (the folder bit from the record's folder flag) and that long name (never
// a DOS 8.3 alias). An extension record lends its base record the name and attributes the base
// lacks. Left out on purpose: metafiles and reserved records (0 to 15), the $Extend tree, view
// indexes, the root folder and records without a name. Passed over as damaged, each reported to
// the scan's skip tally: records that failed their checks twice (PassOver), and records whose
// folder chain does not reach the root folder (a folder missing, reused, damaged or not a
// folder, or a loop).
//
// Given how its mount shows the volume, the builder also keeps the facts of each listed regular
// file whose record says all the mount will show (see TNtfsVolumeDevice).

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "volume/NtfsFileRecord.h"
#include "volume/VolumeDevice.h"

namespace brindle {

// How the files of a mounted NTFS volume look through ntfs-3g's mount.
struct TNtfsMountView {
  std::uint64_t Device = 0;  // st_dev of every file below the mount point
  bool BirthTimes = false;   // the mount reports creation times (statx)
};

// One listed file or folder.
struct TNtfsTableEntry {
  std::uint64_t Reference;        // sequence number in the top 16 bits
  std::uint64_t ParentReference;  // as its name gives it
  std::uint32_t Attributes;
  std::size_t NameStart;  // in TNtfsTable::Names
  std::uint16_t NameUnits;
};

struct TNtfsTable {
  std::vector<TNtfsTableEntry> Entries;  // ascending record number
  std::u16string Names;
  TKnownFacts KnownFacts;  // by reference; empty without a mount view
  std::uint64_t DamagedRecords = 0;
};

class TNtfsTableBuilder {
 public:
  // How many records the in-memory steps handle between two looks at the cancel token.
  static constexpr std::size_t kRecordsPerCancelCheck = 4096;

  // source names the volume in skip reports; context gives the cancel token Finish looks at
  // and the tally that gets the damaged records; with view, the facts of the files are kept.
  // All three must outlive the builder.
  TNtfsTableBuilder(const std::string& source, const TScanContext& context,
                    const TNtfsMountView* view);

  // Makes room for about records records up front (capped, so a table that claims to be huge
  // costs no more than a large one).
  void Reserve(std::uint64_t records);

  // Takes the record numbered number: size bytes at bytes, fixed up in place. Records may come
  // in any order, each number taken at most once. False when the record is damaged: nothing of
  // it is taken, and it may be offered again (read once more) or passed over.
  [[nodiscard]] bool Take(std::uint64_t number, std::uint8_t* bytes, std::size_t size);

  // Reports the record numbered number as damaged: it failed its checks for good.
  void PassOver(std::uint64_t number);

  // Settles what becomes of every record taken and fills table with the result. 0, or
  // ECANCELED when the context's token was signalled (table is then incomplete).
  [[nodiscard]] int Finish(TNtfsTable& table);

 private:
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

  void TakeExtension(const std::uint8_t* bytes, const TNtfsFileRecord& record);
  [[nodiscard]] bool FactsShownAsRecorded(const TNtfsFileRecord& record) const;
  [[nodiscard]] TFileFacts MountFacts(const TBase& base) const;
  void ReportDamaged(std::uint64_t number, const char* what, const TBase* base = nullptr);
  [[nodiscard]] static bool Listable(const TBase& base);
  void MergeExtensions();
  TFate JudgeParent(const TBase& base, TDamage& why, std::size_t& parentIndex) const;
  [[nodiscard]] bool SettleFates();
  [[nodiscard]] static const char* DamageText(TDamage why);

  const std::string& FSource;
  const TScanContext& FContext;
  const TNtfsMountView* FView;
  std::uint64_t FDamagedRecords = 0;
  TNtfsFileRecord FScratch;
  std::vector<TRecordFacts> FFacts;
  std::vector<TBase> FBases;
  std::u16string FPool;
  std::unordered_map<std::uint64_t, TExtension> FExtensions;
  std::vector<std::size_t> FPosition;
  std::vector<TFate> FFates;
  std::vector<TDamage> FDamages;
};

}  // namespace brindle
