#pragma once
// Replacing a duplicate by a link to the copy kept, so that the space is freed and both paths
// stay. Two ways, each checked first like every other file operation (FileOperations.h), and
// neither ever leaving a file half-done:
//
// - Shared extents: the kernel's deduplication request (FIDEDUPERANGE). The kernel locks both
//   files, compares their bytes and shares the kept file's extents only where they are equal;
//   a difference is refused, never overwritten. The copy keeps its path, inode, owner, mode and
//   times. A plain clone (FICLONE) is never used: it overwrites without comparing.
// - Hard link: the copy's name is made a second name of the kept file by an exchange, never by
//   unlink-then-link: the kept file is linked under a private name beside the copy, the copy is
//   checked, the two names are exchanged atomically (renameat2 with RENAME_EXCHANGE), the file
//   now under the private name is checked to be the copy that was checked (and its bytes equal
//   the kept file's), and only then is that name removed. Any failed check exchanges back.
//
// The private name is ".brindle-link-<pid>-<n>-<copy's name>" (".brindle-link-<pid>-<n>" when
// that does not fit the folder's name limit). A process killed in the middle leaves it behind;
// the next hard link in that folder by another process removes it only when it is proven
// redundant (see CleanLinkLeftovers), and names it otherwise.
//
// Paths are byte strings. Any thread (one operation per file at a time); nothing throws; every
// system call goes through Sys() (SysCalls.h), so tests can fail any step.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/FileOperations.h"

namespace brindle {

enum class TLinkKind : std::uint8_t {
  lkSharedExtents,  // FIDEDUPERANGE
  lkHardLink        // link + exchange
};

enum class TLinkResult : std::uint8_t {
  lrDone,          // linked (in a check: would be)
  lrPartlyShared,  // shared extents: the first SharedBytes were shared, then the kernel refused
  lrSkipped,       // a check or the filesystem said no; nothing was changed; Reason says why
  lrFailed         // a step failed; nothing is lost; Reason has the system's text
};

struct TLinkOutcome {
  TLinkResult Result = TLinkResult::lrFailed;
  std::string Reason;
  // Shared extents: the kernel found the bytes different (at the first piece when nothing was
  // shared). Lets a caller tell a content that changed from a filesystem that refused.
  bool Differs = false;
  std::int64_t SharedBytes = 0;  // shared extents: bytes the kernel shared
  // Hard link: the kept file as it is after the link (link and exchange move its change time),
  // so that it can be checked again as the copy to keep of the next file. Unset otherwise.
  bool KeepMoved = false;
  TFileIdentity KeepNow;
  // Hard link: an undo that could not finish left the copy under the private name; its path.
  std::string CopyLeftAt;
  // Hard link: leftovers of an interrupted earlier run found in the copy's folder that could
  // not be proven redundant and were kept; their paths.
  std::vector<std::string> LeftoversKept;
};

// Every check the operation makes before it changes anything, without changing anything (a
// dry run): both files unchanged (CheckBeforeAction), and for
// - shared extents: the kernel accepts a request of length 0 between the two (same filesystem,
//   one that can share extents, writable, permitted);
// - hard link: same owner, group and mode, same filesystem, and the kept file below its
//   filesystem's limit on links.
// lrDone when the operation would be tried.
[[nodiscard]] TLinkOutcome CheckLinkable(TLinkKind kind, const TSeenFile& target,
                                         const TSeenFile& keep);

// Shares keep's extents with target, piece by piece (at most kSharePiece bytes a request), each
// piece's answer checked. A difference found by the kernel before anything was shared is a skip
// "changed since the search" (Differs set); after some pieces, lrPartlyShared.
[[nodiscard]] TLinkOutcome ShareExtentsChecked(const TSeenFile& target, const TSeenFile& keep);

// Replaces target's name by a hard link to keep, by the exchange described above. Skips with the
// reason for different owner or mode, different filesystems and the link-count limit.
[[nodiscard]] TLinkOutcome HardLinkChecked(const TSeenFile& target, const TSeenFile& keep);

// The bytes one deduplication request asks for: what btrfs handles in one go.
inline constexpr std::int64_t kSharePiece = std::int64_t{16} << 20;

}  // namespace brindle
