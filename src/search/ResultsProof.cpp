/*
 * Checks a saved duplicate group again before anything acts on it. Each listed file is first
 * checked by path against its saved identity, without following a symlink. Every usable file is
 * then opened and compared byte by byte with the reference file. Files that fail either step go to
 * LeftOut with a reason for the user. The reference and each file that matches it go to Proven,
 * sorted by index.
 */
#include "search/ResultsProof.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/FileReader.h"

namespace brindle {
namespace {

// One mebibyte per read; SameBytes allocates two such buffers for each pair it compares.
constexpr std::size_t kChunk = 1 << 20;

// "" when the path still names the saved file, else why not.
std::string IdentityProblem(const TFileProperties& file) {
  if (file.FileIdentity.Device == 0) return "its filesystem is not mounted now";
  struct stat info {};
  if (::fstatat(AT_FDCWD, file.FilePath.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return "it is no longer there";
  }
  // A symlink or any other non-regular entry at the path counts as changed.
  if (!S_ISREG(info.st_mode) || IdentityOf(info) != file.FileIdentity) {
    return "it changed since the results were saved";
  }
  return {};
}

// True when both readers hold the same bytes to the end and neither changed meanwhile.
bool SameBytes(TFileReader& a, TFileReader& b, const TCancellationToken& cancel) {
  auto left = std::make_unique<char[]>(kChunk);
  auto right = std::make_unique<char[]>(kChunk);
  for (;;) {
    if (cancel.IsSignalled()) return false;
    const std::int64_t got = a.Read(left.get(), kChunk);
    if (got < 0) return false;
    const auto length = static_cast<std::size_t>(got);
    // When a ends, b must end too: a one-byte read returning anything but 0 means b is longer.
    if (got == 0) return b.Read(right.get(), 1) == 0 && a.Unchanged() && b.Unchanged();
    std::size_t have = 0;
    // b may return fewer bytes than asked, so it is read until it matches a's chunk; 0 or an error
    // means b is shorter or failed.
    while (have < length) {
      const std::int64_t more = b.Read(right.get() + have, length - have);
      if (more <= 0) return false;
      have += static_cast<std::size_t>(more);
    }
    if (std::memcmp(left.get(), right.get(), length) != 0) return false;
  }
}

bool OpenSame(TFileReader& reader, const TFileProperties& file) {
  // The opened file's identity is checked as well, since the path may have been replaced after
  // IdentityProblem's stat.
  return reader.Open(file.FilePath) && reader.Identity() == file.FileIdentity;
}

}  // namespace

TGroupProof ReproveGroup(const TDuplicateGroup& group, std::size_t reference,
                         const TCancellationToken& cancel) {
  TGroupProof proof;
  std::vector<bool> usable(group.Files.size(), false);
  for (std::size_t i = 0; i < group.Files.size(); ++i) {
    std::string problem =
        group.Files[i] == nullptr ? "it is not listed" : IdentityProblem(*group.Files[i]);
    if (problem.empty()) {
      usable[i] = true;
    } else {
      proof.LeftOut.push_back({i, std::move(problem)});
    }
  }
  // Example: reference 5 in a three-file group is out of range, so the first usable file is used;
  // with none usable, reference stays at the size and Proven stays empty.
  if (reference >= usable.size() || !usable[reference]) {
    reference = usable.size();
    for (std::size_t i = 0; i < usable.size(); ++i) {
      if (usable[i]) {
        reference = i;
        break;
      }
    }
  }
  if (reference == usable.size()) return proof;
  proof.Proven.push_back(reference);
  for (std::size_t i = 0; i < group.Files.size(); ++i) {
    if (i == reference || !usable[i]) continue;
    // Fresh readers for each pair, so the reference file is read again for every other file.
    TFileReader keep;
    TFileReader other;
    if (!OpenSame(keep, *group.Files[reference]) || !OpenSame(other, *group.Files[i]) ||
        !SameBytes(keep, other, cancel)) {
      proof.LeftOut.push_back({i, cancel.IsSignalled()
                                      ? "the run was cancelled before it was read"
                                      : "its bytes differ from the copy kept, or it changed"});
      continue;
    }
    proof.Proven.push_back(i);
  }
  std::sort(proof.Proven.begin(), proof.Proven.end());
  return proof;
}

}  // namespace brindle
