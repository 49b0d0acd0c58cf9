/*
 * Builds journal enumeration replies byte by byte and plays them back through a scripted device.
 * TVolumeReplyBuilder starts each buffer with the 8-byte next-start reference, then appends
 * records laid out by WriteUsnRecord. Each record may override its length, name offset, name
 * length or emitted byte count, so both well-formed and broken records can be produced.
 * TScriptedVolumeDevice queues such buffers, hands out one per EnumRecords call and logs the start
 * reference of every request.
 */
#include "support/VolumeReplies.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brindle::test {

TVolumeReplyBuilder::TVolumeReplyBuilder(std::uint64_t nextStart) : FBytes(8, 0) {
  StoreU64(FBytes.data(), nextStart);
}

// The scratch buffer is sized to the largest of the declared length, the natural size and the end
// of the name, so the name copy stays inside it even when RecordLength or NameOffset is set too
// small. The header is written without a name, and then the length, name offset and name length
// fields are overwritten with the override or the default.
TVolumeReplyBuilder& TVolumeReplyBuilder::Add(const TVolumeTestRecord& record) {
  const std::size_t natural = UsnRecordSize(record.Name.size());
  const std::size_t length =
      record.RecordLength >= 0 ? static_cast<std::size_t>(record.RecordLength) : natural;
  const std::size_t nameOffset =
      record.NameOffset >= 0 ? static_cast<std::size_t>(record.NameOffset) : kUsnRecordHeaderSize;
  const std::size_t nameBytes = 2 * record.Name.size();
  std::vector<std::uint8_t> bytes(std::max({length, natural, nameOffset + nameBytes}), 0);
  WriteUsnRecord(bytes.data(), record.Reference, record.Parent, record.Attributes, nullptr, 0);
  StoreU32(bytes.data(), static_cast<std::uint32_t>(length));
  StoreU16(bytes.data() + kUsnFileNameOffsetOffset, static_cast<std::uint16_t>(nameOffset));
  StoreU16(bytes.data() + kUsnFileNameLengthOffset,
           static_cast<std::uint16_t>(record.NameLength >= 0 ? record.NameLength
                                                             : static_cast<std::int64_t>(nameBytes)));
  if (nameBytes != 0) std::memcpy(bytes.data() + nameOffset, record.Name.data(), nameBytes);
  // A smaller EmittedBytes cuts the record off partway and a larger one pads it with zeros; the
  // stored length field keeps its value either way.
  if (record.EmittedBytes >= 0) bytes.resize(static_cast<std::size_t>(record.EmittedBytes), 0);
  FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
  return *this;
}

TVolumeReplyBuilder& TVolumeReplyBuilder::AddBytes(const std::vector<std::uint8_t>& bytes) {
  FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
  return *this;
}

TScriptedVolumeDevice::TScriptedVolumeDevice(std::vector<std::vector<std::uint8_t>> replies)
    : FReplies(replies.begin(), replies.end()) {}

int TScriptedVolumeDevice::CreateJournal(std::uint64_t, std::uint64_t) { return CreateError; }

int TScriptedVolumeDevice::QueryJournal(TUsnJournalData& data) {
  if (QueryError != 0) return QueryError;
  data = TUsnJournalData{};
  data.NextUsn = NextUsn;
  return 0;
}

int TScriptedVolumeDevice::EnumRecords(const TMftEnumData& request, std::span<std::uint8_t> output,
                                       std::uint32_t& bytesWritten) {
  // The start is logged before the empty check, so a request that gets ENODATA still appears in
  // Starts.
  Starts.push_back(request.StartFileReferenceNumber);
  if (FReplies.empty()) return ENODATA;
  const std::vector<std::uint8_t> reply = std::move(FReplies.front());
  FReplies.pop_front();
  // A reply longer than the caller's buffer is cut to the buffer's size, and the rest is dropped
  // rather than kept for the next call.
  const std::size_t size = std::min(reply.size(), output.size());
  std::memcpy(output.data(), reply.data(), size);
  bytesWritten = static_cast<std::uint32_t>(size);
  return 0;
}

}  // namespace brindle::test
