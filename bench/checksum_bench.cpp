// CRC-32 speed of the candidate libraries on a buffer in memory, and the content comparison
// on files in the page cache: "full CRC of every file, then group by CRC" against the
// lockstep comparison with and without head/tail samples.
//
// ISA-L and zlib are loaded at run time, so the program needs neither to build.
// BRINDLE_BENCH_FILES sets the number of 1 MiB files (default 2000).

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libdeflate.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "search/ContentCompare.h"
#include "search/FileCRC32.h"

namespace {

using namespace brindle;

// 16 << 20 is 16 × 1,048,576 = 16,777,216 bytes, so each CRC iteration hashes 16 MiB and the bytes
// processed are iterations times this.
constexpr std::size_t kBufferBytes = std::size_t{16} << 20;

const std::vector<unsigned char>& Buffer() {
  // Built on the first call from a Mersenne Twister seeded with 1, so every library hashes the
  // same bytes on every run; each byte keeps the low 8 bits of one draw.
  static const std::vector<unsigned char> buffer = [] {
    std::vector<unsigned char> bytes(kBufferBytes);
    std::mt19937 random(1);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
    return bytes;
  }();
  return buffer;
}

template <typename TFunction>
TFunction Load(const char* library, const char* symbol) {
  void* handle = ::dlopen(library, RTLD_NOW);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<TFunction>(::dlsym(handle, symbol));
}

void ReportCrc(benchmark::State& state, std::uint32_t crc) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBufferBytes));
  // Checks the last CRC against libdeflate's CRC of the same buffer with seed 0, so a library that
  // computes a different checksum reports 0 instead of just a speed.
  state.counters["crc_ok"] = crc == libdeflate_crc32(0, Buffer().data(), kBufferBytes) ? 1 : 0;
}

void BM_Crc32Libdeflate(benchmark::State& state) {
  const auto& buffer = Buffer();
  std::uint32_t crc = 0;
  for (auto _ : state) {
    crc = libdeflate_crc32(0, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(crc);
  }
  ReportCrc(state, crc);
}
BENCHMARK(BM_Crc32Libdeflate);

void BM_Crc32Isal(benchmark::State& state) {
  using TCrc = std::uint32_t (*)(std::uint32_t, const unsigned char*, std::uint64_t);
  // Static, so the library is looked up once per process and not on each repetition; a missing
  // library skips this benchmark and leaves the others running.
  static const TCrc crc32 = Load<TCrc>("libisal.so.2", "crc32_gzip_refl");
  if (crc32 == nullptr) {
    state.SkipWithError("libisal.so.2 not found");
    return;
  }
  const auto& buffer = Buffer();
  std::uint32_t crc = 0;
  for (auto _ : state) {
    crc = crc32(0, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(crc);
  }
  ReportCrc(state, crc);
}
BENCHMARK(BM_Crc32Isal);

void BM_Crc32Zlib(benchmark::State& state) {
  using TCrc = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);
  // zlib takes the length as unsigned int; 16 MiB fits, so the cast of the size below loses
  // nothing.
  static const TCrc crc32 = Load<TCrc>("libz.so.1", "crc32");
  if (crc32 == nullptr) {
    state.SkipWithError("libz.so.1 not found");
    return;
  }
  const auto& buffer = Buffer();
  std::uint32_t crc = 0;
  for (auto _ : state) {
    crc = static_cast<std::uint32_t>(
        crc32(0, buffer.data(), static_cast<unsigned int>(buffer.size())));
    benchmark::DoNotOptimize(crc);
  }
  ReportCrc(state, crc);
}
BENCHMARK(BM_Crc32Zlib);

// Files of one size (1 MiB) in a temporary folder, kept for the whole run.
enum TLayout : int {
  kFirstByteDiffers = 0,  // every file unique by its first byte
  kLastByteDiffers = 1,   // every file unique by its last byte
  kDuplicatePairs = 2,    // every file has exactly one copy
};
// Indexed by the layout value for both the file names and the benchmark labels, so its order must
// match the enum.
const char* const kLayoutNames[] = {"first_byte_differs", "last_byte_differs", "duplicate_pairs"};

struct TFileSet {
  std::vector<TContentFile> Files;
  std::int64_t Bytes = 0;
};

std::size_t FileCount() {
  // An unset, unparsable or too small value falls back to 2000: "1" gives 2000, "500" gives 500.
  const char* text = std::getenv("BRINDLE_BENCH_FILES");
  const long count = text != nullptr ? std::strtol(text, nullptr, 10) : 2000;
  return static_cast<std::size_t>(count > 1 ? count : 2000);
}

const std::string& BenchRoot() {
  static const std::string root = [] {
    const auto base = std::filesystem::temp_directory_path() / "brindle-checksum-bench";
    std::filesystem::create_directories(base);
    // atexit takes a plain function, so the lambda captures nothing and rebuilds the path instead
    // of using base.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / "brindle-checksum-bench",
                                  ignored);
    });
    return base.string();
  }();
  return root;
}

