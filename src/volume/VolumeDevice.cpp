/*
 * Turns the three control codes into calls on the device's own CreateJournal, QueryJournal and
 * EnumRecords, moving the fixed journal layouts through raw byte spans and keeping the errno of
 * the last request in FLastError. WriteUsnRecord is the shared writer that devices use to fill an
 * enumeration reply with version-2 records.
 */
#include "volume/VolumeDevice.h"

#include <cerrno>
#include <cstring>

namespace brindle {

// Every path, unknown codes included, reaches the FLastError store, so LastError() always
// describes the latest call.
bool TVolumeDevice::DeviceIoControl(std::uint32_t controlCode, std::span<const std::uint8_t> input,
                                    std::span<std::uint8_t> output, std::uint32_t& bytesReturned) {
  bytesReturned = 0;
  int error = 0;
  switch (controlCode) {
    case kFsctlCreateUsnJournal: {
      TCreateUsnJournalData data{};
      if (input.size() < sizeof data) {
        error = EINVAL;
        break;
      }
      std::memcpy(&data, input.data(), sizeof data);
      error = CreateJournal(data.MaximumSize, data.AllocationDelta);
      break;
    }
    case kFsctlQueryUsnJournal: {
      TUsnJournalData data{};
      if (output.size() < sizeof data) {
        error = EINVAL;
        break;
      }
      error = QueryJournal(data);
      if (error == 0) {
        std::memcpy(output.data(), &data, sizeof data);
        bytesReturned = sizeof data;
      }
      break;
    }
    case kFsctlEnumUsnData: {
      TMftEnumData request{};
      // The reply must hold the full 65,544 bytes, because EnumRecords relies on that room.
      if (input.size() < sizeof request || output.size() < kEnumReplyBufferSize) {
        error = EINVAL;
        break;
      }
      std::memcpy(&request, input.data(), sizeof request);
      // A signalled token stops the scan before the device writes any reply.
      error = FContext.Cancelled() ? ECANCELED : EnumRecords(request, output, bytesReturned);
      break;
    }
    default:
      error = ENOTTY;
      break;
  }
  // A failure never reports bytes, even ones EnumRecords counted before failing.
  if (error != 0) bytesReturned = 0;
  FLastError = error;
  return error == 0;
}

std::size_t WriteUsnRecord(std::uint8_t* out, std::uint64_t fileReference,
                           std::uint64_t parentReference, std::uint32_t fileAttributes,
                           const char16_t* name, std::size_t nameUnits) {
  // Example: a 5-unit name gives (60 + 10 + 7) & ~7 = 72 bytes.
  const std::size_t length = UsnRecordSize(nameUnits);
  // Zeroing covers the padding and every field not stored below, such as USN, timestamp and
  // reason.
  std::memset(out, 0, length);
  StoreU32(out + kUsnRecordLengthOffset, static_cast<std::uint32_t>(length));
  StoreU16(out + kUsnMajorVersionOffset, 2);
  StoreU64(out + kUsnFileReferenceOffset, fileReference);
  StoreU64(out + kUsnParentReferenceOffset, parentReference);
  StoreU32(out + kUsnFileAttributesOffset, fileAttributes);
  StoreU16(out + kUsnFileNameLengthOffset, static_cast<std::uint16_t>(2 * nameUnits));
  StoreU16(out + kUsnFileNameOffsetOffset, static_cast<std::uint16_t>(kUsnRecordHeaderSize));
  // The guard means name may be null when the name is empty.
  if (nameUnits != 0) std::memcpy(out + kUsnRecordHeaderSize, name, 2 * nameUnits);
  return length;
}

}  // namespace brindle
