#pragma once
// The content checksum of a file: the standard CRC-32 (the one zlib and gzip compute,
// polynomial 0xEDB88320 reflected, "123456789" gives 0xCBF43926).
// Safe to call from many threads at once.

#include <cstddef>
#include <cstdint>
#include <string>

namespace brindle {

// The result that says no checksum was produced.
inline constexpr std::int32_t kCrcNoChecksum = 23;
inline constexpr std::int32_t kCrcSuccess = 0;

// Computes the CRC-32 of the whole content of the regular file at path into checksum and
// returns kCrcSuccess; returns kCrcNoChecksum (checksum untouched) when the file cannot be
// opened, is not a regular file (links, FIFOs, devices are refused without blocking), cannot
// be read to its end, or changes size or modification time while it is read. mode is accepted
// for compatibility; every mode computes the same checksum.
[[nodiscard]] std::int32_t FileCRC32(const std::string& path, int mode, std::uint32_t& checksum);

// Continues a running CRC-32 (start with 0) over length bytes.
[[nodiscard]] std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t length);

}  // namespace brindle