const TFileSet& Files(TLayout layout) {
  // Files of a layout are written on the first request and cached, so later benchmarks on that
  // layout reuse them.
  static std::unordered_map<int, TFileSet> sets;
  auto found = sets.find(layout);
  if (found != sets.end()) return found->second;
  TFileSet& set = sets[layout];
  const std::size_t count = FileCount();
  const std::size_t size = std::size_t{1} << 20;
  std::string content(size, '\0');
  // Every file starts from one random 1 MiB block for the layout and gets its id stamped
  // little-endian in four bytes at offset 0 or size - 4; in duplicate pairs id is i / 2, so files
  // 4 and 5 both carry 2 and are identical.
  std::mt19937 random(static_cast<unsigned>(layout) + 5);
  for (char& c : content) c = static_cast<char>(random());
  for (std::size_t i = 0; i < count; ++i) {
    std::string bytes = content;
    const std::size_t id = layout == kDuplicatePairs ? i / 2 : i;
    const std::size_t at = layout == kLastByteDiffers ? size - 4 : 0;
    for (int b = 0; b < 4; ++b)
      bytes[at + static_cast<std::size_t>(b)] = static_cast<char>(id >> (8 * b));
    const std::string path = BenchRoot() + "/" + kLayoutNames[layout] + "-" + std::to_string(i);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    TFileReader reader;
    // A file that cannot be opened aborts the run rather than timing an incomplete set.
    if (!reader.Open(path)) std::abort();
    set.Files.push_back(TContentFile{path, reader.Identity()});
    set.Bytes += static_cast<std::int64_t>(size);
  }
  return set;
}

// Counts CRC values shared by at least two files; files whose CRC fails or comes out 0 are left
// out. For 2000 duplicate-pair files that is 1000 groups unless two different files share a CRC.
std::size_t FullCrcGroups(const std::vector<TContentFile>& files) {
  std::unordered_map<std::uint32_t, std::size_t> count;
  for (const auto& file : files) {
    std::uint32_t crc = 0;
    if (FileCRC32(file.Path, 2, crc) != kCrcSuccess || crc == 0) continue;
    ++count[crc];
  }
  std::size_t groups = 0;
  for (const auto& entry : count) groups += entry.second >= 2 ? 1 : 0;
  return groups;
}

void BM_ContentFullCrc(benchmark::State& state) {
  const TFileSet& set = Files(static_cast<TLayout>(state.range(0)));
  std::size_t groups = 0;
  for (auto _ : state) groups = FullCrcGroups(set.Files);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * set.Bytes);
  // The groups counter lets the full-CRC result be compared with the lockstep one for the same
  // layout.
  state.counters["groups"] = static_cast<double>(groups);
  state.SetLabel(kLayoutNames[state.range(0)]);
}

// views: chunks compared in place in the page cache (the default) or copied out first.
void RunLockstep(benchmark::State& state, bool sample, bool views = true) {
  const TFileSet& set = Files(static_cast<TLayout>(state.range(0)));
  TContentCompareOptions options;
  options.Sample = sample;
  if (!views) options.ViewBytes = 0;
  // The token is never cancelled, so every split runs to its end.
  TCancellationToken token;
  std::size_t groups = 0;
  for (auto _ : state) groups = SplitByContent(set.Files, token, options).size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * set.Bytes);
  state.counters["groups"] = static_cast<double>(groups);
  state.SetLabel(kLayoutNames[state.range(0)]);
}
void BM_ContentLockstep(benchmark::State& state) {
  RunLockstep(state, true);
}
void BM_ContentLockstepNoSamples(benchmark::State& state) {
  RunLockstep(state, false);
}
void BM_ContentLockstepByCopy(benchmark::State& state) {
  RunLockstep(state, true, false);
}

// DenseRange(0, 2) runs each benchmark once per layout; real time is measured because reading
// files can wait without using CPU.
BENCHMARK(BM_ContentFullCrc)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContentLockstep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContentLockstepNoSamples)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ContentLockstepByCopy)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
