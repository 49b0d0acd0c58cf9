#pragma once
// TBufferPool: buffers of one size for the pieces of one set of files, taken and given back
// many times while the set is compared, and handed to the thread's TBufferCache together when
// the set is done. Buffers taken from a pool stay valid until its Release or its end.
//
// One thread: the one whose cache the pool draws on. Nothing throws but allocation.

#include <cstddef>
#include <memory>
#include <vector>

#include "search/BufferCache.h"

namespace brindle {

class TBufferPool {
 public:
  explicit TBufferPool(std::size_t size, TBufferCache& cache = TBufferCache::ForThisThread())
      : FSize(size), FCache(cache) {}
  ~TBufferPool() { Release(); }
  TBufferPool(const TBufferPool&) = delete;
  TBufferPool& operator=(const TBufferPool&) = delete;

  // The bytes each buffer holds for its user (it may have room for more).
  [[nodiscard]] std::size_t Size() const { return FSize; }
  // A buffer of Size() bytes: the one given back last, else one from the cache.
  [[nodiscard]] char* Take() {
    if (FFree.empty()) return TakeFromCache();
    char* buffer = FFree.back();
    FFree.pop_back();
    return buffer;
  }
  // Gives back a buffer that Take gave, for the next Take.
  void Give(char* buffer) { FFree.push_back(buffer); }
  // Gives every buffer to the cache; none may be in use. The pool can be used again after.
  void Release();

 private:
  char* TakeFromCache();

  std::size_t FSize;
  TBufferCache& FCache;
  std::vector<std::unique_ptr<char[]>> FAll;
  std::vector<char*> FFree;
};

}  // namespace brindle
