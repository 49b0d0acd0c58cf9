#include "search/SearchTask.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/DebugTrace.h"
#include "common/TextSplit.h"
#include "platform/MemoryRelease.h"
#include "search/ChecksumCache.h"
#include "search/CompareWorker.h"
#include "search/ComparedFiles.h"
#include "search/DuplicateFileSearchControl.h"
#include "search/Grouping.h"
#include "search/SearchTypes.h"
#include "volume/NTFSFileSearchManager.h"

namespace brindle {
namespace {

// The paths collected for one extension key, with what the index learned of each file (Facts
// is empty while no index learned anything; once one did, it runs parallel to Paths, Failed
// marking the files it knows nothing of). A path that the list already holds is not added
// again. One index lists each path once, so the set of known paths is built only when a key
// gets a second batch (a second root, or a mask given twice); its views point into the deque,
// whose elements never move.
struct TKeyFiles {
  std::deque<std::string> Paths;
  std::deque<TFileFacts> Facts;
  std::unordered_set<std::string_view> Known;
  bool KnownBuilt = false;

  void AddBatch(std::vector<std::string>& batch, std::vector<TFileFacts>& facts) {
    if (!facts.empty() && Facts.empty()) Facts.resize(Paths.size());
    const bool first = Paths.empty();
    if (!first && !KnownBuilt) {
      Known.reserve(Paths.size() + batch.size());
      for (const std::string& path : Paths) Known.insert(path);
      KnownBuilt = true;
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!first && Known.contains(batch[i])) continue;
      Paths.push_back(std::move(batch[i]));
      if (!first) Known.insert(Paths.back());
      if (!facts.empty()) {
        Facts.push_back(std::move(facts[i]));
      } else if (!Facts.empty()) {
        Facts.emplace_back();
      }
    }
  }
};

// The extension map: the files collected for each key (the order of dispatch follows the
// masks, see DispatchWorkers).
struct TExtensionMap {
  std::unordered_map<std::string, TKeyFiles> Files;

  TKeyFiles& Entry(const std::string& key) { return Files.try_emplace(key).first->second; }
};

std::shared_ptr<TSearchParameters> TakeRequest(TTask& task) {
  std::any* param = task.Param(kSearchParamName);
  if (param == nullptr) return nullptr;
  auto* request = std::any_cast<std::shared_ptr<TSearchParameters>>(param);
  return request == nullptr ? nullptr : std::move(*request);
}

// Lists the files of every accepted mask in index into extensions. False at a cancel.
bool ListFiles(TTask& task, const TNTFSFileSearchManager& index, const TStringArray& masks,
               TExtensionMap& extensions) {
  for (const std::string& mask : masks) {
    if (task.CancellationToken().IsSignalled()) return false;
    std::vector<TFileFacts> facts;
    std::vector<std::string> found = index.GetFilterFiles(mask.substr(1), &facts);
    if (found.empty()) continue;
    extensions.Entry(mask.substr(2)).AddBatch(found, facts);
  }
  return true;
}

// Indexes the roots one by one and lists the files of every accepted mask of each, but for the
// last root: its index is returned unlisted (nullptr when it could not be indexed), so that the
// workers can start while its lists are still being built. Stops at a cancel.
std::unique_ptr<TNTFSFileSearchManager> CollectFiles(TTask& task, const TStringArray& roots,
                                                     const TStringArray& masks,
                                                     TExtensionMap& extensions) {
  const auto last = std::find_if(roots.rbegin(), roots.rend(),
                                 [](const std::string& root) { return !root.empty(); });
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    if (task.CancellationToken().IsSignalled()) return nullptr;
    auto index = std::make_unique<TNTFSFileSearchManager>();
    bool indexed = false;
    // The index stops at a cancel and records the folders and records it passes over.
    const TScanContext context{&task.CancellationToken(), &SearchSkips()};
    try {
      indexed = index->Search(root, context);
      if (!indexed && !task.CancellationToken().IsSignalled())
        SearchSkips().Add(TSkipKind::skRoot, root, "its file table cannot be read");
    } catch (const std::exception& error) {
      // A root that cannot be indexed contributes nothing; the search goes on, and the caller
      // learns why, in the system's words.
      DebugTrace("cannot index %s: %s", root.c_str(), error.what());
      SearchSkips().Add(TSkipKind::skRoot, root, error.what());
    }
    if (!indexed) continue;
    if (&root == &*last) return index;
    if (!ListFiles(task, *index, masks, extensions)) return nullptr;
  }
  return nullptr;
}

