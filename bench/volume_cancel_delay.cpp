// How long the volume index takes to stop after its search is cancelled: the index of a tree
// (walk device) and of an NTFS image (NTFS device, read through its own table) is started on a
// thread, the search's token is signalled at a random moment while it runs, and the time from
// the signal to the index's return is measured. Indexing is what the search task does for a
// root: Search, then one lookup per extension while the token is clear.
//
//   volume_cancel_delay [--files N] [--runs N] [--dir DIR] [--seed N]
//
// Defaults: 100,000 files per tree (empty files in folders of 500, two levels deep), 20 runs
// of each device, DIR /tmp. The NTFS part needs root, /dev/fuse, mkntfs and ntfs-3g (the image
// is filled through an ntfs-3g mount, which takes a minute or two); elsewhere it is left out
// with the reason. Runs warm (the tree or image was read just before) and, for the NTFS image,
// cold too (the image's pages dropped from the page cache before each run).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EmptyFileTree.h"
#include "support/VolumeNtfsImage.h"
#include "volume/NTFSFileSearchManager.h"

namespace {

using namespace brindle;
using TClock = std::chrono::steady_clock;

struct TSettings {
  std::size_t Files = 100000;
  int Runs = 20;
  std::string Dir = "/tmp";
  std::uint64_t Seed = std::random_device()();
};

// What the search task does with one root; returns the number of paths listed.
std::size_t IndexRoot(const std::string& root, const TCancellationToken* token) {
  TNTFSFileSearchManager index;
  TSkipTally tally;
  if (!index.Search(root, TScanContext{token, &tally})) return 0;
  std::size_t listed = 0;
  for (const char* extension : bench::kTreeExtensions) {
    if (token != nullptr && token->IsSignalled()) break;
    listed += index.GetFilterFiles(extension).size();
  }
  return listed;
}

void DropCache(const std::string& image) {
  const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

double Milliseconds(TClock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// One cancelled index: signals the token after delay and returns the milliseconds from the
// signal to the index's return, or -1 when the index ended before the signal.
double CancelOnce(const std::string& root, TClock::duration delay) {
  TCancellationToken token;
  std::atomic<TClock::rep> ended{0};
  std::thread worker([&] {
    try {
      static_cast<void>(IndexRoot(root, &token));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "index failed: %s\n", error.what());
    }
    ended.store(TClock::now().time_since_epoch().count(), std::memory_order_release);
  });
  std::this_thread::sleep_for(delay);
  const TClock::time_point signalled = TClock::now();
  token.Signal();
  worker.join();
  const TClock::time_point end{TClock::duration(ended.load(std::memory_order_acquire))};
  return end < signalled ? -1.0 : Milliseconds(end - signalled);
}

void Measure(const char* label, const std::string& root, const TSettings& settings,
             std::mt19937_64& random, const std::function<void()>& beforeEach) {
  // The full time of an index (the median of three), to draw the moments of the cancels from.
  std::vector<TClock::duration> fulls;
  std::size_t listed = 0;
  for (int i = 0; i < 3; ++i) {
    if (beforeEach) beforeEach();
    const TClock::time_point start = TClock::now();
    listed = IndexRoot(root, nullptr);
    fulls.push_back(TClock::now() - start);
  }
  std::sort(fulls.begin(), fulls.end());
  const TClock::duration full = fulls[1];
  // A cancel drawn after the index's end measures nothing: such runs are drawn again, so that
  // every counted run was cancelled while indexing.
  std::vector<double> delays;
  int early = 0;
  std::uniform_real_distribution<double> moment(0.0, 0.95);
  for (int attempt = 0; attempt < 5 * settings.Runs && std::ssize(delays) < settings.Runs;
       ++attempt) {
    if (beforeEach) beforeEach();
    const auto delay = std::chrono::duration_cast<TClock::duration>(full * moment(random));
    const double taken = CancelOnce(root, delay);
    if (taken < 0) {
      ++early;
    } else {
      delays.push_back(taken);
    }
  }
  std::sort(delays.begin(), delays.end());
  if (delays.empty()) {
    std::printf("%-26s full index %8.1f ms, %zu paths: every run ended before its cancel\n", label,
                Milliseconds(full), listed);
    return;
  }
  double sum = 0;
  for (double delay : delays) sum += delay;
  std::printf(
      "%-26s full index %8.1f ms, %zu paths; cancel delay over %zu runs: worst %6.2f ms, "
      "median %6.2f ms, mean %6.2f ms (%d drawn again)\n",
      label, Milliseconds(full), listed, delays.size(), delays.back(), delays[delays.size() / 2],
      sum / static_cast<double>(delays.size()), early);
}

bool ParseArguments(int argc, char** argv, TSettings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (argument == "--files") {
      settings.Files = std::strtoull(value, nullptr, 10);
    } else if (argument == "--runs") {
      settings.Runs = std::atoi(value);
    } else if (argument == "--dir") {
      settings.Dir = value;
    } else if (argument == "--seed") {
      settings.Seed = std::strtoull(value, nullptr, 10);
    } else {
      return false;
    }
  }
  return settings.Files > 0 && settings.Runs > 0;
}

int Run(const TSettings& settings) {
  std::printf("files per tree %zu, runs %d, seed %llu\n", settings.Files, settings.Runs,
              static_cast<unsigned long long>(settings.Seed));
  std::mt19937_64 random(settings.Seed);
  std::string folder = settings.Dir + "/brindle-cancel-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a folder in %s\n", settings.Dir.c_str());
    return 1;
  }
  const std::string tree = folder + "/tree";
  std::fprintf(stderr, "making %zu files in %s\n", settings.Files, tree.c_str());
  bench::MakeEmptyFileTree(tree, settings.Files);
  Measure("walk device, warm", tree, settings, random, nullptr);
  std::filesystem::remove_all(folder);

  // The image: room for the table (1 KiB a record), the folders' indexes and some slack.
  test::TVolumeNtfsImage image("", settings.Files / 200 + 64);
  if (!image.Ready()) {
    std::printf("NTFS device left out: %s\n", image.SkipReason().c_str());
    return 0;
  }
  std::fprintf(stderr, "making %zu files on NTFS through ntfs-3g (slow)\n", settings.Files);
  bench::MakeEmptyFileTree(image.MountPoint(), settings.Files);
  sync();
  std::printf("device chosen for the image's mount point: %s\n",
              OpenVolume(image.MountPoint(), false, false)->Kind());
  Measure("NTFS device, warm", image.MountPoint(), settings, random, nullptr);
  Measure("NTFS device, cold image", image.MountPoint(), settings, random,
          [&] { DropCache(image.Image()); });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TSettings settings;
  if (!ParseArguments(argc, argv, settings)) {
    std::fprintf(stderr,
                 "usage: volume_cancel_delay [--files N] [--runs N] [--dir DIR] [--seed N]\n");
    return 2;
  }
  try {
    return Run(settings);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "volume_cancel_delay: %s\n", error.what());
    return 1;
  }
}
