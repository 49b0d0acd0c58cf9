/*
 * Marks each file of a duplicate group as kept, reference or extra copy, and sums those marks into
 * totals. Create resolves the reference folders and each "in:" folder into folder sets. PlanGroup
 * then finds each file's folder in FFolderIndex, and resolves a folder not seen before once
 * through AddFolder into a row of FStride flags in FFolderFlags. Inside reads those flags. A
 * reference hit ends the plan for the group; otherwise Narrow applies the rules to FRunning and
 * the smallest surviving path is kept. The scratch vectors are reused from group to group, so one
 * planner plans one group at a time.
 */
#include "search/KeepPlanner.h"

#include <fnmatch.h>

#include <algorithm>
#include <numeric>
#include <utility>

namespace brindle {
namespace {

// Counts every "/" in the path: "/a/b/c.txt" gives 3. The shallowest and deepest rules compare
// these counts.
std::int64_t FolderLevels(const std::string& path) {
  return static_cast<std::int64_t>(std::count(path.begin(), path.end(), '/'));
}

// Modification time: the exact one the search read, then the day count (the one a record built
// without an identity carries).
std::pair<std::int64_t, double> ModificationTime(const TFileProperties& file) {
  // Pairs compare ModifiedNs first, so the day count decides only between files whose nanosecond
  // times are equal.
  return {file.FileIdentity.ModifiedNs, file.FileModifieddatetime};
}

const char* FileNameOf(const std::string& path) {
  // The result points into path's own buffer and stays valid only while path lives unchanged:
  // "/a/b.jpg" gives "b.jpg".
  return path.c_str() + (path.rfind('/') + 1);  // npos + 1 is 0: a path without "/"
}

// Counts one group and walks its marks. sizeOf(i) must give the size of the file that mark i
// belongs to. Kept files count toward nothing but the group.
template <typename TSizeOf>
void AddGroup(TKeepTotals& totals, std::span<const TKeepMark> marks, TSizeOf sizeOf) {
  ++totals.Groups;
  bool extra = false;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    switch (marks[i]) {
      case TKeepMark::kmExtraCopy:
        extra = true;
        ++totals.ExtraCopies;
        // An unknown size, held as a negative number, adds 0 rather than lowering the total.
        totals.ExtraBytes += std::max<std::int64_t>(0, sizeOf(i));
        break;
      case TKeepMark::kmKept:
        break;
      case TKeepMark::kmReference:
        ++totals.ReferenceFiles;
        break;
    }
  }
  if (extra) ++totals.GroupsWithExtraCopies;
}

}  // namespace

void TKeepTotals::Add(std::span<const TFileProperties* const> files,
                      std::span<const TKeepMark> marks) {
  // Marks are cut to the shorter of the two spans, so sizeOf never indexes past files. Files still
  // counts every file, including any without a mark.
  AddGroup(*this, marks.first(std::min(marks.size(), files.size())),
           [&](std::size_t i) { return files[i]->FileSize; });
  Files += static_cast<std::int64_t>(files.size());
}

// Same as the span overload; each of group.Files is dereferenced, so none may be null where a mark
// exists.
void TKeepTotals::Add(const TDuplicateGroup& group, std::span<const TKeepMark> marks) {
  AddGroup(*this, marks.first(std::min(marks.size(), group.Files.size())),
           [&](std::size_t i) { return group.Files[i]->FileSize; });
  Files += static_cast<std::int64_t>(group.Files.size());
}

std::unique_ptr<TKeepPlanner> TKeepPlanner::Create(const TKeepRuleChain& chain,
                                                   const std::vector<std::string>& referenceFolders,
                                                   std::string& error) {
  // Only "in:" rules and reference folders ever need a folder resolved.
  const bool hasInRule =
      std::any_of(chain.Rules.begin(), chain.Rules.end(),
                  [](const TKeepRule& rule) { return rule.Kind == TKeepRuleKind::krInFolder; });
  // The mount table is read only when a folder is to be resolved.
  std::shared_ptr<TFolderPlaces> places;
  // With neither present, places stays null and the mount table is never read.
  if (hasInRule || !referenceFolders.empty()) places = std::make_shared<TFolderPlaces>();
  return Create(chain, referenceFolders, std::move(places), error);
}

