// The least time in which this machine can bring into the processor every byte that a content
// search of a tree must compare: the files that share their size and extension with another
// file and also their first 4 KiB with one of those (the rest is told apart by the head alone).
// Those files are read once, whole, by as many threads as there are cores, through mappings of
// the page cache, and each byte is only added up: no comparison, no checksum. A search cannot
// read these bytes faster than this; its time against this floor shows what is left to gain.
//
//   read_floor TREE [--threads N] [--runs N]
//
// Run it warm (the tree read just before) beside `brindle-cli TREE`. Prints the bytes that must
// be read, the best time of --runs (default 5) and the rate.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/FileReader.h"

namespace {

constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kWindowBytes = std::size_t{4} << 20;

struct TFile {
  std::string Path;
  std::size_t Size;
};

std::string LowerExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::string Head(const std::string& path) {
  std::string head(kHeadBytes, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  ::close(fd);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return head;
}

// The files whose whole content a search must compare.
std::vector<TFile> FilesToRead(const std::string& tree) {
  std::map<std::pair<std::size_t, std::string>, std::vector<std::string>> bySize;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
    std::error_code error;
    if (entry.is_symlink(error) || !entry.is_regular_file(error)) continue;
    const std::size_t size = entry.file_size();
    if (size == 0) continue;
    bySize[{size, LowerExtension(entry.path())}].push_back(entry.path().string());
  }
  std::vector<TFile> files;
  for (const auto& [key, paths] : bySize) {
    if (paths.size() < 2) continue;
    std::map<std::string, std::vector<const std::string*>> byHead;
    for (const std::string& path : paths) byHead[Head(path)].push_back(&path);
    for (const auto& [head, same] : byHead) {
      if (same.size() < 2) continue;
      for (const std::string* path : same) files.push_back({*path, key.first});
    }
  }
  return files;
}

std::uint64_t AddUp(const std::uint64_t* words, std::size_t count) {
  std::uint64_t a = 0, b = 0, c = 0, d = 0;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    a += words[i];
    b += words[i + 1];
    c += words[i + 2];
    d += words[i + 3];
  }
  for (; i < count; ++i) a += words[i];
  return a + b + c + d;
}

// Reads every file of files whole, next files taken from next; the sum keeps the reads. Views
// are placed and unmapped the way the search places them (brindle::TViewArena).
std::uint64_t ReadShare(const std::vector<TFile>& files, std::atomic<std::size_t>& next) {
  brindle::TViewArena arena(std::size_t{32} << 20);
  std::uint64_t sum = 0;
  for (std::size_t index = next++; index < files.size(); index = next++) {
    const TFile& file = files[index];
    const int fd = ::open(file.Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    for (std::size_t offset = 0; offset < file.Size; offset += kWindowBytes) {
      const std::size_t length = std::min(kWindowBytes, file.Size - offset);
      char* view = arena.Place(fd, static_cast<std::int64_t>(offset), length);
      if (view == nullptr) {
        arena.Reset();
        view = arena.Place(fd, static_cast<std::int64_t>(offset), length);
      }
      if (view == nullptr) break;
      sum += AddUp(reinterpret_cast<const std::uint64_t*>(view), length / 8);
    }
    ::close(fd);
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: read_floor TREE [--threads N] [--runs N]\n");
    return 2;
  }
  const std::string tree = argv[1];
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  int runs = 5;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--threads") == 0)
      threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  const std::vector<TFile> files = FilesToRead(tree);
  std::size_t bytes = 0;
  for (const TFile& file : files) bytes += file.Size;
  double best = 1e9;
  std::uint64_t total = 0;
  for (int run = 0; run < runs; ++run) {
    std::atomic<std::size_t> next{0};
    std::vector<std::uint64_t> sums(threads);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
      pool.emplace_back([&, t] { sums[t] = ReadShare(files, next); });
    for (std::thread& thread : pool) thread.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    best = std::min(best, seconds);
    for (std::uint64_t sum : sums) total += sum;
  }
  std::printf(
      "%zu files, %.3f GB must be read whole; best of %d with %u threads: %.3f s, %.1f GB/s"
      " (check %llu)\n",
      files.size(), static_cast<double>(bytes) / 1e9, runs, threads, best,
      static_cast<double>(bytes) / best / 1e9, static_cast<unsigned long long>(total % 1000));
  return 0;
}
