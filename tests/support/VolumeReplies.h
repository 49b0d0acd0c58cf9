#pragma once
// Hand-built journal replies and a scripted volume device for the journal-layer and index tests.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "volume/VolumeDevice.h"

namespace brindle::test {

// One record to put in a reply; the fields left at their defaults give a well-formed record.
struct TVolumeTestRecord {
  std::uint64_t Reference = 0;
  std::uint64_t Parent = 0;
  std::uint32_t Attributes = 0;
  std::u16string Name;
  std::int64_t RecordLength = -1;  // -1: the padded size the name needs
  std::int64_t NameOffset = -1;    // -1: 60
  std::int64_t NameLength = -1;    // -1: 2 * name units
  std::int64_t EmittedBytes = -1;  // bytes put in the reply; -1: max(RecordLength, needed)
};

// A reply buffer: the 8-byte next-start reference, then the records back to back.
class TVolumeReplyBuilder {
 public:
  explicit TVolumeReplyBuilder(std::uint64_t nextStart);
  TVolumeReplyBuilder& Add(const TVolumeTestRecord& record);
  // Raw bytes appended as they are.
  TVolumeReplyBuilder& AddBytes(const std::vector<std::uint8_t>& bytes);
  [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

 private:
  std::vector<std::uint8_t> FBytes;
};

// A device that answers the journal requests from a script: journal creation and query
// succeed unless told otherwise, and each enumeration request gets the next reply (copied into
// the caller's buffer, at most its size), then ENODATA. Records the start of every request.
class TScriptedVolumeDevice final : public TVolumeDevice {
 public:
  explicit TScriptedVolumeDevice(std::vector<std::vector<std::uint8_t>> replies);
  [[nodiscard]] const char* Kind() const override { return "scripted"; }

  int CreateError = 0;
  int QueryError = 0;
  std::int64_t NextUsn = 1234;
  std::vector<std::uint64_t> Starts;  // StartFileReferenceNumber of each enumeration request
  TKnownFacts Known;                  // handed over by TakeKnownFacts

  [[nodiscard]] TKnownFacts TakeKnownFacts() override { return std::move(Known); }

 protected:
  int CreateJournal(std::uint64_t maximumSize, std::uint64_t allocationDelta) override;
  int QueryJournal(TUsnJournalData& data) override;
  int EnumRecords(const TMftEnumData& request, std::span<std::uint8_t> output,
                  std::uint32_t& bytesWritten) override;

 private:
  std::deque<std::vector<std::uint8_t>> FReplies;
};

}  // namespace brindle::test
