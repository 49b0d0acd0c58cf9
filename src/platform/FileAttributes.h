#pragma once
// The bits of the NTFS/FAT file attribute word, as that word numbers them. The volume records
// carry the word, and the facts of a file keep the hidden and system bits of it.

#include <cstdint>

namespace brindle {

inline constexpr std::uint32_t kFileAttributeHidden = 0x00000002;
inline constexpr std::uint32_t kFileAttributeSystem = 0x00000004;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x00000010;
inline constexpr std::uint32_t kFileAttributeArchive = 0x00000020;
inline constexpr std::uint32_t kFileAttributeDevice = 0x00000040;
inline constexpr std::uint32_t kFileAttributeNormal = 0x00000080;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x00000400;

}  // namespace brindle
