#include "search/CompareWorker.h"

#include <algorithm>
#include <any>
#include <exception>

#include "common/DebugTrace.h"
#include "platform/FileFacts.h"
#include "platform/OpenFileLimit.h"
#include "search/ChecksumCache.h"
#include "search/DuplicateFileSearchControl.h"

namespace brindle {
namespace {

std::int64_t UnitFactor(std::int32_t unit) {
  switch (unit) {
    case 1:
      return 1024;
    case 2:
      return 1048576;
    case 3:
      return 1073741824;
    default:
      return 1;
  }
}

bool InRange(TDateTime value, TDateTime lower, TDateTime upper) {
  return lower <= value && value <= upper;
}

bool PassesSizeFilter(std::int64_t size, const TCompareThreadParameter& order) {
  // Wraps like the 64-bit signed product it stands for, without the undefined overflow.
  const auto threshold = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(order.Filter_FileSizeValue) *
      static_cast<std::uint64_t>(UnitFactor(order.Filter_FileSizeUnitMode)));
  switch (order.Filter_FileSizeCompareMode) {
    case 0:
      return size > threshold;
    case 1:
      return size == threshold;
    case 2:
      return size < threshold;
    default:
      return true;
  }
}

bool PassesFilters(const TFileFacts& facts, const TCompareThreadParameter& order) {
  if (order.Filter_EnabledFileCreatedatetime &&
      !InRange(facts.Created, order.Filter_FileCreatedatetimeLess,
               order.Filter_FileCreatedatetimeMore)) {
    return false;
  }
  if (order.Filter_EnabledFileModifieddatetime &&
      !InRange(facts.Modified, order.Filter_FileModifieddatetimeLess,
               order.Filter_FileModifieddatetimeMore)) {
    return false;
  }
  if (order.Filter_EnabledFileAccessdatetime &&
      !InRange(facts.Accessed, order.Filter_FileAccessdatetimeLess,
               order.Filter_FileAccessdatetimeMore)) {
    return false;
  }
  if (order.Filter_EnabledFileSize && !PassesSizeFilter(facts.Size, order)) return false;
  if (order.Filter_EnabledSkipHiddenFile && (facts.Attributes & kFileAttributeHidden) != 0) {
    return false;
  }
  if (order.Filter_EnabledSkipSystemFile && (facts.Attributes & kFileAttributeSystem) != 0) {
    return false;
  }
  return true;
}

void Publish(TTask& task, const std::string& extension, TGroupingState& state) {
  if (state.Groups.empty()) return;
  const auto count = state.Groups.size();
  AddExtensionGroups(extension, std::move(state.Groups));
  state.Groups.clear();
  task.Send(kMsgExtensionDone, extension + ";" + std::to_string(count));
}

void RunWorker(TTask& task) {
  std::any* parameter = task.Param(kCompareParamName);
  if (parameter == nullptr) return;
  auto* holder = std::any_cast<std::shared_ptr<TCompareThreadParameter>>(parameter);
  if (holder == nullptr || *holder == nullptr) return;
  // Taken out of the task, so the order and its list are released when this body returns.
  const std::shared_ptr<TCompareThreadParameter> order = std::move(*holder);
  const TCancellationToken& token = task.CancellationToken();
  TSkipTally& skips = SearchSkips();

  TCandidates candidates = ReadCandidates(*order, token, &skips);

  TGroupingState state;
  state.Skips = &skips;
  const TCountGroup countGroup = [&task] {
    IncGroupCount(1);
    task.Send(kMsgGroupCounted, std::int64_t{1});
  };
  TContentCompareOptions options;
  options.MaxOpenFiles = KeptOpenFilesPerWorker(OpenFileLimit());
  const std::shared_ptr<TChecksumCache> cache = SearchChecksumCache();
  options.Cache = cache.get();
  RunGroupingStages(candidates, order->SearchDuplicateModes, state, token, countGroup, options);
  Publish(task, order->ExtensionName, state);
}

}  // namespace

std::size_t KeptOpenFilesPerWorker(long limit) {
  // The program's own files, the walk's folders and whatever the window holds open.
  constexpr long kReserved = 128;
  // Each worker's folder caches, and the file a comparison opens beside the ones it keeps.
  constexpr long kPerWorker = 8;
  const auto most = static_cast<long>(TContentCompareOptions{}.MaxOpenFiles);
  if (limit < 0) return static_cast<std::size_t>(most);
  const long share = (limit - kReserved) / kMaxCompareWorkers - kPerWorker;
  return static_cast<std::size_t>(std::clamp(share, 1L, most));
}

