#include "search/ContentCompare.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/FileFacts.h"
#include "platform/SystemError.h"
#include "search/BufferCache.h"
#include "search/BufferPool.h"
#include "search/CrcIndex.h"
#include "search/FileCRC32.h"
#include "search/IndexQueue.h"

namespace brindle {
namespace {

constexpr std::size_t kMinChunkBytes = std::size_t{64} << 10;
// Files from this size on are compared through views (see TContentCompareOptions::ViewBytes).
constexpr std::int64_t kMinViewFileBytes = std::int64_t{1} << 20;
// The most an arena leaves unused before a view (see TViewArena::Place).
constexpr std::size_t kViewGapBytes = std::size_t{2} << 20;
struct TWork {
  std::vector<std::size_t> Members;
  std::int64_t Offset = 0;  // bytes compared so far (and summed into Crc)
  std::uint32_t Crc = 0;
};

// One distinct content of a piece within a set, with the members that have it.
struct TVariant {
  const char* Bytes = nullptr;  // the piece, while held: in Buffer, or a view of Owner's file
  char* Buffer = nullptr;
  std::size_t Owner = 0;
  // The CRC of the work's bytes followed by the piece; set once matching goes by CRC, or once
  // the piece was summed while compared (Summed).
  std::uint32_t Crc = 0;
  bool Summed = false;
  std::vector<std::size_t> Members;
};

// Runs body under RunGuarded: false when a view it touched faulted (its file was shortened
// meanwhile). What body wrote before the fault stays written.
template <class TBody>
bool Guarded(TBody& body) {
  return RunGuarded([](void* data) { (*static_cast<TBody*>(data))(); }, &body);
}

// Comparisons and sums over pieces that may be views; false when a view faulted.
bool GuardedEqual(const char* first, const char* second, std::size_t length, bool& equal) {
  equal = false;
  auto compare = [&] { equal = std::memcmp(first, second, length) == 0; };
  return Guarded(compare);
}

// GuardedEqual that also sums first into crc (from seed) as it goes: block by block, so that
// the sum of a block just compared runs while the next blocks are still on their way from
// memory. crc is whole only when equal.
bool GuardedEqualSumming(const char* first, const char* second, std::size_t length,
                         std::uint32_t seed, bool& equal, std::uint32_t& crc) {
  equal = false;
  crc = seed;
  auto compare = [&] {
    constexpr std::size_t kBlockBytes = std::size_t{16} << 10;
    for (std::size_t offset = 0; offset < length; offset += kBlockBytes) {
      const std::size_t block = std::min(kBlockBytes, length - offset);
      if (std::memcmp(first + offset, second + offset, block) != 0) return;
      crc = UpdateCrc32(crc, first + offset, block);
    }
    equal = true;
  };
  return Guarded(compare);
}

bool GuardedCrc(std::uint32_t seed, const char* bytes, std::size_t length, std::uint32_t& crc) {
  crc = seed;
  auto sum = [&] { crc = UpdateCrc32(crc, bytes, length); };
  return Guarded(sum);
}

// The views of this thread's comparisons, placed side by side and unmapped together (see
// TViewArena): when a set is done, or when a piece needs more room.
TViewArena& ViewArena() {
  thread_local TViewArena arena(std::size_t{32} << 20);
  return arena;
}

// The longest sample read into the sample pool: the whole file when it is read whole in the
// first pass, else the head or the tail.
std::size_t SampleBytes(const TContentCompareOptions& options, std::int64_t size) {
  const auto bytes = static_cast<std::size_t>(std::max<std::int64_t>(size, 0));
  const std::size_t sample = std::max(options.HeadBytes, options.TailBytes);
  return std::max({bytes <= options.WholeFileBytes ? bytes : sample, sample, std::size_t{1}});
}

class TContentSplitter {
 public:
  TContentSplitter(const std::vector<TContentFile>& files, const TCancellationToken& token,
                   const TContentCompareOptions& options, TSkipTally* skips, TFolderCache* folders)
      : FFiles(files),
        FToken(token),
        FOptions(options),
        FSkips(skips),
        FFolders(folders),
        FReaders(files.size()),
        FFailed(files.size(), false),
        FSize(files.empty() ? 0 : files.front().Identity.Size),
        FChunk(ChunkFor(files.size())),
        FPool(FChunk),
        FSamplePool(SampleBytes(options, FSize)) {}

