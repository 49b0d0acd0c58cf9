// Grouping time of the compare worker's in-memory stages for 10^4, 10^5 and 10^6 records.
// Records look like a real volume: many distinct sizes, a share of equal sizes, names drawn
// from a pool so that some repeat.

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "search/Grouping.h"

namespace {

using namespace brindle;

TCandidates MakeRecords(std::size_t count) {
  std::mt19937_64 random(42);
  TCandidates records;
  records.reserve(count);
  const std::size_t names = count / 2 + 1;
  for (std::size_t i = 0; i < count; ++i) {
    auto record = std::make_unique<TFileProperties>();
    const std::size_t name = random() % names;
    record->FilePath = "/data/folder" + std::to_string(i % 997) + "/File_" +
                       std::to_string(name) + (name % 3 == 0 ? ".MP3" : ".mp3");
    // A quarter of the records share one of a few thousand sizes; the rest are spread wide.
    record->FileSize = random() % 4 == 0 ? static_cast<std::int64_t>(random() % 4000)
                                         : static_cast<std::int64_t>(random() % 1000000000);
    records.push_back(std::move(record));
  }
  return records;
}

// The records are built once, so they lie in memory as a worker's freshly read candidates do;
// between runs they are gathered back from the groups into their first order.
template <typename TStage>
void RunStage(benchmark::State& state, TStage stage) {
  const auto count = static_cast<std::size_t>(state.range(0));
  TCandidates records = MakeRecords(count);
  for (std::size_t i = 0; i < records.size(); ++i) records[i]->FileIdentity.Inode = i;
  ::malloc_trim(0);
  TCancellationToken token;
  std::size_t groups = 0;
  for (auto _ : state) {
    TGroupingState grouping;
    stage(records, grouping, token);
    groups = grouping.Groups.size();
    state.PauseTiming();
    TCandidates all(count);
    for (auto& record : records) all[record->FileIdentity.Inode] = std::move(record);
    for (auto& [number, group] : grouping.Groups) {
      for (auto& record : group.Files) all[record->FileIdentity.Inode] = std::move(record);
    }
    records = std::move(all);
    grouping.Groups.clear();
    // A refinement releases records; then the set is built anew.
    if (std::any_of(records.begin(), records.end(), [](const auto& r) { return r == nullptr; })) {
      records = MakeRecords(count);
      for (std::size_t i = 0; i < records.size(); ++i) records[i]->FileIdentity.Inode = i;
      ::malloc_trim(0);
    }
    state.ResumeTiming();
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_GroupByFileSize(benchmark::State& state) {
  RunStage(state, [](TCandidates& records, TGroupingState& grouping, const TCancellationToken& token) {
    GroupByFileSize(records, grouping, token, {});
  });
}

void BM_GroupByFileName(benchmark::State& state) {
  RunStage(state, [](TCandidates& records, TGroupingState& grouping, const TCancellationToken& token) {
    GroupByFileName(records, grouping, token, {});
  });
}

// Size grouping followed by the name refinement, as the name-and-size criteria run them.
void BM_SizeThenNameRefinement(benchmark::State& state) {
  RunStage(state, [](TCandidates& records, TGroupingState& grouping, const TCancellationToken& token) {
    GroupByFileSize(records, grouping, token, {});
    RefineByFileName(grouping, token, {});
  });
}

BENCHMARK(BM_GroupByFileSize)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByFileName)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SizeThenNameRefinement)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