std::shared_ptr<TCompareThreadParameter> MakeOrder(const TSearchParameters& request,
                                                   const std::string& key, TKeyFiles& files) {
  using enum TSearchDuplicateFilterMode;
  auto order = std::make_shared<TCompareThreadParameter>();
  order->ExtensionName = key;
  order->OriginalFiles.reserve(files.Paths.size());
  files.Known = {};
  for (std::string& path : files.Paths) order->OriginalFiles.push_back(std::move(path));
  files.Paths.clear();
  order->KnownFacts.assign(std::make_move_iterator(files.Facts.begin()),
                           std::make_move_iterator(files.Facts.end()));
  files.Facts.clear();
  order->SearchDuplicateModes = request.SearchDuplicateModes;
  order->Filter_FileCreatedatetimeLess = request.Filter_FileCreatedatetimeLess;
  order->Filter_FileCreatedatetimeMore = request.Filter_FileCreatedatetimeMore;
  order->Filter_FileModifieddatetimeLess = request.Filter_FileModifieddatetimeLess;
  order->Filter_FileModifieddatetimeMore = request.Filter_FileModifieddatetimeMore;
  order->Filter_FileAccessdatetimeLess = request.Filter_FileAccessdatetimeLess;
  order->Filter_FileAccessdatetimeMore = request.Filter_FileAccessdatetimeMore;
  order->Filter_FileSizeCompareMode = request.Filter_FileSizeCompareMode;
  order->Filter_FileSizeUnitMode = request.Filter_FileSizeUnitMode;
  order->Filter_FileSizeValue = request.Filter_FileSizeValue;
  const auto& groups = request.SEarchDuplicateFilterModes;
  const bool dates = groups.Contains(sfmFileDatetime);
  const bool size = groups.Contains(sfmFileSize);
  const bool attributes = groups.Contains(sfmFileAttributes);
  order->Filter_EnabledFileCreatedatetime = dates && request.Filter_EnabledFileCreatedatetime;
  order->Filter_EnabledFileModifieddatetime = dates && request.Filter_EnabledFileModifieddatetime;
  order->Filter_EnabledFileAccessdatetime = dates && request.Filter_EnabledFileAccessdatetime;
  order->Filter_EnabledFileSize = size && request.Filter_EnabledFileSize;
  order->Filter_EnabledSkipHiddenFile = attributes && request.Filter_EnabledSkipHiddenFile;
  order->Filter_EnabledSkipSystemFile = attributes && request.Filter_EnabledSkipSystemFile;
  return order;
}

// A free slot when fewer than ten workers run and one is free, else {-1, nullptr}.
TFreeSlot TakeFreeSlot() {
  if (GetRunningTaskCount() >= kMaxCompareWorkers) return {-1, nullptr};
  return FindFreeSlot();
}

// Waits until fewer than ten workers run and a slot is free. The wait also ends at a cancel:
// a cancelled search dispatches nothing more anyway.
TFreeSlot WaitForFreeSlot(TTask& task) {
  for (;;) {
    SlotFreedEvent().Reset();
    const TFreeSlot slot = TakeFreeSlot();
    if (slot.Slot >= 0) return slot;
    if (task.CancellationToken().IsSignalled()) return {-1, nullptr};
    SlotFreedEvent().WaitFor(std::chrono::milliseconds(250));
  }
}

// Starts the worker for key's files in slot.
void StartWorker(TTask& task, const TSearchParameters& request, const std::string& key,
                 TKeyFiles& files, const TFreeSlot& slot, const TTask::TBody& compareBody) {
  auto order = MakeOrder(request, key, files);
  auto worker = TTask::Create(compareBody, kCompareTaskName);
  worker->MonitorWith(*slot.Monitor).SetParameter(kCompareParamName, std::move(order));
  // The worker is recorded before it runs: its end may be handled at once.
  AddRunningTask(worker);
  SetSlotTask(slot.Slot, worker->UniqueID());
  if (task.CancellationToken().IsSignalled()) worker->CancellationToken().Signal();
  try {
    worker->Run();
  } catch (const std::exception& error) {
    DebugTrace("cannot start the worker for %s: %s", key.c_str(), error.what());
    RemoveRunningTask(worker);
    ReleaseSlot(worker->UniqueID());
  }
}