  std::vector<TContentClass> Run();

 private:
  [[nodiscard]] std::size_t ChunkFor(std::size_t count) const;
  // The member's bytes [offset, offset + length): a view when window is not 0, else copied
  // into buffer; nullptr when the member could not be read (and has been dropped).
  [[nodiscard]] const char* ReadMember(std::size_t index, std::int64_t offset, std::size_t length,
                                       char* buffer, std::size_t window);
  // Leaves a file out of every set because it could not be compared, and says why.
  void Drop(std::size_t index, TSkipKind kind, std::string reason);
  // Drop after a failed Open, whose errno is error.
  void DropUnopened(std::size_t index, int error);
  // Drop after a failed read, whose errno is error (0: the file ended early).
  void DropUnread(std::size_t index, int error);
  // Splits work by the bytes [offset, offset + length) of its members and appends the parts
  // of two or more members to out. Holds at most holdBytes of known contents (at least one).
  // False on a cancel.
  bool Split(const TWork& work, std::int64_t offset, std::size_t length, bool sum,
             TBufferPool& pool, std::size_t holdBytes, std::vector<TWork>& out);
  void Finish(const TWork& work, std::vector<TContentClass>& result);
  // Sorts files of a size that is read head first (see HeadFirstBytes) into their sets, which
  // go to result. False on a cancel.
  bool SplitHeadFirst(const std::vector<std::size_t>& members, std::vector<TContentClass>& result);
  // Ends the reading of a member: closes it, and drops it when it changed meanwhile.
  bool DoneReading(std::size_t index);

