#include "search/FileCRC32.h"

#include <isa-l/crc.h>

#include <memory>

#include "platform/FileReader.h"

namespace brindle {
namespace {

// Large reads keep the per-call overhead small next to the copy out of the page cache.
constexpr std::size_t kReadBytes = std::size_t{1} << 20;

// One buffer per thread: up to ten workers checksum at once, and a fresh megabyte per call
// would be paged in again every time.
char* ThreadBuffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[kReadBytes]);
  return buffer.get();
}

}  // namespace

// ISA-L's folding CRC measured about 1.5 times as fast as libdeflate's on this class of
// machine (see bench/checksum_bench.cpp); both give the standard CRC-32.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t length) {
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), length);
}

std::int32_t FileCRC32(const std::string& path, int /*mode*/, std::uint32_t& checksum) {
  TFileReader reader;
  if (!reader.Open(path)) return kCrcNoChecksum;
  char* buffer = ThreadBuffer();
  std::uint32_t crc = 0;
  std::int64_t total = 0;
  for (;;) {
    const std::int64_t got = reader.Read(buffer, kReadBytes);
    if (got < 0) return kCrcNoChecksum;
    if (got == 0) break;
    crc = UpdateCrc32(crc, buffer, static_cast<std::size_t>(got));
    total += got;
  }
  // A file that grew, shrank or was rewritten while we read has no single content to sum.
  if (total != reader.Identity().Size || !reader.Unchanged()) return kCrcNoChecksum;
  checksum = crc;
  return kCrcSuccess;
}

}  // namespace brindle