// Starts a worker for each extension with files, the largest lists first: a large one
// dispatched last, once a slot frees, would run alone at the end while the other cores idle.
// The files of the last root are listed here, extension by extension, from lastIndex: each
// worker starts as soon as its list is whole and a slot is free, while the next lists are
// built. lastIndex goes as soon as every list is built, before any wait for a slot, so that
// it never lies in memory beside ten running workers.
void DispatchWorkers(TTask& task, const TSearchParameters& request, const TStringArray& masks,
                     TExtensionMap& extensions, std::unique_ptr<TNTFSFileSearchManager> lastIndex,
                     const TTask::TBody& compareBody) {
  struct TPlanned {
    const std::string* Mask;
    std::string Key;
    std::size_t Expected;
  };
  std::vector<TPlanned> plan;
  for (const std::string& mask : masks) {
    std::string key = mask.substr(2);
    const auto listed = extensions.Files.find(key);
    std::size_t expected = listed == extensions.Files.end() ? 0 : listed->second.Paths.size();
    if (lastIndex != nullptr) expected += lastIndex->CountFilterFiles(mask.substr(1));
    if (expected > 0) plan.push_back({&mask, std::move(key), expected});
  }
  std::stable_sort(plan.begin(), plan.end(),
                   [](const TPlanned& a, const TPlanned& b) { return a.Expected > b.Expected; });
  std::vector<const TPlanned*> deferred;
  for (const TPlanned& planned : plan) {
    if (task.CancellationToken().IsSignalled()) return;
    if (lastIndex != nullptr) {
      std::vector<TFileFacts> facts;
      std::vector<std::string> found = lastIndex->GetFilterFiles(planned.Mask->substr(1), &facts);
      if (!found.empty()) extensions.Entry(planned.Key).AddBatch(found, facts);
    }
    const auto files = extensions.Files.find(planned.Key);
    if (files == extensions.Files.end() || files->second.Paths.empty()) continue;
    const TFreeSlot slot = deferred.empty() ? TakeFreeSlot() : TFreeSlot{-1, nullptr};
    if (slot.Slot < 0) {
      // No slot now: the list waits until every list is built.
      deferred.push_back(&planned);
      continue;
    }
    StartWorker(task, request, planned.Key, files->second, slot, compareBody);
  }
  if (lastIndex != nullptr) {
    // Every list is built: the index's memory goes back before the workers need more.
    lastIndex.reset();
    ReturnFreeMemory();
  }
  for (const TPlanned* planned : deferred) {
    if (task.CancellationToken().IsSignalled()) return;
    const TFreeSlot slot = WaitForFreeSlot(task);
    if (slot.Slot < 0) return;
    StartWorker(task, request, planned->Key, extensions.Files[planned->Key], slot, compareBody);
  }
}

void WaitForWorkers() {
  for (;;) {
    SlotFreedEvent().Reset();
    if (GetRunningTaskCount() == 0) return;
    SlotFreedEvent().WaitFor(std::chrono::milliseconds(1000));
  }
}

// The accepted masks of extensions, each once. The index matches extensions ignoring the case
// of ASCII letters, so "*.mp3" and "*.MP3" list the same files: kept both, they would make two
// workers that report every group twice. The first spelling wins.
TStringArray AcceptedMasks(const std::string& extensions) {
  TStringArray masks;
  SplitText(extensions, MakeSeparatorSet(";"), false, masks);
  TStringArray kept;
  kept.reserve(masks.size());
  // Masks the same but for the case of ASCII letters (SameFileName) have one folded form.
  std::unordered_set<std::string> seen;
  seen.reserve(masks.size());
  for (std::string& mask : masks) {
    if (!IsAcceptedMask(mask)) continue;
    std::string folded = mask;
    for (char& c : folded) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (seen.insert(std::move(folded)).second) kept.push_back(std::move(mask));
  }
  return kept;
}

