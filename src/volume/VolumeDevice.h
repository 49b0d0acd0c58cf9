#pragma once
// TVolumeDevice: an opened volume that answers the three control requests of the journal
// layer (create journal, query journal, enumerate records) on raw byte buffers, the way the
// volume journal defines them. Two devices exist: the NTFS device (the Master File Table read
// with libntfs-3g) and the walk device (a one-filesystem directory walk).
// A device is owned by one thread at a time; it is not thread-safe.

#include <cstdint>
#include <memory>
#include <span>

#include "volume/UsnRecord.h"

namespace brindle {

class TVolumeDevice {
 public:
  virtual ~TVolumeDevice() = default;
  TVolumeDevice(const TVolumeDevice&) = delete;
  TVolumeDevice& operator=(const TVolumeDevice&) = delete;

  // Answers one request. On success returns true with bytesReturned set (enumeration: the
  // 8-byte next-start reference plus the records written). On failure returns false and
  // LastError() holds an errno value: EINVAL for a malformed request, ENODATA at the end of an
  // enumeration, ENOTTY for an unknown request.
  bool DeviceIoControl(std::uint32_t controlCode, std::span<const std::uint8_t> input,
                       std::span<std::uint8_t> output, std::uint32_t& bytesReturned);

  [[nodiscard]] int LastError() const { return FLastError; }
  // "ntfs" or "walk": which device answered (for diagnostics, tests and benchmarks).
  [[nodiscard]] virtual const char* Kind() const = 0;

 protected:
  TVolumeDevice() = default;

  // Each returns 0 or an errno value.
  virtual int CreateJournal(std::uint64_t maximumSize, std::uint64_t allocationDelta) = 0;
  virtual int QueryJournal(TUsnJournalData& data) = 0;
  // Writes the next-start reference at output[0..7] and then whole records whose reference is
  // at or after request.StartFileReferenceNumber, as many as fit; output holds at least
  // kEnumReplyBufferSize bytes. Sets bytesWritten (prefix included). Returns ENODATA when no
  // record is left.
  virtual int EnumRecords(const TMftEnumData& request, std::span<std::uint8_t> output,
                          std::uint32_t& bytesWritten) = 0;

 private:
  int FLastError = 0;
};

// The volume handle of the journal layer; an empty handle is the invalid one.
using TVolumeHandle = std::unique_ptr<TVolumeDevice>;

}  // namespace brindle
