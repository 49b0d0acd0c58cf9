#include "search/ContentSet.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "search/CrcIndex.h"
#include "search/FileCRC32.h"
#include "search/IndexQueue.h"

namespace brindle {
namespace {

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

// The distinct contents of one piece of a set of files, and the members that have each.
class TContentSet {
 public:
  // input: the members (of files) the piece is taken of. Holds at most holdBytes of contents
  // (at least one) with buffers of pool, whose Size() must be piece.Length at least.
  TContentSet(TComparedFiles& files, const TMemberSet& input, const TPiece& piece,
              TBufferPool& pool, std::size_t holdBytes);
  ~TContentSet();
  TContentSet(const TContentSet&) = delete;
  TContentSet& operator=(const TContentSet&) = delete;

  // Reads the member's piece and puts the member with its content. A member that cannot be
  // read, or that changes under its view, is left out.
  void Add(std::size_t index);
  // Appends the contents of two or more members (that were not left out meanwhile) to out,
  // in the order they were first seen, and closes the files of the others. The last call.
  void TakeParts(std::vector<TMemberSet>& out);

 private:
  // One distinct content of the piece, with the members that have it.
  struct TVariant {
    const char* Bytes = nullptr;  // the piece, while held: in Buffer, or a view of Owner's file
    char* Buffer = nullptr;
    std::size_t Owner = 0;
    // The CRC of the input's bytes followed by the piece; set once matching goes by CRC, or
    // once the piece was summed while compared (Summed).
    std::uint32_t Crc = 0;
    bool Summed = false;
    std::vector<std::size_t> Members;
  };
  enum class TMatch : std::uint8_t { mtDiffers, mtEqual, mtGone };

  // Reads the member's piece into slot (taken from the pool when empty) or as a view; the
  // bytes stay valid until the member's next read.
  const char* Read(std::size_t member, char*& slot);
  // Variant v holds bytes read into slot or viewed from owner's file.
  void Hold(std::size_t v, const char* bytes, char*& slot, std::size_t owner);
  void LetGo(TVariant& variant);
  // Lets the oldest held contents go beyond the hold. Only contents known by their CRC may be
  // let go: a later piece finds them again by it.
  void LetGoBeyondHold();
  // The bytes of a variant that were let go (or whose file changed under its view), read
  // again from the first member that still reads; false when none does.
  bool Reload(std::size_t v);
  // A view faulted while these files were compared: the one that was shortened is left out.
  void DropFaulted(std::size_t first, std::size_t second);
  // Sums a variant's bytes after the input's, reading them again from another member if its
  // view faults. False when no member reads.
  bool SumOf(std::size_t v, std::uint32_t& crc);
  // From now on every piece is matched by its CRC first: sums the contents known so far.
  void StartHashing();
  // Compares the member's bytes with variant v's.
  TMatch CompareWith(std::size_t v, std::size_t index, const char* bytes);
  // Sets match to the variant the member's bytes (whose CRC is crc while hashing) equal, or
  // to FVariants.size() for none. False when the member has been left out meanwhile.
  [[nodiscard]] bool FindMatch(std::size_t index, const char* bytes, std::uint32_t crc,
                               std::size_t& match);

