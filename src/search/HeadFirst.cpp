#include "search/HeadFirst.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "search/BufferPool.h"
#include "search/CrcIndex.h"
#include "search/FileCRC32.h"
#include "search/IndexQueue.h"

namespace brindle {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The distinct heads of the files added so far and, among files with the same head, their
// distinct whole contents. Files of one head are chained in input order through FNextInHead,
// files of one whole content through FNextInWhole.
class THeadFirstSplitter {
 public:
  THeadFirstSplitter(TComparedFiles& files, const TContentCompareOptions& options,
                     std::size_t members);
  THeadFirstSplitter(const THeadFirstSplitter&) = delete;
  THeadFirstSplitter& operator=(const THeadFirstSplitter&) = delete;

  // Reads the file's head; when another file has it, reads both files' rests and puts them
  // with their whole contents. A file that cannot be read is left out.
  void Add(std::size_t index);
  // Closes the files still open and appends the whole contents of two or more members to
  // result. The last call.
  void TakeSets(std::vector<TContentClass>& result);

 private:
  // A distinct head: its bytes while they are held, and the files that have it.
  struct THead {
    std::uint32_t Crc = 0;
    char* Bytes = nullptr;
    std::size_t First = 0;
    std::size_t Last = 0;
    // Whether the first member has been read whole (once a second file has this head), and
    // the first of the whole contents with this head, chained through TWhole::Next.
    bool FirstRead = false;
    std::size_t Wholes = kNone;
    std::size_t WholeCount = 0;
  };
  // A distinct whole content among files with the same head: its CRC (of head and rest), and
  // the rest after the head while it is held (the head is the head's).
  struct TWhole {
    std::uint32_t Crc = 0;
    char* Bytes = nullptr;
    std::size_t First = 0;
    std::size_t Last = 0;
    std::size_t Next = kNone;
  };

  // The head whose bytes equal FHead's (of CRC crc), or kNone.
  [[nodiscard]] std::size_t FindHead(std::uint32_t crc);
  // Reads a head's bytes again from the first of its files that still reads; false when none.
  bool ReloadHead(std::size_t h);
  // The same for a whole content's rest.
  bool ReloadWhole(std::size_t w);
  // Reads the rest of a file whose head is head h's, and puts it with its whole content.
  void ReadWhole(std::size_t index, std::size_t h);
  // Gives back the bytes of the oldest held beyond most.
  template <class TKind>
  static void LetGoOldest(std::vector<TKind>& all, TIndexQueue& held, TBufferPool& pool,
                          std::size_t most);