  const std::vector<TContentFile>& FFiles;
  const TCancellationToken& FToken;
  const TContentCompareOptions& FOptions;
  TSkipTally* FSkips;
  TFolderCache* FFolders;
  std::vector<TFileReader> FReaders;
  std::vector<bool> FFailed;
  std::int64_t FSize;
  std::size_t FChunk;
  bool FKeepOpen = true;  // for the set being split now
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

const char* TContentSplitter::ReadMember(std::size_t index, std::int64_t offset, std::size_t length,
                                         char* buffer, std::size_t window) {
  if (FFailed[index]) return nullptr;
  TFileReader& reader = FReaders[index];
  if (!reader.IsOpen()) {
    // The reader ends each failed Open with the failing call, so errno tells why; a path
    // that opened but is no longer a regular file leaves it at 0.
    errno = 0;
    if (!reader.Open(FFiles[index].Path, FFolders)) {
      DropUnopened(index, errno);
      return nullptr;
    }
    // The file must still be the one whose facts were read: a path that now leads to another
    // file, or a file rewritten since, is not what the search is comparing.
    if (reader.Identity() != FFiles[index].Identity) {
      Drop(index, TSkipKind::skChanged, "changed since the search listed it");
      return nullptr;
    }
  }
  if (window > 0) {
    // A mapping that fails (some filesystems have none) falls back to a copy.
    if (const char* view = reader.View(offset, length, window, &ViewArena())) return view;
  }
  errno = 0;
  if (!reader.ReadAt(offset, buffer, length)) {
    DropUnread(index, errno);
    return nullptr;
  }
  // Every piece read is compared with others, so a file closed now is checked now; a file
  // kept open is checked once when its set is done.
  if (!FKeepOpen && !DoneReading(index)) return nullptr;
  return buffer;
}

void TContentSplitter::Drop(std::size_t index, TSkipKind kind, std::string reason) {
  FFailed[index] = true;
  FReaders[index].Close();
  if (FSkips != nullptr) FSkips->Add(kind, FFiles[index].Path, std::move(reason));
}

void TContentSplitter::DropUnopened(std::size_t index, int error) {
  // Tell a file that went away or was swapped for something else from one we may not read.
  const TFileFacts facts = ReadFileFacts(FFiles[index].Path);
  if (facts.Vanished) {
    Drop(index, TSkipKind::skVanished, "no longer there");
  } else if (!facts.Failed && facts.Kind != TFileKind::fkRegular) {
    Drop(index, TSkipKind::skChanged, "no longer a regular file");
  } else if (error != 0) {
    Drop(index, TSkipKind::skUnreadable, SystemErrorText(error));
  } else {
    Drop(index, TSkipKind::skUnreadable, "cannot be opened");
  }
}

void TContentSplitter::DropUnread(std::size_t index, int error) {
  if (error == 0) {
    Drop(index, TSkipKind::skChanged, "shorter than when the search listed it");
  } else {
    Drop(index, TSkipKind::skUnreadable, SystemErrorText(error));
  }
}

bool TContentSplitter::Split(const TWork& work, std::int64_t offset, std::size_t length, bool sum,
                             TBufferPool& pool, std::size_t holdBytes, std::vector<TWork>& out) {
  // Sets only shrink, so a file kept open once stays within the limit from then on.
  FKeepOpen = work.Members.size() <= FOptions.MaxOpenFiles;
  // Views only for files that stay open: a file closed after its read is checked then, but a
  // view is read when it is touched, later. Their windows share the chunks' budget.
  // Mapping and unmapping cost more than a copy of a small file.
  std::size_t window = 0;
  if (&pool == &FPool && FKeepOpen && FOptions.ViewBytes > 0 && FSize >= kMinViewFileBytes) {
    TViewArena& arena = ViewArena();
    const std::size_t members = std::max<std::size_t>(work.Members.size(), 1);
    // Each view may leave a gap before it (see TViewArena::Place).
    const std::size_t share = arena.Size() / members;
    window = std::max(length, std::min({FOptions.ViewBytes, FOptions.MemoryBudget / members,
                                        share > kViewGapBytes ? share - kViewGapBytes : 0}));
    // No view is in use between two pieces: when the views this piece needs anew do not fit,
    // the arena is cleared now, and every member's view is placed again.
    std::size_t needed = 0;
    for (std::size_t index : work.Members) {
      if (!FReaders[index].Covers(offset, length)) needed += window + kViewGapBytes;
    }
    if (needed > arena.Size() - arena.Used()) arena.Reset();
  }
  const std::size_t maxHeld = std::max<std::size_t>(holdBytes / pool.Size(), 1);
  std::vector<TVariant> variants;
  // Once there are many contents, or some may be let go, each piece is matched by its CRC
  // first; then every variant has one.
  bool hashing = false;
  TCrcIndex byCrc(work.Members.size());
  TIndexQueue held;        // variants holding their bytes, oldest first
  char* buffer = nullptr;  // for the next piece read by copy
  auto release = [&] {
    if (buffer != nullptr) pool.Give(buffer);
    for (TVariant& variant : variants) {
      if (variant.Buffer != nullptr) pool.Give(variant.Buffer);
    }
  };
  // Reads member's piece into slot (taken from the pool when empty) or as a view; the bytes
  // stay valid until the member's next read.
  auto read = [&](std::size_t member, char*& slot) -> const char* {
    if (slot == nullptr) slot = pool.Take();
    return ReadMember(member, offset, length, slot, window);
  };
  // Variant v holds bytes read into slot or viewed from owner's file.
  auto hold = [&](std::size_t v, const char* bytes, char*& slot, std::size_t owner) {
    TVariant& variant = variants[v];
    variant.Bytes = bytes;
    variant.Owner = owner;
    if (bytes == slot) variant.Buffer = std::exchange(slot, nullptr);
    held.push_back(v);
  };
  auto letGo = [&](TVariant& variant) {
    if (variant.Buffer != nullptr) pool.Give(std::exchange(variant.Buffer, nullptr));
    variant.Bytes = nullptr;
  };
  // The bytes of a variant that were let go (or whose file changed under its view), read
  // again from the first member that still reads; false when none does.
  // The piece in hand stays where it is: the reload has a buffer of its own.
  auto reload = [&](std::size_t v) {
    char* spare = nullptr;
    bool found = false;
    for (std::size_t member : variants[v].Members) {
      if (const char* bytes = read(member, spare)) {
        hold(v, bytes, spare, member);
        found = true;
        break;
      }
    }
    if (spare != nullptr) pool.Give(spare);
    return found;
  };
  // A view faulted while these files were compared: the one that was shortened goes.
  auto faulted = [&](std::size_t first, std::size_t second) {
    bool found = false;
    for (std::size_t index : {first, second}) {
      if (!FFailed[index] && !FReaders[index].Unchanged()) {
        Drop(index, TSkipKind::skChanged, "changed while it was compared");
        found = true;
      }
    }
    // Nothing to show for it: neither can be trusted.
    if (!found) {
      for (std::size_t index : {first, second}) {
        if (!FFailed[index]) Drop(index, TSkipKind::skChanged, "changed while it was compared");
      }
    }
  };
  // Sums a variant's bytes, reading them again from another member if its view faults.
  auto sumOf = [&](std::size_t v, std::uint32_t& crc) {
    for (;;) {
      TVariant& variant = variants[v];
      if (variant.Bytes == nullptr && !reload(v)) return false;
      if (GuardedCrc(work.Crc, variant.Bytes, length, crc)) return true;
      faulted(variant.Owner, variant.Owner);
      letGo(variant);
    }
  };
  for (std::size_t index : work.Members) {
    if (FToken.IsSignalled()) {
      release();
      return false;
    }
    const char* bytes = read(index, buffer);
    if (bytes == nullptr) continue;
    if (!hashing && variants.size() >= std::min(kLinearVariants, maxHeld)) {
      hashing = true;
      for (std::size_t v = 0; v < variants.size(); ++v) {
        if (sumOf(v, variants[v].Crc)) byCrc.Add(variants[v].Crc, v);
      }
    }
    std::uint32_t crc = 0;
    if (hashing && !GuardedCrc(work.Crc, bytes, length, crc)) {
      faulted(index, index);
      continue;
    }
    std::size_t match = variants.size();
    // Compares with variant v; false when index itself has gone meanwhile.
    auto compare = [&](std::size_t v) {
      for (;;) {
        TVariant& variant = variants[v];
        if (variant.Bytes == nullptr && !reload(v)) return true;
        bool equal = false;
        // The first file equal to a piece that will be summed sums it on the way.
        const bool summing = sum && !hashing && !variant.Summed;
        std::uint32_t summed = 0;
        if (summing ? GuardedEqualSumming(variant.Bytes, bytes, length, work.Crc, equal, summed)
                    : GuardedEqual(variant.Bytes, bytes, length, equal)) {
          if (equal) match = v;
          if (equal && summing) {
            variant.Crc = summed;
            variant.Summed = true;
          }
          return true;
        }
        faulted(variant.Owner, index);
        if (FFailed[variant.Owner]) letGo(variant);
        if (FFailed[index]) return false;
      }
    };
    bool gone = false;
    if (hashing) {
      byCrc.ForEach(crc, [&](std::size_t v) {
        gone = !compare(v);
        return gone || match < variants.size();
      });
    } else {
      for (std::size_t v = 0; v < variants.size() && match == variants.size() && !gone; ++v)
        gone = !compare(v);
    }
    if (gone) continue;
    if (match < variants.size()) {
      variants[match].Members.push_back(index);
    } else {
      if (hashing) byCrc.Add(crc, variants.size());
      variants.push_back(TVariant{nullptr, nullptr, index, crc, false, {index}});
      hold(variants.size() - 1, bytes, buffer, index);
    }
    // Only contents known by their CRC may be let go: a later piece finds them again by it.
    while (hashing && held.size() > maxHeld) {
      TVariant& oldest = variants[held.front()];
      held.pop_front();
      letGo(oldest);
    }
  }
  for (std::size_t v = 0; v < variants.size(); ++v) {
    TVariant& variant = variants[v];
    // A member that could not be read again for a later piece has left the set.
    std::erase_if(variant.Members, [this](std::size_t index) { return FFailed[index]; });
    std::uint32_t crc = work.Crc;
    if (variant.Members.size() >= 2 && sum && !hashing) {
      if (variant.Summed) {
        crc = variant.Crc;
      } else if (!sumOf(v, crc)) {
        continue;
      }
    }
    if (variant.Members.size() >= 2 && sum && hashing) crc = variant.Crc;
    // sumOf may have dropped members whose view faulted.
    std::erase_if(variant.Members, [this](std::size_t index) { return FFailed[index]; });
    if (variant.Members.size() < 2) {
      // Matches nothing: this file is not read any further.
      for (std::size_t index : variant.Members) FReaders[index].Close();
      continue;
    }
    TWork part;
    part.Offset = sum ? offset + static_cast<std::int64_t>(length) : work.Offset;
    part.Crc = sum ? crc : work.Crc;
    part.Members = std::move(variant.Members);
    out.push_back(std::move(part));
  }
  release();
  return true;
}

void TContentSplitter::Finish(const TWork& work, std::vector<TContentClass>& result) {
  TContentClass found;
  found.Checksum = work.Crc;
  for (std::size_t index : work.Members) {
    TFileReader& reader = FReaders[index];
    // Kept-open files are checked once at the end: a write during the read shows up as a new
    // size or modification time.
    if (reader.IsOpen() && !reader.Unchanged()) {
      Drop(index, TSkipKind::skChanged, "changed while it was compared");
      continue;
    }
    reader.Close();
    if (!FFailed[index]) found.Members.push_back(index);
  }
  // A CRC of 0 stands for "no checksum" in the records, so such a set cannot be reported.
  if (found.Members.size() >= 2 && found.Checksum != 0) result.push_back(std::move(found));
}

bool TContentSplitter::DoneReading(std::size_t index) {
  if (FFailed[index]) return false;
  TFileReader& reader = FReaders[index];
  if (!reader.IsOpen()) return true;
  const bool unchanged = reader.Unchanged();
  reader.Close();
  if (!unchanged) Drop(index, TSkipKind::skChanged, "changed while it was compared");
  return unchanged;
}

bool TContentSplitter::SplitHeadFirst(const std::vector<std::size_t>& members,
                                      std::vector<TContentClass>& result) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const auto size = static_cast<std::size_t>(FSize);
  const std::size_t headLength = FOptions.HeadBytes;
  const std::size_t restLength = size - headLength;
  // A distinct head or a distinct whole content: its bytes while they are held, and the files
  // that have it, chained in input order through nextInHead / nextInWhole.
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
  std::vector<std::size_t> nextInHead(FFiles.size(), kNone);
  std::vector<std::size_t> nextInWhole(FFiles.size(), kNone);
  TBufferPool headPool(headLength);
  TBufferPool wholePool(restLength);
  std::vector<THead> heads;
  std::vector<TWhole> wholes;
  TCrcIndex headsByCrc(members.size());
  // Held bytes, oldest first; half of the hold for each kind.
  TIndexQueue heldHeads;
  TIndexQueue heldWholes;
  const std::size_t maxHeads = std::max<std::size_t>(FOptions.SampleHoldBytes / 2 / headLength, 1);
  const std::size_t maxWholes = std::max<std::size_t>(FOptions.SampleHoldBytes / 2 / restLength, 1);
  // Files kept open after their head, oldest first, for a later file with the same head.
  TIndexQueue waiting;
  const std::size_t maxWaiting = std::max<std::size_t>(FOptions.MaxOpenFiles, 1);
  // Every file stays open between its reads unless closed here on purpose.
  FKeepOpen = true;

