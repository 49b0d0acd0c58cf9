/*
 * Keeps freed buffers on each thread, rounded to whole pages. Take reuses a kept buffer of the
 * same rounded size before allocating; Give keeps returned ones up to kCachedBytes, dropping the
 * oldest first.
 */
#include "search/BufferCache.h"

namespace brindle {

std::unique_ptr<char[]> TBufferCache::Take(std::size_t size) {
  const std::size_t rounded = Rounded(size);
  // Searched from the newest, so the buffer given last is reused first.
  for (std::size_t i = FFree.size(); i-- > 0;) {
    if (FFree[i].first != rounded) continue;
    std::unique_ptr<char[]> buffer = std::move(FFree[i].second);
    FFree.erase(FFree.begin() + static_cast<std::ptrdiff_t>(i));
    FBytes -= rounded;
    return buffer;
  }
  return std::unique_ptr<char[]>(new char[rounded]);
}

void TBufferCache::Give(std::unique_ptr<char[]> buffer, std::size_t size) {
  const std::size_t rounded = Rounded(size);
  // Keeping it would evict everything.
  if (rounded > kCachedBytes) return;
  // The oldest go first: sizes that came up long ago are the least likely to again.
  while (!FFree.empty() && FBytes + rounded > kCachedBytes) {
    FBytes -= FFree.front().first;
    FFree.erase(FFree.begin());
  }
  FFree.emplace_back(rounded, std::move(buffer));
  FBytes += rounded;
}

TBufferCache& TBufferCache::ForThisThread() {
  thread_local TBufferCache cache;
  return cache;
}

}  // namespace brindle