  TComparedFiles& FFiles;
  const std::size_t FHeadLength;
  const std::size_t FRestLength;
  std::vector<std::size_t> FNextInHead;
  std::vector<std::size_t> FNextInWhole;
  TBufferPool FHeadPool;
  TBufferPool FWholePool;
  std::vector<THead> FHeads;
  std::vector<TWhole> FWholes;
  TCrcIndex FHeadsByCrc;
  // Held bytes, oldest first; half of the hold for each kind.
  TIndexQueue FHeldHeads;
  TIndexQueue FHeldWholes;
  const std::size_t FMaxHeads;
  const std::size_t FMaxWholes;
  // Files kept open after their head, oldest first, for a later file with the same head.
  TIndexQueue FWaiting;
  const std::size_t FMaxWaiting;
  char* FHead = nullptr;  // the next head read
};

THeadFirstSplitter::THeadFirstSplitter(TComparedFiles& files, const TContentCompareOptions& options,
                                       std::size_t members)
    : FFiles(files),
      FHeadLength(options.HeadBytes),
      FRestLength(static_cast<std::size_t>(files.Size()) - options.HeadBytes),
      FNextInHead(files.Count(), kNone),
      FNextInWhole(files.Count(), kNone),
      FHeadPool(FHeadLength),
      FWholePool(FRestLength),
      FHeadsByCrc(members),
      FMaxHeads(std::max<std::size_t>(options.SampleHoldBytes / 2 / FHeadLength, 1)),
      FMaxWholes(std::max<std::size_t>(options.SampleHoldBytes / 2 / FRestLength, 1)),
      FMaxWaiting(std::max<std::size_t>(options.MaxOpenFiles, 1)) {}

void THeadFirstSplitter::Add(std::size_t index) {
  if (FHead == nullptr) FHead = FHeadPool.Take();
  if (FFiles.Read(index, 0, FHeadLength, FHead, 0) == nullptr) return;
  const std::uint32_t crc = UpdateCrc32(0, FHead, FHeadLength);
  const std::size_t match = FindHead(crc);
  if (match == kNone) {
    FHeadsByCrc.Add(crc, FHeads.size());
    FHeads.push_back(THead{crc, std::exchange(FHead, nullptr), index, index, false, kNone, 0});
    FHeldHeads.push_back(FHeads.size() - 1);
    FWaiting.push_back(index);
  } else {
    FNextInHead[FHeads[match].Last] = index;
    FHeads[match].Last = index;
    if (!FHeads[match].FirstRead) {
      FHeads[match].FirstRead = true;
      ReadWhole(FHeads[match].First, match);
    }
    ReadWhole(index, match);
  }
  // Closed unread: a file opened again later is checked against its identity then.
  while (FWaiting.size() > FMaxWaiting) {
    FFiles.Reader(FWaiting.front()).Close();
    FWaiting.pop_front();
  }
  LetGoOldest(FHeads, FHeldHeads, FHeadPool, FMaxHeads);
  LetGoOldest(FWholes, FHeldWholes, FWholePool, FMaxWholes);
}

std::size_t THeadFirstSplitter::FindHead(std::uint32_t crc) {
  std::size_t match = kNone;
  FHeadsByCrc.ForEach(crc, [&](std::size_t h) {
    if (FHeads[h].Bytes == nullptr && !ReloadHead(h)) return false;
    if (std::memcmp(FHeads[h].Bytes, FHead, FHeadLength) != 0) return false;
    match = h;
    return true;
  });
  return match;
}

bool THeadFirstSplitter::ReloadHead(std::size_t h) {
  for (std::size_t member = FHeads[h].First; member != kNone; member = FNextInHead[member]) {
    char* bytes = FHeadPool.Take();
    if (FFiles.Read(member, 0, FHeadLength, bytes, 0) != nullptr) {
      FHeads[h].Bytes = bytes;
      FHeldHeads.push_back(h);
      FWaiting.push_back(member);
      return true;
    }
    FHeadPool.Give(bytes);
  }
  return false;
}

bool THeadFirstSplitter::ReloadWhole(std::size_t w) {
  for (std::size_t member = FWholes[w].First; member != kNone; member = FNextInWhole[member]) {
    char* bytes = FWholePool.Take();
    // Its head was compared when it was read; what is opened again is checked to be the
    // same file, unchanged.
    if (FFiles.Read(member, static_cast<std::int64_t>(FHeadLength), FRestLength, bytes, 0) !=
            nullptr &&
        FFiles.DoneReading(member)) {
      FWholes[w].Bytes = bytes;
      FHeldWholes.push_back(w);
      return true;
    }
    FWholePool.Give(bytes);
  }
  return false;
}

void THeadFirstSplitter::ReadWhole(std::size_t index, std::size_t h) {
  char* bytes = FWholePool.Take();
  if (FFiles.Read(index, static_cast<std::int64_t>(FHeadLength), FRestLength, bytes, 0) ==
          nullptr ||
      !FFiles.DoneReading(index)) {
    FWholePool.Give(bytes);
    return;
  }
  // Its head is equal already, so the rests are compared. While the head has few contents, a
  // rest is summed only when it starts a content of its own, or to find whether a content
  // that was let go may be its own; beyond that, by its CRC first, as SplitByPiece does.
  bool summed = false;
  std::uint32_t crc = 0;
  auto sum = [&] {
    if (!summed) crc = UpdateCrc32(FHeads[h].Crc, bytes, FRestLength);
    summed = true;
    return crc;
  };
  // The cache keeps every whole content read, matched or not.
  if (FFiles.CollectingSums()) FFiles.NoteWhole(index, sum());
  const bool byCrc = FHeads[h].WholeCount > kLinearVariants;
  for (std::size_t w = FHeads[h].Wholes; w != kNone; w = FWholes[w].Next) {
    if ((byCrc || FWholes[w].Bytes == nullptr) && FWholes[w].Crc != sum()) continue;
    if (FWholes[w].Bytes == nullptr && !ReloadWhole(w)) continue;
    if (std::memcmp(FWholes[w].Bytes, bytes, FRestLength) == 0) {
      FNextInWhole[FWholes[w].Last] = index;
      FWholes[w].Last = index;
      FWholePool.Give(bytes);
      return;
    }
  }
  FWholes.push_back(TWhole{sum(), bytes, index, index, FHeads[h].Wholes});
  FHeads[h].Wholes = FWholes.size() - 1;
  ++FHeads[h].WholeCount;
  FHeldWholes.push_back(FWholes.size() - 1);
}

template <class TKind>
void THeadFirstSplitter::LetGoOldest(std::vector<TKind>& all, TIndexQueue& held, TBufferPool& pool,
                                     std::size_t most) {
  while (held.size() > most) {
    TKind& oldest = all[held.front()];
    held.pop_front();
    if (oldest.Bytes != nullptr) pool.Give(std::exchange(oldest.Bytes, nullptr));
  }
}

void THeadFirstSplitter::TakeSets(std::vector<TContentClass>& result) {
  if (FHead != nullptr) FHeadPool.Give(std::exchange(FHead, nullptr));
  // Files whose head no other file has were never read further.
  for (std::size_t index : FWaiting) FFiles.Reader(index).Close();
  std::vector<std::size_t> members;
  for (const TWhole& whole : FWholes) {
    if (whole.First == whole.Last) continue;
    members.clear();
    for (std::size_t member = whole.First; member != kNone; member = FNextInWhole[member])
      members.push_back(member);
    FFiles.Finish(members, whole.Crc, result);
  }
}

}  // namespace

bool SplitHeadFirst(TComparedFiles& files, const std::vector<std::size_t>& members,
                    const TCancellationToken& token, const TContentCompareOptions& options,
                    std::vector<TContentClass>& result) {
  // Every file stays open between its reads unless closed here on purpose.
  files.SetKeepOpen(true);
  THeadFirstSplitter splitter(files, options, members.size());
  for (std::size_t index : members) {
    if (token.IsSignalled()) {
      for (std::size_t member : members) files.Reader(member).Close();
      return false;
    }
    splitter.Add(index);
  }
  splitter.TakeSets(result);
  return true;
}

}  // namespace brindle
