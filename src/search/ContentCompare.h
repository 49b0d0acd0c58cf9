#pragma once
// SplitByContent: sorts files of one size into sets of byte-for-byte equal files and gives each
// set the CRC-32 of its content. Runs on a compare worker; no shared state.
//
// Reading is kept to what the answer needs: a small head sample of every file (small files
// whole, or head first and whole once another file has the same head), then a small tail
// sample, then the rest in chunks read in lockstep across the files still in a set. Each piece read
// is compared byte for byte with the known contents of the same CRC; a set splits wherever pieces
// differ, and a file stops being read as soon as it matches no other. Every byte of every reported
// file is compared, so the sets are verified equal, never merely equal in checksum. Chunks of large
// files are compared in place in the page cache (see TFileReader::View); a file shortened meanwhile
// is caught, not a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/SkipTally.h"
#include "common/Task.h"
#include "platform/FileReader.h"

namespace brindle {

struct TContentFile {
  std::string Path;
  // The file as its facts were read; a file that no longer matches it (replaced, resized,
  // rewritten) is never put in a set.
  TFileIdentity Identity;
};

struct TContentClass {
  std::vector<std::size_t> Members;  // indices into the input, ascending
  std::uint32_t Checksum = 0;        // CRC-32 of the members' common content
};

// What a comparison learned of one file's content, for the checksum cache: the CRC-32 of its
// first kSummedEdgeBytes (all of it when shorter), of its last kSummedEdgeBytes, and of all of
// it, each only where those bytes were read.
struct TFileSums {
  std::uint32_t Head = 0;
  std::uint32_t Tail = 0;
  std::uint32_t Whole = 0;
  bool HasHead = false;
  bool HasTail = false;
  bool HasWhole = false;

  bool operator==(const TFileSums&) const = default;
};
inline constexpr std::size_t kSummedEdgeBytes = 4096;

class TChecksumCache;

struct TContentCompareOptions {
  std::size_t HeadBytes = 4096;
  std::size_t TailBytes = 4096;
  // Small enough that a few members' chunks stay in the processor's cache between the read
  // and the comparison.
  std::size_t ChunkBytes = std::size_t{256} << 10;
  // Bytes held for chunks at once; the chunk shrinks (to 64 KiB at least) for large sets.
  std::size_t MemoryBudget = std::size_t{64} << 20;
  // Chunks of files kept open are compared straight in the page cache, through a mapping of
  // up to this many bytes per file (within the budget); 0: always read them by copy.
  std::size_t ViewBytes = std::size_t{4} << 20;
  // Bytes of samples (and of files read whole) held at once as the known contents that later
  // members are compared with; the oldest is let go first and read again if matched later.
  std::size_t SampleHoldBytes = std::size_t{1} << 20;
  // Sets larger than this open each file for each chunk instead of keeping it open.
  std::size_t MaxOpenFiles = 256;
  // Off: no head and tail samples, straight to the lockstep chunks (for measurements).
  bool Sample = true;
  // Files up to this size are read whole in the first pass: one read instead of a head, a
  // tail and the rest, and a file that matches another is then done with.
  std::size_t WholeFileBytes = std::size_t{32} << 10;
  // Of those, files larger than this are read head first, and the rest only of a file whose
  // head another file has: a file with a head of its own costs its head alone. Up to
  // MaxOpenFiles files wait open for a later file with their head; an older one is opened
  // again when that file comes.
  std::size_t HeadFirstBytes = std::size_t{8} << 10;
  // Where the content stage looks up what earlier searches learned and keeps what this one
  // learns; nullptr: no cache. Shared by the workers (it locks itself).
  TChecksumCache* Cache = nullptr;
};

// The sets of two or more byte-equal files among files, in the order of their first member.
// All files are expected to have the size of the first one; others never match. Empty files,
// files that cannot be read to the end, files that change while read and sets whose CRC-32 is
// 0 are left out. Returns no set at all once token is signalled.
//
// Each file left out because it could not be compared is added to skips (when given) with its
// reason: skVanished (gone), skChanged (replaced, rewritten, resized or no longer a regular
// file since its identity was taken, or while it was read) or skUnreadable (open or read
// refused, with the system's text). Files that merely match no other are not skips.
// folders, when given, is where paths are looked up from (one per thread; see TFolderCache):
// what is opened is checked against the identity all the same. sums, when given, receives one
// entry per file: what was read of it (nothing for a file left out).
[[nodiscard]] std::vector<TContentClass> SplitByContent(const std::vector<TContentFile>& files,
                                                        const TCancellationToken& token,
                                                        const TContentCompareOptions& options = {},
                                                        TSkipTally* skips = nullptr,
                                                        TFolderCache* folders = nullptr,
                                                        std::vector<TFileSums>* sums = nullptr);

}  // namespace brindle
