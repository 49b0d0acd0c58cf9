#include "search/ContentCompare.h"

#include <algorithm>
#include <utility>

#include "search/BufferCache.h"
#include "search/BufferPool.h"
#include "search/ComparedFiles.h"
#include "search/ContentSet.h"
#include "search/HeadFirst.h"

namespace brindle {
namespace {

constexpr std::size_t kMinChunkBytes = std::size_t{64} << 10;
// Files from this size on are compared through views (see TContentCompareOptions::ViewBytes).
constexpr std::int64_t kMinViewFileBytes = std::int64_t{1} << 20;
// The most an arena leaves unused before a view (see TViewArena::Place).
constexpr std::size_t kViewGapBytes = std::size_t{2} << 20;

// The longest sample read into the sample pool: the whole file when it is read whole in the
// first pass, else the head or the tail.
std::size_t SampleBytes(const TContentCompareOptions& options, std::int64_t size) {
  const auto bytes = static_cast<std::size_t>(std::max<std::int64_t>(size, 0));
  const std::size_t sample = std::max(options.HeadBytes, options.TailBytes);
  return std::max({bytes <= options.WholeFileBytes ? bytes : sample, sample, std::size_t{1}});
}

// The comparison of one call of SplitByContent: head first for files of a size read that way,
// else the samples (head and tail, or the whole of a small file), then the chunks in lockstep,
// each piece splitting the sets that the earlier ones left.
class TContentSplitter {
 public:
  TContentSplitter(const std::vector<TContentFile>& files, const TCancellationToken& token,
                   const TContentCompareOptions& options, TSkipTally* skips, TFolderCache* folders)
      : FFiles(files, skips, folders),
        FToken(token),
        FOptions(options),
        FSize(FFiles.Size()),
        FChunk(ChunkFor(files.size())),
        FPool(FChunk),
        FSamplePool(SampleBytes(options, FSize)) {}

  std::vector<TContentClass> Run();
  void CollectSums() { FFiles.CollectSums(); }
  void TakeSums(std::vector<TFileSums>& sums) { FFiles.TakeSums(sums); }

 private:
  [[nodiscard]] std::size_t ChunkFor(std::size_t count) const;
  // The mapping each member's piece [offset, offset + length) is viewed through in the chunk
  // pass, or 0 to read it by copy.
  [[nodiscard]] std::size_t ViewWindow(const TMemberSet& work, std::int64_t offset,
                                       std::size_t length);
  // Splits work by the bytes [offset, offset + length) of its members and appends the parts
  // of two or more members to out. Holds at most holdBytes of known contents (at least one).
  // False on a cancel.
  bool Split(const TMemberSet& work, std::int64_t offset, std::size_t length, bool sum,
             TBufferPool& pool, std::size_t holdBytes, std::vector<TMemberSet>& out);

