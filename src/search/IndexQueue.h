#pragma once
// TIndexQueue: indices, first in first out. The content comparison keeps its held contents and
// its waiting files in them, oldest first. Unlike std::deque it allocates nothing until the
// first index is added, and a comparison makes a few of them for every set of files, most of
// them small. One thread; nothing throws but the allocation in push_back.

#include <cstddef>
#include <vector>

namespace brindle {

class TIndexQueue {
 public:
  void push_back(std::size_t index) { FItems.push_back(index); }
  // Removes the oldest; the queue must not be empty. Once the last one goes, the room is
  // reused from the start.
  void pop_front() {
    if (++FFront == FItems.size()) {
      FItems.clear();
      FFront = 0;
    }
  }
  [[nodiscard]] std::size_t front() const { return FItems[FFront]; }
  [[nodiscard]] std::size_t size() const { return FItems.size() - FFront; }
  // The indices still queued, oldest first.
  [[nodiscard]] auto begin() const { return FItems.begin() + static_cast<std::ptrdiff_t>(FFront); }
  [[nodiscard]] auto end() const { return FItems.end(); }

 private:
  std::vector<std::size_t> FItems;
  std::size_t FFront = 0;
};

}  // namespace brindle
