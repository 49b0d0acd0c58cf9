/*
 * Takes buffers from the thread's cache on demand; FAll owns them until Release returns them all.
 */
#include "search/BufferPool.h"

#include <utility>

namespace brindle {

char* TBufferPool::TakeFromCache() {
  FAll.push_back(FCache.Take(FSize));
  return FAll.back().get();
}

void TBufferPool::Release() {
  FFree.clear();
  for (std::unique_ptr<char[]>& buffer : FAll) FCache.Give(std::move(buffer), FSize);
  FAll.clear();
}

}  // namespace brindle
