// Records per second of the two volume devices against `find -printf` on the same trees, in one
// run with a warm cache:
//   - a generated tree on the machine's own filesystem: walk device vs find;
//   - the same kind of tree on an NTFS image mounted with ntfs-3g (root and /dev/fuse needed,
//     otherwise left out): NTFS device vs the walk device and find through the mount.
// The full index (Search plus a lookup per extension) is measured too. At the end the ratios
// are printed. The cold variants drop the image's pages from the page cache before each run.
// BRINDLE_BENCH_FILES sets the number of files per tree (default 100000); BRINDLE_BENCH_DIR the
// folder the trees go in (default /tmp). BRINDLE_BENCH_NTFS_IMAGE and BRINDLE_BENCH_NTFS_MOUNT
// name an NTFS image already mounted with ntfs-3g (bench/compare_mft.sh makes one): the NTFS
// benchmarks then run on it as it is and no tree is made (the plain-tree benchmarks are skipped).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "EmptyFileTree.h"
#include "volume/NTFSFileSearchManager.h"
#include "volume/NtfsVolumeDevice.h"
#include "volume/UsnJournal.h"
#include "volume/VolumeOpener.h"
#include "volume/WalkVolumeDevice.h"

namespace {

using namespace brindle;

// An NTFS image made with mkntfs and mounted with ntfs-3g in the foreground (as a child).
class TNtfsMount {
 public:
  TNtfsMount(const std::string& folder, std::size_t sizeMiB) {
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
      FWhy = "needs root and /dev/fuse";
      return;
    }
    Image = folder + "/volume.img";
    MountPoint = folder + "/mnt";
    std::filesystem::create_directories(MountPoint);
    const std::string make = "truncate -s " + std::to_string(sizeMiB) + "M '" + Image +
                             "' && mkntfs -F -Q -q '" + Image + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      FWhy = "mkntfs failed (package ntfs-3g)";
      return;
    }
    FDaemon = fork();
    if (FDaemon == 0) {
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      execlp("ntfs-3g", "ntfs-3g", "-o", "no_detach,big_writes", Image.c_str(), MountPoint.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      struct stat info {};
      if (stat(MountPoint.c_str(), &info) == 0 && info.st_ino == 5) {
        FMounted = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FWhy = "ntfs-3g did not mount the image";
  }
  ~TNtfsMount() {
    if (FMounted) std::system(("umount '" + MountPoint + "'").c_str());
    if (FDaemon > 0) {
      if (!FMounted) kill(FDaemon, SIGTERM);
      waitpid(FDaemon, nullptr, 0);
    }
  }
  [[nodiscard]] bool Ready() const { return FMounted; }
  [[nodiscard]] const std::string& SkipReason() const { return FWhy; }
  std::string Image;
  std::string MountPoint;

 private:
  std::string FWhy;
  pid_t FDaemon = -1;
  bool FMounted = false;
};

std::size_t FileCount() {
  const char* value = std::getenv("BRINDLE_BENCH_FILES");
  return value != nullptr ? static_cast<std::size_t>(std::strtoull(value, nullptr, 10)) : 100000;
}

std::size_t Enumerate(TVolumeDevice* device) {
  std::size_t records = 0;
  std::unique_ptr<TMftEnumData> request = CreateMftEnumData(device);
  EnumMftRecords(device, request.get(), 0, [&](const TUsnRecord*, std::int64_t) {
    ++records;
    return true;
  });
  return records;
}

struct TTrees {
  std::string Plain;      // on the machine's own filesystem
  std::string NtfsMount;  // "" when no NTFS image could be mounted
  std::string NtfsImage;
  std::unique_ptr<TNtfsMount> Image;
  std::string PlainFolder;
};

TTrees& Trees() {
  static TTrees trees = [] {
    TTrees made;
    const char* givenImage = std::getenv("BRINDLE_BENCH_NTFS_IMAGE");
    const char* givenMount = std::getenv("BRINDLE_BENCH_NTFS_MOUNT");
    if (givenImage != nullptr && givenMount != nullptr) {
      made.NtfsImage = givenImage;
      made.NtfsMount = givenMount;
      return made;
    }
    const char* base = std::getenv("BRINDLE_BENCH_DIR");
    char folder[4096];
    std::snprintf(folder, sizeof folder, "%s/brindle-volume-bench-XXXXXX",
                  base != nullptr ? base : "/tmp");
    if (mkdtemp(folder) != nullptr) {
      made.PlainFolder = folder;
      made.Plain = made.PlainFolder + "/tree";
      std::fprintf(stderr, "making %zu files in %s\n", FileCount(), made.Plain.c_str());
      bench::MakeEmptyFileTree(made.Plain, FileCount());
    }
    made.Image = std::make_unique<TNtfsMount>(made.PlainFolder, FileCount() / 200 + 64);
    if (made.Image->Ready()) {
      std::fprintf(stderr, "making %zu files on NTFS through ntfs-3g (slow)\n", FileCount());
      bench::MakeEmptyFileTree(made.Image->MountPoint, FileCount());
      sync();
      made.NtfsMount = made.Image->MountPoint;
      made.NtfsImage = made.Image->Image;
    } else {
      std::fprintf(stderr, "NTFS part left out: %s\n", made.Image->SkipReason().c_str());
    }
    return made;
  }();
  return trees;
}

void RunFind(benchmark::State& state, const std::string& top) {
  if (top.empty()) {
    state.SkipWithError("tree not available");
    return;
  }
  const std::size_t records = Enumerate(OpenWalkVolumeDevice(top).get());
  const std::string command = "find '" + top + "' -printf '%p\\n' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}

// Drops the page cache, dentries and inodes (root), or at least the image's pages, so that the
// next read comes from the disk.
void DropImageCache() {
  sync();
  const int drop = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (drop >= 0) {
    const bool dropped = write(drop, "3", 1) == 1;
    close(drop);
    if (dropped) return;
  }
  const int fd = open(Trees().NtfsImage.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

void RunWalk(benchmark::State& state, const std::string& top, bool cold = false) {
  if (top.empty()) {
    state.SkipWithError("tree not available");
    return;
  }
  std::size_t records = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      DropImageCache();
      state.ResumeTiming();
    }
    std::unique_ptr<TWalkVolumeDevice> device = OpenWalkVolumeDevice(top);
    records = Enumerate(device.get());
  }
  state.counters["records"] = static_cast<double>(records);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}

void BM_FindPlain(benchmark::State& state) {
  RunFind(state, Trees().Plain);
}
void BM_WalkDevicePlain(benchmark::State& state) {
  RunWalk(state, Trees().Plain);
}
void BM_FindNtfsMount(benchmark::State& state) {
  RunFind(state, Trees().NtfsMount);
}
void BM_WalkDeviceNtfsMount(benchmark::State& state) {
  RunWalk(state, Trees().NtfsMount);
}

void BM_WalkDeviceNtfsMountCold(benchmark::State& state) {
  RunWalk(state, Trees().NtfsMount, true);
}

void RunNtfsDevice(benchmark::State& state, bool cold) {
  if (Trees().NtfsImage.empty()) {
    state.SkipWithError("NTFS image not available");
    return;
  }
  std::size_t records = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      DropImageCache();
      state.ResumeTiming();
    }
    int error = 0;
    std::unique_ptr<TNtfsVolumeDevice> device = TNtfsVolumeDevice::Open(Trees().NtfsImage, error);
    if (!device) {
      state.SkipWithError("NTFS device failed to open");
      return;
    }
    records = Enumerate(device.get());
  }
  state.counters["records"] = static_cast<double>(records);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}

void BM_NtfsDevice(benchmark::State& state) {
  RunNtfsDevice(state, false);
}
void BM_NtfsDeviceCold(benchmark::State& state) {
  RunNtfsDevice(state, true);
}

// Search plus one lookup per extension, through whichever device OpenVolume picks.
void RunIndex(benchmark::State& state, const std::string& top) {
  if (top.empty()) {
    state.SkipWithError("tree not available");
    return;
  }
  std::size_t records = 0;
  for (auto _ : state) {
    TNTFSFileSearchManager manager;
    manager.Search(top);
    std::size_t listed = 0;
    for (const char* extension : {".txt", ".jpg", ".mp3", ".pdf", ".doc", "", ".zip"}) {
      listed += manager.GetFilterFiles(extension).size();
    }
    benchmark::DoNotOptimize(listed);
    records = manager.RecordCount();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}

void BM_IndexPlain(benchmark::State& state) {
  RunIndex(state, Trees().Plain);
}
void BM_IndexNtfs(benchmark::State& state) {
  RunIndex(state, Trees().NtfsMount);
}

BENCHMARK(BM_FindPlain)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_WalkDevicePlain)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_IndexPlain)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_FindNtfsMount)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_WalkDeviceNtfsMount)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_NtfsDevice)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_WalkDeviceNtfsMountCold)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_NtfsDeviceCold)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_IndexNtfs)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// Keeps each benchmark's records per second so the ratios can be printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end() && !run.error_occurred) {
        FRate[run.benchmark_name()] = it->second.value;
      }
    }
  }
  void PrintRatios() const {
    Ratio("walk device / find, plain tree", "BM_WalkDevicePlain", "BM_FindPlain");
    Ratio("walk device / find, NTFS mount", "BM_WalkDeviceNtfsMount", "BM_FindNtfsMount");
    Ratio("NTFS device / walk device through the mount", "BM_NtfsDevice", "BM_WalkDeviceNtfsMount");
    Ratio("NTFS device / find through the mount", "BM_NtfsDevice", "BM_FindNtfsMount");
    Ratio("NTFS device / walk through the mount, image cold", "BM_NtfsDeviceCold",
          "BM_WalkDeviceNtfsMountCold");
  }

 private:
  void Ratio(const char* label, const std::string& a, const std::string& b) const {
    auto x = FRate.find(a + "/min_time:1.000/real_time");
    auto y = FRate.find(b + "/min_time:1.000/real_time");
    if (x == FRate.end() || y == FRate.end() || y->second <= 0) return;
    std::printf("%-48s %6.2fx\n", label, x->second / y->second);
  }
  std::map<std::string, double> FRate;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Trees();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  const TTrees& trees = Trees();
  Trees().Image.reset();
  if (!trees.PlainFolder.empty()) std::filesystem::remove_all(trees.PlainFolder);
  benchmark::Shutdown();
  return 0;
}