PFileProperties BuildFileProperties(std::string path, const TCompareThreadParameter& order,
                                    TSkipTally* skips, const TFileFacts* known,
                                    TFolderCache* folders) {
  const TFileFacts facts =
      known != nullptr && !known->Failed ? *known : ReadFileFacts(path, folders);
  if (facts.Vanished) {
    // Listed by the index, gone by now: deleted or renamed in between.
    if (skips != nullptr) skips->Add(TSkipKind::skVanished, std::move(path), "no longer there");
    return nullptr;
  }
  if (!facts.Failed && facts.Kind != TFileKind::fkRegular) return nullptr;
  if (!PassesFilters(facts, order)) {
    // Unknown facts fail every filter; that is a file passed over, not one filtered out.
    if (facts.Failed && skips != nullptr)
      skips->Add(TSkipKind::skUnreadable, std::move(path), "its size and times cannot be read");
    return nullptr;
  }
  auto record = std::make_unique<TFileProperties>();
  record->FilePath = std::move(path);
  record->FileSize = facts.Size;
  record->FileCreatedatetime = facts.Created;
  record->FileModifieddatetime = facts.Modified;
  record->FileLastAccessdatetime = facts.Accessed;
  record->FileCheckValue = 0;
  record->FileIdentity = facts.Identity;
  return record;
}

TCandidates ReadCandidates(TCompareThreadParameter& order, const TCancellationToken& token,
                           TSkipTally* skips) {
  std::vector<std::string> paths;
  paths.swap(order.OriginalFiles);
  std::vector<TFileFacts> known;
  known.swap(order.KnownFacts);
  if (known.size() != paths.size()) known.clear();
  TCandidates candidates;
  candidates.reserve(paths.size());
  // The index lists the files folder by folder: most lookups are then of a name in the folder
  // of the file before.
  TFolderCache folders;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (token.IsSignalled()) break;
    PFileProperties record = BuildFileProperties(std::move(paths[i]), order, skips,
                                                 known.empty() ? nullptr : &known[i], &folders);
    if (record != nullptr) candidates.push_back(std::move(record));
  }
  std::vector<std::string>().swap(paths);
  std::vector<TFileFacts>().swap(known);

  // A later path to a file that an earlier candidate already is goes. Sorting positions by
  // (device, inode) finds them without a hash node per file. A failed query leaves device and
  // inode unknown (0); such records cannot be matched up.
  struct TKey {
    std::uint64_t Device;
    std::uint64_t Inode;
    std::size_t Position;
  };
  std::vector<TKey> keys;
  keys.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const TFileProperties& record = *candidates[i];
    if (record.FileIdentity.Device != 0 || record.FileIdentity.Inode != 0)
      keys.push_back({record.FileIdentity.Device, record.FileIdentity.Inode, i});
  }
  std::sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
    return a.Device != b.Device ? a.Device < b.Device
           : a.Inode != b.Inode ? a.Inode < b.Inode
                                : a.Position < b.Position;
  });
  // The first path of each file stays; the others are kept as its other names, so that a
  // name in a folder whose files are always kept still counts.
  bool dropped = false;
  std::size_t first = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (keys[i].Device != keys[first].Device || keys[i].Inode != keys[first].Inode) {
      first = i;
      continue;
    }
    TFileProperties& kept = *candidates[keys[first].Position];
    std::string& other = candidates[keys[i].Position]->FilePath;
    if (other != kept.FilePath && std::find(kept.FileOtherPaths.begin(), kept.FileOtherPaths.end(),
                                            other) == kept.FileOtherPaths.end())
      kept.FileOtherPaths.push_back(std::move(other));
    candidates[keys[i].Position].reset();
    dropped = true;
  }
  if (dropped) std::erase(candidates, nullptr);
  return candidates;
}

void RunGroupingStages(TCandidates& candidates, TSearchDuplicateModes modes, TGroupingState& state,
                       const TCancellationToken& token, const TCountGroup& countGroup,
                       const TContentCompareOptions& options) {
  using enum TSearchDuplicateMode;
  const bool byName = modes.Contains(smSameFilename);
  const bool byContent = modes.Contains(smSameFileContent);
  const bool bySize = modes.Contains(smSameFileSize);
  const TCountGroup none;

  if (byName && !byContent && !bySize) {
    GroupByFileName(candidates, state, token, countGroup);
    return;
  }
  // Every other set starts from equal sizes, and a size that could not be read matches none.
  if (state.Skips != nullptr) {
    for (const PFileProperties& record : candidates) {
      if (record->FileSize < 0) {
        state.Skips->Add(TSkipKind::skUnreadable, record->FilePath,
                         "its size and times cannot be read");
      }
    }
  }
  // It counts there only when size is all it asks.
  const bool sizeCounts = bySize && !byName && !byContent;
  GroupByFileSize(candidates, state, token, sizeCounts ? countGroup : none);
  if (byContent) {
    if (token.IsSignalled()) return;
    RefineByContent(state, token, byName ? none : countGroup, options);
  }
  if (byName) {
    if (token.IsSignalled()) return;
    RefineByFileName(state, token, countGroup);
  }
}

void CompareWorkerBody(TTask& task) {
  // Nothing may escape a thread's entry: a failure ends this worker quietly, and its end
  // still frees the slot.
  try {
    RunWorker(task);
  } catch (const std::exception& error) {
    DebugTrace("compare worker failed: %s", error.what());
  } catch (...) {
    DebugTrace("compare worker failed");
  }
}

}  // namespace brindle
