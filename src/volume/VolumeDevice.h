#pragma once
// TVolumeDevice: an opened volume that answers the three control requests of the journal
// layer (create journal, query journal, enumerate records) on raw byte buffers, the way the
// volume journal defines them. Two devices exist: the NTFS device (the Master File Table read
// with libntfs-3g) and the walk device (a one-filesystem directory walk).
// A device is owned by one thread at a time; it is not thread-safe.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/SkipTally.h"
#include "common/Task.h"
#include "platform/FileFacts.h"
#include "volume/UsnRecord.h"

namespace brindle {

// What a scan of a volume looks at and reports to, given by the search that runs it: the
// search's cancel token, checked often during every long step (reading a table, walking
// folders, building paths), and its skip tally, which gets the folders passed over and the
// damaged records. Either may be absent (nothing to cancel, nowhere to report). The caller
// keeps both alive while the scan, and the index it fills, are in use.
struct TScanContext {
  const TCancellationToken* Cancel = nullptr;
  TSkipTally* Tally = nullptr;

  [[nodiscard]] bool Cancelled() const { return Cancel != nullptr && Cancel->IsSignalled(); }
  void Skip(TSkipKind kind, std::string path, std::string reason) const {
    if (Tally != nullptr) Tally->Add(kind, std::move(path), std::move(reason));
  }
};

// What a device learned of files while it listed them, by file reference (all 64 bits, as
// the records carry it). Each entry must be exactly what querying the file through its path
// would give now (ReadFileFacts), identity included: the search takes it instead of asking the
// filesystem again, and every later check compares against it.
using TKnownFacts = std::unordered_map<std::uint64_t, TFileFacts>;

class TVolumeDevice {
 public:
  virtual ~TVolumeDevice() = default;
  TVolumeDevice(const TVolumeDevice&) = delete;
  TVolumeDevice& operator=(const TVolumeDevice&) = delete;

  // Answers one request. On success returns true with bytesReturned set (enumeration: the
  // 8-byte next-start reference plus the records written). On failure returns false and
  // LastError() holds an errno value: EINVAL for a malformed request, ENODATA at the end of an
  // enumeration, ECANCELED when the scan's token was signalled, ENOTTY for an unknown request.
  bool DeviceIoControl(std::uint32_t controlCode, std::span<const std::uint8_t> input,
                       std::span<std::uint8_t> output, std::uint32_t& bytesReturned);

  [[nodiscard]] int LastError() const { return FLastError; }
  // "ntfs" or "walk": which device answered (for diagnostics, tests and benchmarks).
  [[nodiscard]] virtual const char* Kind() const = 0;

  // The cancel token and skip tally of the scan that uses this device from now on.
  void SetScanContext(const TScanContext& context) { FContext = context; }
  [[nodiscard]] const TScanContext& ScanContext() const { return FContext; }

  // Hands over the facts the device learned during the last enumeration, and forgets them.
  // Files without an entry are queried through their paths as usual; a device that learns
  // nothing gives an empty table.
  [[nodiscard]] virtual TKnownFacts TakeKnownFacts() { return {}; }

 protected:
  TVolumeDevice() = default;

  // Each returns 0 or an errno value.
  virtual int CreateJournal(std::uint64_t maximumSize, std::uint64_t allocationDelta) = 0;
  virtual int QueryJournal(TUsnJournalData& data) = 0;
  // Writes the next-start reference at output[0..7] and then whole records whose reference is
  // at or after request.StartFileReferenceNumber, as many as fit; output holds at least
  // kEnumReplyBufferSize bytes. Sets bytesWritten (prefix included). Returns ENODATA when no
  // record is left, ECANCELED when the scan was cancelled meanwhile.
  virtual int EnumRecords(const TMftEnumData& request, std::span<std::uint8_t> output,
                          std::uint32_t& bytesWritten) = 0;

 private:
  int FLastError = 0;
  TScanContext FContext;
};

// The volume handle of the journal layer; an empty handle is the invalid one.
using TVolumeHandle = std::unique_ptr<TVolumeDevice>;

}  // namespace brindle
