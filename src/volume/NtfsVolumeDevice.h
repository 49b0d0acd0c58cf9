#pragma once
// TNtfsVolumeDevice: the volume device of an NTFS filesystem, made from its Master File Table.
// Opening reads the whole table read-only with libntfs-3g from the filesystem's device or image,
// in large sequential chunks, also while the filesystem is mounted (no lock is taken, so a
// user's mount is never blocked). One record per in-use file or folder, in table order, with
// the full 64-bit reference, the parent reference of its first long name, the attribute bits of
// $STANDARD_INFORMATION (0x10 from the record's folder flag) and that long name (never a DOS
// 8.3 alias). Metafiles, the $Extend tree, view indexes and the root folder are not emitted.
// Damaged records are read once more, then passed over; so are the records whose folder chain
// does not reach the root folder (a folder missing, reused, damaged or not a folder, or a
// loop). Each is reported to the scan's skip tally as a damaged record.
//
// Nothing read from the volume is trusted for sizes: the table is read only as far as its
// $MFT attribute was written and allocated and the device is long, and every index is 64-bit.
// The read looks at the scan's cancel token after every chunk and during every long step.
//
// Given how its mount shows the volume (ntfs-3g), the device also learns the facts of each
// listed regular file from its record (TakeKnownFacts): size of the unnamed data stream, the
// times and attribute word of $STANDARD_INFORMATION, the record number as inode and the
// mount's device. Files the mount shows in a way of its own get no entry and are queried
// through the mount: reparse points (links), system files (which ntfs-3g may show as FIFOs,
// sockets, devices or links), encrypted files, records whose attributes spread over several
// records, and times too far from 1970 to count in nanoseconds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volume/NtfsTableBuilder.h"
#include "volume/VolumeDevice.h"

namespace brindle {

class TNtfsVolumeDevice final : public TVolumeDevice {
 public:
  // nullptr with error set (an errno value) when deviceOrImage cannot be opened, holds no NTFS
  // filesystem, or its table cannot be read; ECANCELED when context's token was signalled
  // before the table was read to its end. The device keeps context for its enumeration.
  // With view, the device learns the facts of the files (see above) as that mount shows them.
  [[nodiscard]] static std::unique_ptr<TNtfsVolumeDevice> Open(
      const std::string& deviceOrImage, int& error, const TScanContext& context = {},
      const TNtfsMountView* view = nullptr);

  [[nodiscard]] const char* Kind() const override { return "ntfs"; }
  // Records passed over as damaged (failed checks or a broken folder chain).
  [[nodiscard]] std::uint64_t DamagedRecords() const { return FTable.DamagedRecords; }
  // Records of the table that were read (see NtfsTableRecordCount).
  [[nodiscard]] std::uint64_t TableRecords() const { return FTableRecords; }
  [[nodiscard]] std::size_t RecordCount() const { return FTable.Entries.size(); }
  // The facts of the listed regular files, by reference (empty when opened without a view,
  // and after the first call).
  [[nodiscard]] TKnownFacts TakeKnownFacts() override;

 protected:
  int CreateJournal(std::uint64_t maximumSize, std::uint64_t allocationDelta) override;
  int QueryJournal(TUsnJournalData& data) override;
  int EnumRecords(const TMftEnumData& request, std::span<std::uint8_t> output,
                  std::uint32_t& bytesWritten) override;

 private:
  TNtfsVolumeDevice() = default;

  TNtfsTable FTable;
  std::uint64_t FTableRecords = 0;
  std::uint64_t FSerial = 0;
};

}  // namespace brindle
