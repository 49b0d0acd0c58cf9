// Feeds arbitrary bytes to the journal reply walk (as one enumeration reply) and to the FILE
// record parser: neither may read outside its buffer, whatever the bytes claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "volume/NameCodec.h"
#include "volume/NtfsFileRecord.h"
#include "volume/UsnJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brindle;
  // An exact-size copy, so that any read past the reply is caught.
  const std::size_t replySize = size < kEnumReplyBufferSize ? size : kEnumReplyBufferSize;
  std::vector<std::uint8_t> reply(data, data + replySize);
  std::size_t total = 0;
  WalkUsnReply(reply.data(), reply.size(), 0, [&](const TUsnRecord* record, std::int64_t) {
    const std::u16string name = GetUsnRecordFileName(record);
    total += BytesFromUtf16(name).size() + record->FileAttributes() +
             static_cast<std::size_t>(record->ParentFileReferenceNumber() & 1);
    return true;
  });
  if (size >= 1024) {
    std::vector<std::uint8_t> record(data, data + 1024);
    TNtfsFileRecord parsed;
    static_cast<void>(ParseNtfsFileRecord(record.data(), record.size(), parsed));
  }
  return total == static_cast<std::size_t>(-1) ? 1 : 0;
}