  auto letGoOldest = [](auto& all, TIndexQueue& held, TBufferPool& pool, std::size_t most) {
    while (held.size() > most) {
      auto& oldest = all[held.front()];
      held.pop_front();
      if (oldest.Bytes != nullptr) pool.Give(std::exchange(oldest.Bytes, nullptr));
    }
  };
  // Reads a head's bytes again from the first of its files that still reads; false when none.
  auto reloadHead = [&](std::size_t h) {
    for (std::size_t member = heads[h].First; member != kNone; member = nextInHead[member]) {
      char* bytes = headPool.Take();
      if (ReadMember(member, 0, headLength, bytes, 0) != nullptr) {
        heads[h].Bytes = bytes;
        heldHeads.push_back(h);
        waiting.push_back(member);
        return true;
      }
      headPool.Give(bytes);
    }
    return false;
  };
  auto reloadWhole = [&](std::size_t w) {
    for (std::size_t member = wholes[w].First; member != kNone; member = nextInWhole[member]) {
      char* bytes = wholePool.Take();
      // Its head was compared when it was read; what is opened again is checked to be the
      // same file, unchanged.
      if (ReadMember(member, static_cast<std::int64_t>(headLength), restLength, bytes, 0) !=
              nullptr &&
          DoneReading(member)) {
        wholes[w].Bytes = bytes;
        heldWholes.push_back(w);
        return true;
      }
      wholePool.Give(bytes);
    }
    return false;
  };
  // Reads the rest of a file whose head is head h's, and puts it with its whole content. Its
  // head is equal already, so the rests are compared. While the head has few contents, a rest
  // is summed only when it starts a content of its own, or to find whether a content that was
  // let go may be its own; beyond that, by its CRC first, as Split does.
  auto readWhole = [&](std::size_t index, std::size_t h) {
    char* bytes = wholePool.Take();
    if (ReadMember(index, static_cast<std::int64_t>(headLength), restLength, bytes, 0) == nullptr ||
        !DoneReading(index)) {
      wholePool.Give(bytes);
      return;
    }
    bool summed = false;
    std::uint32_t crc = 0;
    auto sum = [&] {
      if (!summed) crc = UpdateCrc32(heads[h].Crc, bytes, restLength);
      summed = true;
      return crc;
    };
    const bool byCrc = heads[h].WholeCount > kLinearVariants;
    for (std::size_t w = heads[h].Wholes; w != kNone; w = wholes[w].Next) {
      if ((byCrc || wholes[w].Bytes == nullptr) && wholes[w].Crc != sum()) continue;
      if (wholes[w].Bytes == nullptr && !reloadWhole(w)) continue;
      if (std::memcmp(wholes[w].Bytes, bytes, restLength) == 0) {
        nextInWhole[wholes[w].Last] = index;
        wholes[w].Last = index;
        wholePool.Give(bytes);
        return;
      }
    }
    wholes.push_back(TWhole{sum(), bytes, index, index, heads[h].Wholes});
    heads[h].Wholes = wholes.size() - 1;
    ++heads[h].WholeCount;
    heldWholes.push_back(wholes.size() - 1);
  };