  TComparedFiles FFiles;
  const TCancellationToken& FToken;
  const TContentCompareOptions& FOptions;
  std::int64_t FSize;
  std::size_t FChunk;
  TBufferPool FPool;
  TBufferPool FSamplePool;  // small buffers: a large set's samples need not hold big chunks
};

std::size_t TContentSplitter::ChunkFor(std::size_t count) const {
  const std::size_t share = FOptions.MemoryBudget / std::max<std::size_t>(count, 1);
  std::size_t chunk = std::min(FOptions.ChunkBytes, std::max(share, kMinChunkBytes));
  chunk = std::max<std::size_t>(chunk & ~std::size_t{4095}, 4096);
  // No piece is longer than the file: a buffer of a whole chunk for a file of some tens of
  // kilobytes would be mostly unused.
  if (FSize > 0) chunk = std::min(chunk, TBufferCache::Rounded(static_cast<std::size_t>(FSize)));
  return chunk;
}

std::size_t TContentSplitter::ViewWindow(const TMemberSet& work, std::int64_t offset,
                                         std::size_t length) {
  // Views only for files that stay open: a file closed after its read is checked then, but a
  // view is read when it is touched, later. Their windows share the chunks' budget.
  // Mapping and unmapping cost more than a copy of a small file.
  if (work.Members.size() > FOptions.MaxOpenFiles || FOptions.ViewBytes == 0 ||
      FSize < kMinViewFileBytes)
    return 0;
  TViewArena& arena = ComparisonViews();
  const std::size_t members = std::max<std::size_t>(work.Members.size(), 1);
  // Each view may leave a gap before it (see TViewArena::Place).
  const std::size_t share = arena.Size() / members;
  const std::size_t window =
      std::max(length, std::min({FOptions.ViewBytes, FOptions.MemoryBudget / members,
                                 share > kViewGapBytes ? share - kViewGapBytes : 0}));
  // No view is in use between two pieces: when the views this piece needs anew do not fit,
  // the arena is cleared now, and every member's view is placed again.
  std::size_t needed = 0;
  for (std::size_t index : work.Members) {
    if (!FFiles.Reader(index).Covers(offset, length)) needed += window + kViewGapBytes;
  }
  if (needed > arena.Size() - arena.Used()) arena.Reset();
  return window;
}

bool TContentSplitter::Split(const TMemberSet& work, std::int64_t offset, std::size_t length,
                             bool sum, TBufferPool& pool, std::size_t holdBytes,
                             std::vector<TMemberSet>& out) {
  // Sets only shrink, so a file kept open once stays within the limit from then on.
  FFiles.SetKeepOpen(work.Members.size() <= FOptions.MaxOpenFiles);
  const std::size_t window = &pool == &FPool ? ViewWindow(work, offset, length) : 0;
  return SplitByPiece(FFiles, work, TPiece{offset, length, sum, window}, pool, holdBytes, FToken,
                      out);
}

std::vector<TContentClass> TContentSplitter::Run() {
  std::vector<TContentClass> result;
  if (FSize <= 0) return result;
  TMemberSet all;
  for (std::size_t i = 0; i < FFiles.Count(); ++i) {
    if (FFiles.File(i).Identity.Size == FSize) all.Members.push_back(i);
  }
  if (all.Members.size() < 2) return result;

  const auto size = static_cast<std::uint64_t>(FSize);
  std::vector<TMemberSet> pending;
  const auto sortByFirst = [](const TContentClass& a, const TContentClass& b) {
    return a.Members.front() < b.Members.front();
  };
  if (FOptions.Sample && FOptions.HeadBytes > 0 && size <= FOptions.WholeFileBytes &&
      size > std::max(FOptions.HeadFirstBytes, FOptions.HeadBytes)) {
    if (!SplitHeadFirst(FFiles, all.Members, FToken, FOptions, result)) return {};
    std::sort(result.begin(), result.end(), sortByFirst);
    return result;
  }
  if (FOptions.Sample) {
    const std::size_t headBytes =
        size <= FOptions.WholeFileBytes ? static_cast<std::size_t>(size) : FOptions.HeadBytes;
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(size, headBytes));
    const std::size_t sampleHold = std::min(FOptions.SampleHoldBytes, FOptions.MemoryBudget);
    std::vector<TMemberSet> headed;
    if (!Split(all, 0, head, true, FSamplePool, sampleHold, headed)) return {};
    const std::int64_t tailStart = std::max<std::int64_t>(
        static_cast<std::int64_t>(head), FSize - static_cast<std::int64_t>(FOptions.TailBytes));
    for (const TMemberSet& work : headed) {
      if (tailStart >= FSize) {
        pending.push_back(work);
      } else if (!Split(work, tailStart, static_cast<std::size_t>(FSize - tailStart), false,
                        FSamplePool, sampleHold, pending)) {
        return {};
      }
    }
    FSamplePool.Release();
  } else {
    pending.push_back(std::move(all));
  }

  // Depth first, so only one set's chunks are in memory at a time.
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    TMemberSet work = std::move(pending.back());
    pending.pop_back();
    if (work.Offset >= FSize) {
      FFiles.Finish(work.Members, work.Crc, result);
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(FChunk), FSize - work.Offset));
    std::vector<TMemberSet> parts;
    if (!Split(work, work.Offset, length, true, FPool, FOptions.MemoryBudget, parts)) return {};
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(std::move(*it));
  }
  std::sort(result.begin(), result.end(), sortByFirst);
  return result;
}

}  // namespace

std::vector<TContentClass> SplitByContent(const std::vector<TContentFile>& files,
                                          const TCancellationToken& token,
                                          const TContentCompareOptions& options, TSkipTally* skips,
                                          TFolderCache* folders, std::vector<TFileSums>* sums) {
  if (sums != nullptr) sums->assign(files.size(), TFileSums{});
  if (files.size() < 2) return {};
  TContentSplitter splitter(files, token, options, skips, folders);
  if (sums != nullptr) splitter.CollectSums();
  std::vector<TContentClass> result = splitter.Run();
  if (sums != nullptr) splitter.TakeSums(*sums);
  // The views of this set go together; the file pages they held no longer count as this
  // process's memory.
  ComparisonViews().Reset();
  return result;
}

}  // namespace brindle
