#pragma once
// TNtfsVolumeDevice: the volume device of an NTFS filesystem, made from its Master File Table.
// Opening reads the whole table read-only with libntfs-3g from the filesystem's device or image,
// in large sequential chunks, also while the filesystem is mounted (no lock is taken, so a
// user's mount is never blocked). One record per in-use file or folder, in table order, with
// the full 64-bit reference, the parent reference of its first long name, the attribute bits of
// $STANDARD_INFORMATION (0x10 from the record's folder flag) and that long name (never a DOS
// 8.3 alias). Metafiles, the $Extend tree, view indexes and the root folder are not emitted;
// damaged records are read once more, then passed over.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volume/VolumeDevice.h"

namespace brindle {

class TNtfsVolumeDevice final : public TVolumeDevice {
 public:
  // nullptr with error set (an errno value) when deviceOrImage cannot be opened, holds no NTFS
  // filesystem, or its table cannot be read.
  [[nodiscard]] static std::unique_ptr<TNtfsVolumeDevice> Open(const std::string& deviceOrImage,
                                                               int& error);

  [[nodiscard]] const char* Kind() const override { return "ntfs"; }
  [[nodiscard]] std::uint64_t DamagedRecords() const { return FDamagedRecords; }
  [[nodiscard]] std::uint64_t TableRecords() const { return FTableRecords; }
  [[nodiscard]] std::size_t RecordCount() const { return FEntries.size(); }

 protected:
  int CreateJournal(std::uint64_t maximumSize, std::uint64_t allocationDelta) override;
  int QueryJournal(TUsnJournalData& data) override;
  int EnumRecords(const TMftEnumData& request, std::span<std::uint8_t> output,
                  std::uint32_t& bytesWritten) override;

 private:
  struct TEntry {
    std::uint64_t Reference;
    std::uint64_t ParentReference;
    std::uint32_t Attributes;
    std::uint32_t NameStart;  // in FNames
    std::uint16_t NameUnits;
  };
  friend class TNtfsTableBuilder;

  TNtfsVolumeDevice() = default;

  std::vector<TEntry> FEntries;  // ascending record number
  std::u16string FNames;
  std::uint64_t FDamagedRecords = 0;
  std::uint64_t FTableRecords = 0;
  std::uint64_t FSerial = 0;
};

}  // namespace brindle
