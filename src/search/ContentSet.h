#pragma once
// One step of the content comparison: a set of files equal so far is split by one piece of
// their content (the same bytes [offset, offset + length) of each). Each member's piece is
// compared byte for byte with the distinct contents seen so far (matched by CRC first once there
// are many) and joins the one it equals, or becomes a new one.
//
// A content holds its bytes (a buffer of the pool, or a view of its first member's file) while
// it may be matched; once matching goes by CRC the oldest are let go beyond the hold, and read
// again from a member when a later piece has their CRC. A view that faults because its file was
// shortened leaves that file out, never the thread.
//
// Runs on the compare worker that owns files; every buffer goes back to the pool at the end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Task.h"
#include "search/BufferPool.h"
#include "search/ComparedFiles.h"

namespace brindle {

// Files equal in their first Offset bytes, whose CRC-32 is Crc.
struct TMemberSet {
  std::vector<std::size_t> Members;  // indices into the compared files, ascending
  std::int64_t Offset = 0;
  std::uint32_t Crc = 0;
};

struct TPiece {
  std::int64_t Offset = 0;
  std::size_t Length = 0;
  // Whether the sets that come out of it include the piece in their Offset and Crc (else they
  // keep the input's: a sample taken out of order).
  bool Sum = true;
  // Each member's piece is viewed in a mapping of this many bytes when not 0, else read into
  // a buffer.
  std::size_t Window = 0;
};

// Splits input by the piece of each member: appends to out, in the order of their first member,
// the sets of two or more members whose pieces are equal, with the piece added to their Offset
// and Crc when piece.Sum. Members that match no other are closed, as they are not read any
// further; members that cannot be read, or change under their view, are left out. Holds at most
// holdBytes of contents (at least one) in buffers of pool, whose Size() must be piece.Length at
// least. False on a cancel.
bool SplitByPiece(TComparedFiles& files, const TMemberSet& input, const TPiece& piece,
                  TBufferPool& pool, std::size_t holdBytes, const TCancellationToken& token,
                  std::vector<TMemberSet>& out);

}  // namespace brindle
