#pragma once
// TBufferCache: buffers kept on a thread between sets of files. A compare worker compares
// thousands of small sets, and taking fresh buffers of several kilobytes from the allocator for
// each of them cost about a tenth of its time in user space; the ones a set gave back serve the
// next. Buffers are handed out in whole pages, so that files of neighbouring sizes share them,
// and at most kCachedBytes are kept.
//
// One thread: each compare worker uses its own (ForThisThread). Nothing throws but allocation.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace brindle {

class TBufferCache {
 public:
  static constexpr std::size_t kCachedBytes = std::size_t{128} << 10;
  static constexpr std::size_t kUnit = 4096;

  // The size of the buffer Take gives for size: whole units, at least one.
  [[nodiscard]] static std::size_t Rounded(std::size_t size) {
    return (std::max<std::size_t>(size, 1) + kUnit - 1) / kUnit * kUnit;
  }
  // A buffer of Rounded(size) bytes: a kept one of that size when there is one (the one given
  // last), else a new one.
  [[nodiscard]] std::unique_ptr<char[]> Take(std::size_t size);
  // Takes back a buffer that Take gave for size (or for another size of the same Rounded).
  // Buffers given long ago are freed first to make room; one larger than kCachedBytes is freed
  // at once.
  void Give(std::unique_ptr<char[]> buffer, std::size_t size);
  // The bytes of the buffers kept now.
  [[nodiscard]] std::size_t Bytes() const { return FBytes; }

  // The cache of the calling thread.
  [[nodiscard]] static TBufferCache& ForThisThread();

 private:
  std::vector<std::pair<std::size_t, std::unique_ptr<char[]>>> FFree;  // oldest first
  std::size_t FBytes = 0;
};

}  // namespace brindle
