// Applying a keep plan to a large result: the chain in:DIR, newest, shortest-path with two
// reference folders, over 1,000,000 files in 300,000 groups (100,000 groups of 4, 200,000 of
// 3) spread over 50,000 folders (10 areas of 100 x 50), a fifth of the files in the two
// reference folders and a tenth in the "in:" folder.
//
// The folders exist, below BRINDLE_BENCH_DIR (default: $TMPDIR, else /tmp), so that resolving
// them does what it does on a real result; the files are records only (a plan never opens a
// file).
//
//   Fresh:    everything the engine does for a first plan: resolve the folders of the rule and
//             the reference folders, resolve each folder of the result once (a statx each),
//             and plan and count every group.
//   ResolveFolders: the statx part of Fresh alone.
//   NewChain: a new planner over a resolver that has seen the result's folders already (the
//             wizard's dialog trying another chain or other reference folders).
//   Again:    the plan once more with the same planner (a second preview).

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "search/KeepPlanner.h"

namespace {

using namespace brindle;
namespace fs = std::filesystem;

constexpr int kAreas = 10;  // area0, area1: reference folders; area2: the "in:" folder
constexpr int kFoldersPerArea = 100;
constexpr int kSubfoldersPerFolder = 50;
constexpr std::size_t kGroupsOfFour = 100000;
constexpr std::size_t kGroupsOfThree = 200000;

class TResult {
 public:
  TResult() {
    const char* chosen = std::getenv("BRINDLE_BENCH_DIR");
    const std::string base = chosen != nullptr ? chosen : fs::temp_directory_path().string();
    std::string pattern = base + "/brindle-keep-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    FRoot = pattern;
    std::vector<std::string> folders;
    for (int a = 0; a < kAreas; ++a) {
      for (int d = 0; d < kFoldersPerArea; ++d) {
        for (int e = 0; e < kSubfoldersPerFolder; ++e) {
          folders.push_back(FRoot + "/area" + std::to_string(a) + "/d" + std::to_string(d) + "/e" +
                            std::to_string(e));
          fs::create_directories(folders.back());
        }
      }
    }
    const std::uint64_t device = DeviceOf(FRoot);
    std::mt19937_64 random(7);
    std::uint64_t inode = 1;
    const std::size_t groups = kGroupsOfFour + kGroupsOfThree;
    FGroups.resize(groups);
    for (std::size_t g = 0; g < groups; ++g) {
      const std::size_t members = g < kGroupsOfFour ? 4 : 3;
      const auto size = static_cast<std::int64_t>(random() % 10000000);
      for (std::size_t m = 0; m < members; ++m) {
        const std::string& folder = folders[random() % folders.size()];
        auto file = std::make_unique<TFileProperties>();
        file->FilePath = folder + "/IMG_" + std::to_string(g) + "_" + std::to_string(m) + ".jpg";
        file->FileSize = size;
        file->FileIdentity.Size = size;
        file->FileIdentity.ModifiedNs = static_cast<std::int64_t>(random() % 1000) * 1000000000;
        file->FileIdentity.Device = device;
        file->FileIdentity.Inode = inode++;
        FGroups[g].Files.push_back(std::move(file));
      }
      FGroups[g].ContentProven = true;
    }
    FFolders = folders;
    std::string error;
    if (!ParseKeepRuleChain({"in:" + FRoot + "/area2", "newest", "shortest-path"}, FChain, error))
      std::abort();
    FReferences = {FRoot + "/area0", FRoot + "/area1/"};
  }
  ~TResult() {
    std::error_code ignored;
    fs::remove_all(FRoot, ignored);
  }
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;

  std::unique_ptr<TKeepPlanner> Planner(std::shared_ptr<TFolderPlaces> places = nullptr) const {
    std::string error;
    if (places == nullptr) places = std::make_shared<TFolderPlaces>();
    auto planner = TKeepPlanner::Create(FChain, FReferences, std::move(places), error);
    if (planner == nullptr) std::abort();
    return planner;
  }

  const std::vector<std::string>& Folders() const { return FFolders; }

  TKeepTotals Plan(TKeepPlanner& planner) const {
    TKeepTotals totals;
    std::vector<TKeepMark> marks;
    for (const TDuplicateGroup& group : FGroups) {
      planner.PlanGroup(group, marks);
      totals.Add(group, marks);
    }
    return totals;
  }

 private:
  static std::uint64_t DeviceOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) std::abort();
    return info.st_dev;
  }

  std::string FRoot;
  std::vector<std::string> FFolders;
  std::vector<TDuplicateGroup> FGroups;
  TKeepRuleChain FChain;
  std::vector<std::string> FReferences;
};

const TResult& Result() {
  static const TResult result;
  return result;
}

void Report(benchmark::State& state, const TKeepTotals& totals) {
  state.counters["files"] = static_cast<double>(totals.Files);
  state.counters["groups"] = static_cast<double>(totals.Groups);
  state.counters["extra_copies"] = static_cast<double>(totals.ExtraCopies);
  state.counters["reference_files"] = static_cast<double>(totals.ReferenceFiles);
}

void BM_KeepPlanFresh(benchmark::State& state) {
  const TResult& result = Result();
  TKeepTotals totals;
  for (auto _ : state) {
    auto planner = result.Planner();
    totals = result.Plan(*planner);
    benchmark::DoNotOptimize(totals);
  }
  Report(state, totals);
}
BENCHMARK(BM_KeepPlanFresh)->Unit(benchmark::kMillisecond)->MinTime(3);

// The part of Fresh that asks the system: each of the 50,000 folders resolved once.
void BM_ResolveFolders(benchmark::State& state) {
  const TResult& result = Result();
  for (auto _ : state) {
    TFolderPlaces places;
    for (const std::string& folder : result.Folders())
      benchmark::DoNotOptimize(places.FolderPlace(folder));
  }
}
BENCHMARK(BM_ResolveFolders)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_KeepPlanNewChain(benchmark::State& state) {
  const TResult& result = Result();
  const auto places = std::make_shared<TFolderPlaces>();
  TKeepTotals totals = result.Plan(*result.Planner(places));
  for (auto _ : state) {
    auto planner = result.Planner(places);
    totals = result.Plan(*planner);
    benchmark::DoNotOptimize(totals);
  }
  Report(state, totals);
}
BENCHMARK(BM_KeepPlanNewChain)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_KeepPlanAgain(benchmark::State& state) {
  const TResult& result = Result();
  auto planner = result.Planner();
  TKeepTotals totals = result.Plan(*planner);
  for (auto _ : state) {
    totals = result.Plan(*planner);
    benchmark::DoNotOptimize(totals);
  }
  Report(state, totals);
}
BENCHMARK(BM_KeepPlanAgain)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