  TComparedFiles& FFiles;
  const TMemberSet& FInput;
  const TPiece FPiece;
  TBufferPool& FPool;
  const std::size_t FMaxHeld;
  std::vector<TVariant> FVariants;
  // Once there are many contents, or some may be let go, each piece is matched by its CRC
  // first; then every variant has one.
  bool FHashing = false;
  TCrcIndex FByCrc;
  TIndexQueue FHeld;        // variants holding their bytes, oldest first
  char* FBuffer = nullptr;  // for the next piece read by copy
};

TContentSet::TContentSet(TComparedFiles& files, const TMemberSet& input, const TPiece& piece,
                         TBufferPool& pool, std::size_t holdBytes)
    : FFiles(files),
      FInput(input),
      FPiece(piece),
      FPool(pool),
      FMaxHeld(std::max<std::size_t>(holdBytes / pool.Size(), 1)),
      FByCrc(input.Members.size()) {}

TContentSet::~TContentSet() {
  if (FBuffer != nullptr) FPool.Give(FBuffer);
  for (TVariant& variant : FVariants) {
    if (variant.Buffer != nullptr) FPool.Give(variant.Buffer);
  }
}

void TContentSet::Add(std::size_t index) {
  const char* bytes = Read(index, FBuffer);
  if (bytes == nullptr) return;
  if (!FHashing && FVariants.size() >= std::min(kLinearVariants, FMaxHeld)) StartHashing();
  std::uint32_t crc = 0;
  if (FHashing && !GuardedCrc(FInput.Crc, bytes, FPiece.Length, crc)) {
    DropFaulted(index, index);
    return;
  }
  std::size_t match = FVariants.size();
  if (!FindMatch(index, bytes, crc, match)) return;
  if (match < FVariants.size()) {
    FVariants[match].Members.push_back(index);
  } else {
    if (FHashing) FByCrc.Add(crc, FVariants.size());
    FVariants.push_back(TVariant{nullptr, nullptr, index, crc, false, {index}});
    Hold(FVariants.size() - 1, bytes, FBuffer, index);
  }
  LetGoBeyondHold();
}

bool TContentSet::FindMatch(std::size_t index, const char* bytes, std::uint32_t crc,
                            std::size_t& match) {
  TMatch outcome = TMatch::mtDiffers;
  if (FHashing) {
    FByCrc.ForEach(crc, [&](std::size_t v) {
      outcome = CompareWith(v, index, bytes);
      if (outcome == TMatch::mtEqual) match = v;
      return outcome != TMatch::mtDiffers;
    });
  } else {
    for (std::size_t v = 0; v < FVariants.size() && outcome == TMatch::mtDiffers; ++v) {
      outcome = CompareWith(v, index, bytes);
      if (outcome == TMatch::mtEqual) match = v;
    }
  }
  return outcome != TMatch::mtGone;
}

TContentSet::TMatch TContentSet::CompareWith(std::size_t v, std::size_t index, const char* bytes) {
  for (;;) {
    TVariant& variant = FVariants[v];
    // A content no member reads any more matches nothing.
    if (variant.Bytes == nullptr && !Reload(v)) return TMatch::mtDiffers;
    bool equal = false;
    // The first file equal to a piece that will be summed sums it on the way.
    const bool summing = FPiece.Sum && !FHashing && !variant.Summed;
    std::uint32_t summed = 0;
    if (summing
            ? GuardedEqualSumming(variant.Bytes, bytes, FPiece.Length, FInput.Crc, equal, summed)
            : GuardedEqual(variant.Bytes, bytes, FPiece.Length, equal)) {
      if (equal && summing) {
        variant.Crc = summed;
        variant.Summed = true;
      }
      return equal ? TMatch::mtEqual : TMatch::mtDiffers;
    }
    DropFaulted(variant.Owner, index);
    if (FFiles.Failed(variant.Owner)) LetGo(variant);
    if (FFiles.Failed(index)) return TMatch::mtGone;
  }
}

void TContentSet::StartHashing() {
  FHashing = true;
  for (std::size_t v = 0; v < FVariants.size(); ++v) {
    if (SumOf(v, FVariants[v].Crc)) FByCrc.Add(FVariants[v].Crc, v);
  }
}

const char* TContentSet::Read(std::size_t member, char*& slot) {
  if (slot == nullptr) slot = FPool.Take();
  return FFiles.Read(member, FPiece.Offset, FPiece.Length, slot, FPiece.Window);
}

void TContentSet::Hold(std::size_t v, const char* bytes, char*& slot, std::size_t owner) {
  TVariant& variant = FVariants[v];
  variant.Bytes = bytes;
  variant.Owner = owner;
  if (bytes == slot) variant.Buffer = std::exchange(slot, nullptr);
  FHeld.push_back(v);
}

void TContentSet::LetGo(TVariant& variant) {
  if (variant.Buffer != nullptr) FPool.Give(std::exchange(variant.Buffer, nullptr));
  variant.Bytes = nullptr;
}

void TContentSet::LetGoBeyondHold() {
  while (FHashing && FHeld.size() > FMaxHeld) {
    TVariant& oldest = FVariants[FHeld.front()];
    FHeld.pop_front();
    LetGo(oldest);
  }
}

bool TContentSet::Reload(std::size_t v) {
  // The piece in hand stays where it is: the reload has a buffer of its own.
  char* spare = nullptr;
  bool found = false;
  for (std::size_t member : FVariants[v].Members) {
    if (const char* bytes = Read(member, spare)) {
      Hold(v, bytes, spare, member);
      found = true;
      break;
    }
  }
  if (spare != nullptr) FPool.Give(spare);
  return found;
}

void TContentSet::DropFaulted(std::size_t first, std::size_t second) {
  bool found = false;
  for (std::size_t index : {first, second}) {
    if (!FFiles.Failed(index) && !FFiles.Reader(index).Unchanged()) {
      FFiles.Drop(index, TSkipKind::skChanged, "changed while it was compared");
      found = true;
    }
  }
  // Nothing to show for it: neither can be trusted.
  if (!found) {
    for (std::size_t index : {first, second}) {
      if (!FFiles.Failed(index))
        FFiles.Drop(index, TSkipKind::skChanged, "changed while it was compared");
    }
  }
}

bool TContentSet::SumOf(std::size_t v, std::uint32_t& crc) {
  for (;;) {
    TVariant& variant = FVariants[v];
    if (variant.Bytes == nullptr && !Reload(v)) return false;
    if (GuardedCrc(FInput.Crc, variant.Bytes, FPiece.Length, crc)) return true;
    DropFaulted(variant.Owner, variant.Owner);
    LetGo(variant);
  }
}

void TContentSet::TakeParts(std::vector<TMemberSet>& out) {
  const auto failed = [this](std::size_t index) { return FFiles.Failed(index); };
  for (std::size_t v = 0; v < FVariants.size(); ++v) {
    TVariant& variant = FVariants[v];
    // A member that could not be read again for a later piece has left the set.
    std::erase_if(variant.Members, failed);
    std::uint32_t crc = FInput.Crc;
    if (variant.Members.size() >= 2 && FPiece.Sum) {
      if (FHashing || variant.Summed) {
        crc = variant.Crc;
      } else {
        if (!SumOf(v, crc)) continue;
        // It may have dropped members whose view faulted.
        std::erase_if(variant.Members, failed);
      }
    }
    if (variant.Members.size() < 2) {
      // Matches nothing: this file is not read any further.
      for (std::size_t index : variant.Members) FFiles.Reader(index).Close();
      continue;
    }
    TMemberSet part;
    part.Offset =
        FPiece.Sum ? FPiece.Offset + static_cast<std::int64_t>(FPiece.Length) : FInput.Offset;
    part.Crc = FPiece.Sum ? crc : FInput.Crc;
    part.Members = std::move(variant.Members);
    out.push_back(std::move(part));
  }
}

}  // namespace

bool SplitByPiece(TComparedFiles& files, const TMemberSet& input, const TPiece& piece,
                  TBufferPool& pool, std::size_t holdBytes, const TCancellationToken& token,
                  std::vector<TMemberSet>& out) {
  TContentSet contents(files, input, piece, pool, holdBytes);
  for (std::size_t index : input.Members) {
    if (token.IsSignalled()) return false;
    contents.Add(index);
  }
  contents.TakeParts(out);
  return true;
}

}  // namespace brindle
