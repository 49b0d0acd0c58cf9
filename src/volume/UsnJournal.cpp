/*
 * Wraps a volume device's control calls into journal and enumeration helpers. CreateMftEnumData
 * queries the journal to bound a request's USN range. EnumMftRecords then asks the device for
 * reply after reply, walks each one with WalkUsnReply, and moves the request's start reference
 * forward from the reply's prefix. Callbacks get TUsnRecord views into one buffer that the next
 * reply overwrites, so a callback must copy what it keeps, for example with GetUsnRecordFileName.
 */
#include "volume/UsnJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "volume/VolumeOpener.h"

namespace brindle {

TVolumeHandle OpenVolume(const std::string& root, bool overlapped, bool write,
                         const TScanContext& context) {
  static_cast<void>(overlapped);
  // Writing is refused with EROFS before any device is opened; overlapped changes nothing here.
  if (write) RaiseMFTException(EROFS);
  return OpenVolumeDevice(root, context);
}

bool CreateUsnJournal(TVolumeDevice* volume, std::uint64_t maximumSize,
                      std::uint64_t allocationDelta) {
  if (volume == nullptr) return false;
  const TCreateUsnJournalData data{maximumSize, allocationDelta};
  std::uint8_t input[sizeof data];
  // DeviceIoControl takes its input as bytes, so the request struct is copied into a byte array
  // first.
  std::memcpy(input, &data, sizeof data);
  std::uint32_t bytesReturned = 0;
  return volume->DeviceIoControl(kFsctlCreateUsnJournal, input, {}, bytesReturned);
}

bool QueryUsnJournal(TVolumeDevice* volume, TUsnJournalData& data) {
  if (volume == nullptr) return false;
  // Zeroed first, so any bytes the device leaves unwritten read back as zero in data.
  std::uint8_t output[sizeof(TUsnJournalData)] = {};
  std::uint32_t bytesReturned = 0;
  if (!volume->DeviceIoControl(kFsctlQueryUsnJournal, {}, output, bytesReturned)) return false;
  std::memcpy(&data, output, sizeof data);
  return true;
}

std::unique_ptr<TMftEnumData> CreateMftEnumData(TVolumeDevice* volume) {
  if (volume == nullptr) RaiseMFTException(EBADF);
  TUsnJournalData journal{};
  if (!QueryUsnJournal(volume, journal)) RaiseMFTException(volume->LastError());
  auto request = std::make_unique<TMftEnumData>();
  request->StartFileReferenceNumber = 0;
  request->LowUsn = 0;
  // The range runs from 0 up to the journal's next USN, so every record the device holds falls
  // within it.
  request->HighUsn = journal.NextUsn;
  return request;
}

TReplyWalk WalkUsnReply(const std::uint8_t* reply, std::size_t bytesReturned, std::int64_t userData,
                        const TUsnRecordCallback& callback) {
  // The count starts 8 bytes above the size of the records (it includes the prefix), and the
  // walk goes on while more than 60 bytes are counted. Every field a record claims is checked
  // against the bytes actually returned before anything is read through it.
  std::size_t count = bytesReturned;
  std::size_t position = kEnumReplyPrefixSize;
  while (count > kUsnRecordHeaderSize) {
    // Stops before reading a header that would run past the returned bytes.
    if (position > bytesReturned || bytesReturned - position < kUsnRecordHeaderSize) break;
    const std::uint8_t* bytes = reply + position;
    const std::uint32_t length = LoadU32(bytes + kUsnRecordLengthOffset);
    // A length shorter than a header would make position stall or overlap, and a longer one would
    // run past the reply.
    if (length < kUsnRecordHeaderSize || length > bytesReturned - position) break;
    const std::size_t nameOffset = LoadU16(bytes + kUsnFileNameOffsetOffset);
    const std::size_t nameLength = LoadU16(bytes + kUsnFileNameLengthOffset);
    if (nameOffset + nameLength > length) break;
    const TUsnRecord record{bytes, length};
    if (!callback(&record, userData)) return TReplyWalk::rwStopped;
    // The subtraction stops at 0 instead of wrapping. The prefix bytes stay in count, so the loop
    // ends once the remaining count is no larger than one header.
    count = count > length ? count - length : 0;
    position += length;
  }
  return TReplyWalk::rwDone;
}

bool EnumMftRecords(TVolumeDevice* volume, TMftEnumData* request, std::int64_t userData,
                    const TUsnRecordCallback& callback) {
  if (volume == nullptr || request == nullptr) return false;
  std::vector<std::uint8_t> buffer(kEnumReplyBufferSize, 0);
  for (;;) {
    std::uint8_t input[sizeof(TMftEnumData)];
    std::memcpy(input, request, sizeof input);
    std::uint32_t bytesReturned = 0;
    if (!volume->DeviceIoControl(kFsctlEnumUsnData, input, buffer, bytesReturned)) break;
    // The device's count is clamped to the buffer size, so the walk never reads past the buffer.
    const std::size_t returned = std::min<std::size_t>(bytesReturned, buffer.size());
    if (WalkUsnReply(buffer.data(), returned, userData, callback) == TReplyWalk::rwStopped) {
      return false;
    }
    // A reply that does not move the start forward would repeat forever: take it as the end.
    const std::uint64_t nextStart = LoadU64(buffer.data());
    // A reply too short to hold its prefix also ends the walk, since nextStart would then come
    // from stale bytes.
    if (returned < kEnumReplyPrefixSize || nextStart <= request->StartFileReferenceNumber) break;
    request->StartFileReferenceNumber = nextStart;
  }
  return true;
}

std::u16string GetUsnRecordFileName(const TUsnRecord* record) {
  std::u16string name;
  GetUsnRecordFileName(record, name);
  return name;
}

void GetUsnRecordFileName(const TUsnRecord* record, std::u16string& name) {
  name.clear();
  if (record == nullptr || record->Bytes == nullptr) return;
  if (record->Length < kUsnRecordHeaderSize) return;
  const std::size_t nameOffset = record->FileNameOffset();
  const std::size_t nameLength = record->FileNameLength();
  // A name that would run past the record's length yields an empty name. An odd byte count drops
  // its last byte in the division.
  if (nameOffset + nameLength > record->Length) return;
  name.resize(nameLength / 2);
  if (!name.empty()) std::memcpy(name.data(), record->Bytes + nameOffset, name.size() * 2);
}

}  // namespace brindle