  char* head = nullptr;  // the next head read
  for (std::size_t index : members) {
    if (FToken.IsSignalled()) {
      for (std::size_t member : members) FReaders[member].Close();
      return false;
    }
    if (head == nullptr) head = headPool.Take();
    if (ReadMember(index, 0, headLength, head, 0) == nullptr) continue;
    const std::uint32_t crc = UpdateCrc32(0, head, headLength);
    std::size_t match = kNone;
    headsByCrc.ForEach(crc, [&](std::size_t h) {
      if (heads[h].Bytes == nullptr && !reloadHead(h)) return false;
      if (std::memcmp(heads[h].Bytes, head, headLength) != 0) return false;
      match = h;
      return true;
    });
    if (match == kNone) {
      headsByCrc.Add(crc, heads.size());
      heads.push_back(THead{crc, std::exchange(head, nullptr), index, index, false, kNone, 0});
      heldHeads.push_back(heads.size() - 1);
      waiting.push_back(index);
    } else {
      nextInHead[heads[match].Last] = index;
      heads[match].Last = index;
      if (!heads[match].FirstRead) {
        heads[match].FirstRead = true;
        readWhole(heads[match].First, match);
      }
      readWhole(index, match);
    }
    // Closed unread: a file opened again later is checked against its identity then.
    while (waiting.size() > maxWaiting) {
      FReaders[waiting.front()].Close();
      waiting.pop_front();
    }
    letGoOldest(heads, heldHeads, headPool, maxHeads);
    letGoOldest(wholes, heldWholes, wholePool, maxWholes);
  }
  if (head != nullptr) headPool.Give(head);
  // Files whose head no other file has were never read further.
  for (std::size_t index : waiting) FReaders[index].Close();
  for (const TWhole& whole : wholes) {
    if (whole.First == whole.Last) continue;
    TWork work;
    for (std::size_t member = whole.First; member != kNone; member = nextInWhole[member])
      work.Members.push_back(member);
    work.Offset = FSize;
    work.Crc = whole.Crc;
    Finish(work, result);
  }
  return true;
}

std::vector<TContentClass> TContentSplitter::Run() {
  std::vector<TContentClass> result;
  if (FSize <= 0) return result;
  TWork all;
  for (std::size_t i = 0; i < FFiles.size(); ++i) {
    if (FFiles[i].Identity.Size == FSize) all.Members.push_back(i);
  }
  if (all.Members.size() < 2) return result;

  const auto size = static_cast<std::uint64_t>(FSize);
  std::vector<TWork> pending;
  const auto sortByFirst = [](const TContentClass& a, const TContentClass& b) {
    return a.Members.front() < b.Members.front();
  };
  if (FOptions.Sample && FOptions.HeadBytes > 0 && size <= FOptions.WholeFileBytes &&
      size > std::max(FOptions.HeadFirstBytes, FOptions.HeadBytes)) {
    if (!SplitHeadFirst(all.Members, result)) return {};
    std::sort(result.begin(), result.end(), sortByFirst);
    return result;
  }
  if (FOptions.Sample) {
    const std::size_t headBytes =
        size <= FOptions.WholeFileBytes ? static_cast<std::size_t>(size) : FOptions.HeadBytes;
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(size, headBytes));
    const std::size_t sampleHold = std::min(FOptions.SampleHoldBytes, FOptions.MemoryBudget);
    std::vector<TWork> headed;
    if (!Split(all, 0, head, true, FSamplePool, sampleHold, headed)) return {};
    const std::int64_t tailStart = std::max<std::int64_t>(
        static_cast<std::int64_t>(head), FSize - static_cast<std::int64_t>(FOptions.TailBytes));
    for (const TWork& work : headed) {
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
    TWork work = std::move(pending.back());
    pending.pop_back();
    if (work.Offset >= FSize) {
      Finish(work, result);
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(FChunk), FSize - work.Offset));
    std::vector<TWork> parts;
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
                                          TFolderCache* folders) {
  if (files.size() < 2) return {};
  TContentSplitter splitter(files, token, options, skips, folders);
  std::vector<TContentClass> result = splitter.Run();
  // The views of this set go together; the file pages they held no longer count as this
  // process's memory.
  ViewArena().Reset();
  return result;
}

}  // namespace brindle