std::unique_ptr<TKeepPlanner> TKeepPlanner::Create(const TKeepRuleChain& chain,
                                                   const std::vector<std::string>& referenceFolders,
                                                   std::shared_ptr<TFolderPlaces> places,
                                                   std::string& error) {
  // new is used because the constructor is private, which std::make_unique cannot reach.
  std::unique_ptr<TKeepPlanner> planner(new TKeepPlanner());
  planner->FChain = chain;
  planner->FReferences = std::make_shared<TFolderSet>();
  planner->FPlaces = std::move(places);
  // Creates the shared resolver the first time it is needed, when the caller passed none, so every
  // folder set below resolves through the same places.
  const auto resolver = [&]() -> TFolderPlaces& {
    if (!planner->FPlaces) planner->FPlaces = std::make_shared<TFolderPlaces>();
    return *planner->FPlaces;
  };
  std::string problem;
  for (const std::string& folder : referenceFolders) {
    // All reference folders go into one set; the first one that fails to resolve ends Create with
    // the problem, prefixed for the person reading it.
    if (!planner->FReferences->Add(folder, resolver(), problem)) {
      error = "reference folder " + problem;
      return nullptr;
    }
  }
  // One set per "in:" rule, pushed in chain order, so FInFolders[k] is the k-th "in:" rule;
  // Narrow's inRule counter relies on that.
  for (const TKeepRule& rule : chain.Rules) {
    if (rule.Kind != TKeepRuleKind::krInFolder) continue;
    TFolderSet folder;
    if (!folder.Add(rule.Argument, resolver(), problem)) {
      error = "rule in:" + problem;
      return nullptr;
    }
    planner->FInFolders.push_back(std::move(folder));
  }
  // One flag for the reference folders plus one per "in:" rule: with two "in:" rules each folder's
  // row is 3 bytes.
  planner->FStride = 1 + planner->FInFolders.size();
  return planner;
}

bool TKeepPlanner::HasFolders() const {
  return !FReferences->Empty() || !FInFolders.empty();
}

// Used for a file's other names, which the batch lookup in PlanGroup does not cover.
std::size_t TKeepPlanner::FolderFlags(const std::string& path) {
  const std::string_view folder = FolderOfPath(path);
  if (const std::uint32_t found = FFolderIndex.Find(folder); found != TFolderTextIndex::kNone)
    return found;
  return AddFolder(folder);
}

std::size_t TKeepPlanner::AddFolder(std::string_view folder) {
  // Looked up again because two files of one group can share a folder: both miss in FindMany, and
  // the second call here must find the row the first one made.
  if (const std::uint32_t found = FFolderIndex.Find(folder); found != TFolderTextIndex::kNone)
    return found;
  const std::size_t offset = FFolderFlags.size();
  // The new row starts all zero; it stays so when there is no resolver or the folder no longer
  // resolves.
  FFolderFlags.resize(offset + FStride, 0);
  // A folder that cannot be resolved any more holds files that are gone: inside nothing.
  if (const TFileSystemPlace* place = FPlaces ? FPlaces->FolderPlace(folder) : nullptr) {
    FFolderFlags[offset] = FReferences->ContainsFolder(*place) ? 1 : 0;
    for (std::size_t k = 0; k < FInFolders.size(); ++k)
      FFolderFlags[offset + 1 + k] = FInFolders[k].ContainsFolder(*place) ? 1 : 0;
  }
  // Offsets are kept as 32-bit values in the index, which limits FFolderFlags to offsets a uint32
  // can hold.
  FFolderIndex.Insert(folder, static_cast<std::uint32_t>(offset));
  return offset;
}

bool TKeepPlanner::Inside(std::size_t file, std::size_t flag) {
  // Relies on FFlagsOfFile having been filled for this group by PlanGroup, which it only does when
  // HasFolders is true. The file's main folder is checked first; its other names are resolved only
  // when that misses.
  if (FFolderFlags[FFlagsOfFile[file] + flag] != 0) return true;
  const std::vector<std::string>& others = FFiles[file]->FileOtherPaths;
  return std::any_of(others.begin(), others.end(), [&](const std::string& path) {
    return FFolderFlags[FolderFlags(path) + flag] != 0;
  });
}

bool TKeepPlanner::IsInReferenceFolder(const TFileProperties& file) {
  // Without reference folders, flag 0 is never set, so no lookup is needed.
  if (FReferences->Empty()) return false;
  // Works on any file, not only one of the group in hand; offset + 0 is the reference flag of the
  // folder's row.
  if (FFolderFlags[FolderFlags(file.FilePath)] != 0) return true;
  return std::any_of(file.FileOtherPaths.begin(), file.FileOtherPaths.end(),
                     [&](const std::string& path) { return FFolderFlags[FolderFlags(path)] != 0; });
}

void TKeepPlanner::PlanGroup(const TDuplicateGroup& group, std::vector<TKeepMark>& marks) {
  FPointers.clear();
  // The span handed on refers to FPointers, which is reused, so it is valid only until the next
  // call.
  for (const PFileProperties& file : group.Files) FPointers.push_back(file.get());
  PlanGroup(FPointers, marks);
}

