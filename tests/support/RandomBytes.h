#pragma once
// Reproducible random file contents for tests.

#include <cstddef>
#include <random>
#include <string>

namespace brindle::test {

// size bytes from a generator seeded with seed: the same seed always gives the same bytes.
inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

}  // namespace brindle::test