// What the workers learned is worth keeping even from a cancelled search: every sum was
// read from a file in the identity it is kept under.
void OpenSearchCache(const TSearchParameters& request) {
  SetSearchChecksumCache(nullptr);
  if (!request.UseChecksumCache) return;
  std::string warning;
  std::shared_ptr<TChecksumCache> cache =
      TChecksumCache::Open(TChecksumCache::DefaultPath(), warning);
  if (!warning.empty()) DebugTrace("checksum cache: %s", warning.c_str());
  SetSearchChecksumCache(std::move(cache));
}

void CloseSearchCache() {
  const std::shared_ptr<TChecksumCache> cache = SearchChecksumCache();
  SetSearchChecksumCache(nullptr);
  if (cache != nullptr) (void)cache->Flush();
}

void RunSearch(TTask& task, const TTask::TBody& compareBody) {
  const std::shared_ptr<TSearchParameters> request = TakeRequest(task);
  if (request == nullptr || request->Folders.empty() || request->Extensions.empty()) return;

  const TSeparatorSet semicolon = MakeSeparatorSet(";");
  const TStringArray masks = AcceptedMasks(request->Extensions);
  if (masks.empty()) return;
  TStringArray roots;
  SplitText(request->Folders, semicolon, false, roots);
  if (roots.empty()) return;

  const auto total = static_cast<std::int32_t>(masks.size());
  SetTotalCount(total);
  SetPendingCount(total);
  task.Send(kMsgPendingCountSet, std::int64_t{total});

  OpenSearchCache(*request);
  const std::uint64_t bytesBefore = ContentBytesAsked();
  TExtensionMap extensions;
  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<TNTFSFileSearchManager> lastIndex = CollectFiles(task, roots, masks, extensions);
  DebugTrace("search: indexed in %lld ms",
             static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count()));
  if (lastIndex == nullptr) {
    // The indexes are gone, but their memory would stay with this thread while the workers
    // take their records from heaps of their own: on a large tree, nearly a fifth of the peak.
    ReturnFreeMemory();
  }
  if (!task.CancellationToken().IsSignalled())
    DispatchWorkers(task, *request, masks, extensions, std::move(lastIndex), compareBody);
  WaitForWorkers();
  DebugTrace("search: compared in %lld ms",
             static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count()));
  DebugTrace("search: %llu bytes of content asked for",
             static_cast<unsigned long long>(ContentBytesAsked() - bytesBefore));
  CloseSearchCache();

  SetPendingCount(0);
  task.Send(kMsgPendingCountSet, std::int64_t{0});
  if (task.CancellationToken().IsSignalled()) ClearDuplicateFileMaps();
}

// The search task's entry. A failure of the search itself (memory, say) must not end the task
// while workers it started still run: the end of the task is the end of the search for the
// control. So the workers are cancelled and awaited, and the partial result is dropped.
void SearchEntry(TTask& task, const TTask::TBody& compareBody) {
  try {
    RunSearch(task, compareBody);
    return;
  } catch (const std::exception& error) {
    DebugTrace("the search failed: %s", error.what());
  } catch (...) {
    DebugTrace("the search failed");
  }
  try {
    task.CancellationToken().Signal();
    CancelRunningTasks();
    WaitForWorkers();
    SetSearchChecksumCache(nullptr);
    ClearDuplicateFileMaps();
    SetPendingCount(0);
    task.Send(kMsgPendingCountSet, std::int64_t{0});
  } catch (...) {
    DebugTrace("the search could not be wound up");
  }
}

}  // namespace

bool IsAcceptedMask(const std::string& mask) {
  return mask.size() >= 3 && mask[0] == '*' && mask[1] == '.' && mask[2] != '\\' && mask[2] != '-';
}

TTask::TBody MakeSearchTaskBody(TTask::TBody compareBody) {
  if (!compareBody) compareBody = CompareWorkerBody;
  return [compareBody = std::move(compareBody)](TTask& task) { SearchEntry(task, compareBody); };
}

}  // namespace brindle