void TKeepPlanner::PlanGroup(std::span<const TFileProperties* const> files,
                             std::vector<TKeepMark>& marks) {
  const std::size_t count = files.size();
  // Every file starts as an extra copy; an empty group leaves marks empty.
  marks.assign(count, TKeepMark::kmExtraCopy);
  if (count == 0) return;
  // FFiles points into the caller's span and is read by Narrow and Inside during this call only.
  FFiles = files;
  if (HasFolders()) {
    // The group's folders are looked up together, so that their waits for memory overlap.
    FFolderTexts.resize(count);
    FFlagsFound.resize(count);
    for (std::size_t i = 0; i < count; ++i) FFolderTexts[i] = FolderOfPath(files[i]->FilePath);
    // A miss comes back as kNone and is resolved one folder at a time below.
    FFolderIndex.FindMany(FFolderTexts, FFlagsFound);
    FFlagsOfFile.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      FFlagsOfFile[i] =
          FFlagsFound[i] != TFolderTextIndex::kNone ? FFlagsFound[i] : AddFolder(FFolderTexts[i]);
    }
  }
  if (!FReferences->Empty()) {
    bool anyInside = false;
    for (std::size_t i = 0; i < count; ++i) {
      // Every file inside a reference folder is marked, not just the first. When any is inside,
      // the rest stay extra copies and the chain is skipped; when all are inside, none is an extra
      // copy.
      if (Inside(i, 0)) {
        marks[i] = TKeepMark::kmReference;
        anyInside = true;
      }
    }
    if (anyInside) return;
  }
  FRunning.resize(count);
  // FRunning holds indices 0 to count-1 in the search's order, and the erasing below keeps that
  // order.
  std::iota(FRunning.begin(), FRunning.end(), 0U);
  if (FChain.Rules.empty()) FRunning.resize(1);  // no rule: the search's first, as "first"
  std::size_t inRule = 0;
  for (const TKeepRule& rule : FChain.Rules) {
    // Once one file is left, no later rule can change the choice.
    if (FRunning.size() == 1) break;
    Narrow(rule, inRule);
    // Counted after Narrow, so the k-th "in:" rule reads flag 1 + k.
    if (rule.Kind == TKeepRuleKind::krInFolder) ++inRule;
  }
  // Breaks any tie left by the rules: with survivors "/b/x" and "/a/x", "/a/x" is kept whatever
  // their order in the group. After "first" only one index is left.
  const auto kept = std::min_element(FRunning.begin(), FRunning.end(), [&](auto a, auto b) {
    return files[a]->FilePath < files[b]->FilePath;
  });
  marks[*kept] = TKeepMark::kmKept;
}

void TKeepPlanner::Narrow(const TKeepRule& rule, std::size_t inRule) {
  // The files whose key is the best one (largest when largest is true).
  const auto keepBest = [this](auto key, bool largest) {
    auto best = key(*FFiles[FRunning.front()]);
    for (const std::uint32_t i : FRunning) {
      const auto value = key(*FFiles[i]);
      if (largest ? best < value : value < best) best = value;
    }
    std::erase_if(FRunning, [&](std::uint32_t i) { return key(*FFiles[i]) != best; });
  };
  // The files that match, unless none does.
  const auto keepMatching = [this](auto matches) {
    const bool any = std::any_of(FRunning.begin(), FRunning.end(), matches);
    if (any) std::erase_if(FRunning, [&](std::uint32_t i) { return !matches(i); });
  };
  const auto pathLength = [](const TFileProperties& file) { return file.FilePath.size(); };
  const auto levels = [](const TFileProperties& file) { return FolderLevels(file.FilePath); };
  switch (rule.Kind) {
    case TKeepRuleKind::krFirst:
      // Keeps the earliest survivor in the search's order, since earlier rules only erased and
      // never reordered.
      FRunning.resize(1);  // the running files stay in the search's order
      break;
    case TKeepRuleKind::krNewest:
      keepBest(ModificationTime, true);
      break;
    case TKeepRuleKind::krOldest:
      keepBest(ModificationTime, false);
      break;
    case TKeepRuleKind::krShortestPath:
      keepBest(pathLength, false);
      break;
    case TKeepRuleKind::krLongestPath:
      keepBest(pathLength, true);
      break;
    case TKeepRuleKind::krShallowest:
      keepBest(levels, false);
      break;
    case TKeepRuleKind::krDeepest:
      keepBest(levels, true);
      break;
    case TKeepRuleKind::krName:
      keepMatching([&](std::uint32_t i) {
        // Only the name is matched, so "/" in the path never meets the pattern. With flags 0, "*"
        // and "?" also match a leading ".". fnmatch returns 0 on a match.
        return fnmatch(rule.Argument.c_str(), FileNameOf(FFiles[i]->FilePath), 0) == 0;
      });
      break;
    case TKeepRuleKind::krInFolder:
      // Flag 1 + inRule is this rule's folder, counting also the file's other names.
      keepMatching([&](std::uint32_t i) { return Inside(i, 1 + inRule); });
      break;
  }
}

}  // namespace brindle
