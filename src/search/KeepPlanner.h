#pragma once
// TKeepPlanner: which files of each duplicate group are kept, and which are the extra copies
// to act on, by a rule chain (search/KeepRules.h) and reference folders.
//
// For one group, its files in the search's order:
// - A file inside a reference folder (search/FolderSet.h) is always kept. When the group has
//   any, all of those are kept and every other file is an extra copy; the chain is not asked.
//   A group whose files are all inside has no extra copy.
// - Otherwise the chain's rules narrow the files in turn (a rule that matches none of them
//   leaves them all), and of the files left the one with the smallest path in byte order is
//   kept: exactly one file, and for a chain without "first" the same one whatever the order of
//   the files.
// - The default, an empty chain or {first} without reference folders, keeps the first file:
//   the search's own preselection.
//
// Cost: each folder of a result is resolved once (one statx), and whether it lies inside each
// folder of the plan is kept with it; a file then costs one lookup of its folder's text.
// Without reference folders and "in:" rules no folder is looked at.
//
// Owned by one thread at a time (it remembers the folders it has resolved); the wizard's task
// thread or brindle-cli's main thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FolderPlace.h"
#include "platform/FolderTextIndex.h"
#include "search/FolderSet.h"
#include "search/KeepRules.h"
#include "search/SearchTypes.h"

namespace brindle {

enum class TKeepMark : std::uint8_t {
  kmExtraCopy,  // not kept: the file to delete, trash or move
  kmKept,       // the file the rule chain keeps
  kmReference   // inside a reference folder: kept, never acted on
};

// What a plan keeps, summed over groups.
struct TKeepTotals {
  std::int64_t Groups = 0;
  std::int64_t Files = 0;
  std::int64_t ExtraCopies = 0;            // files marked kmExtraCopy
  std::int64_t ExtraBytes = 0;             // their sizes (an unknown size counts 0)
  std::int64_t GroupsWithExtraCopies = 0;  // groups with at least one of them
  std::int64_t ReferenceFiles = 0;         // files marked kmReference

  // Adds one group: its files and their marks, one each.
  void Add(std::span<const TFileProperties* const> files, std::span<const TKeepMark> marks);
  void Add(const TDuplicateGroup& group, std::span<const TKeepMark> marks);
};

class TKeepPlanner {
 public:
  // Resolves the folders of the chain's "in:" rules and the reference folders now (symbolic
  // links followed). nullptr, with a message for a person in error, when one does not exist or
  // is not a folder.
  [[nodiscard]] static std::unique_ptr<TKeepPlanner> Create(
      const TKeepRuleChain& chain, const std::vector<std::string>& referenceFolders,
      std::string& error);
  // The same with a resolver of the caller's, which remembers the folders it has resolved
  // for every planner that shares it: a new chain for the same result then costs no system
  // call for the result's folders. Only one thread at a time may use the planners that share
  // one resolver.
  [[nodiscard]] static std::unique_ptr<TKeepPlanner> Create(
      const TKeepRuleChain& chain, const std::vector<std::string>& referenceFolders,
      std::shared_ptr<TFolderPlaces> places, std::string& error);

  // True when there are reference folders or "in:" rules: only then is a folder looked at.
  [[nodiscard]] bool HasFolders() const;

  // Marks each file of one group, in the group's order (marks gets one entry per file). The
  // files must not be null.
  void PlanGroup(std::span<const TFileProperties* const> files, std::vector<TKeepMark>& marks);
  void PlanGroup(const TDuplicateGroup& group, std::vector<TKeepMark>& marks);

  // True when the file lies inside a reference folder (by its path or another of its names).
  [[nodiscard]] bool IsInReferenceFolder(const TFileProperties& file);

  [[nodiscard]] const TKeepRuleChain& Chain() const { return FChain; }
  // The resolved reference folders, for the action service's own check.
  [[nodiscard]] std::shared_ptr<const TFolderSet> ReferenceFolders() const { return FReferences; }

 private:
  TKeepPlanner() = default;
  // Offset into FFolderFlags of the flags of the file's folder: [0] inside a reference folder,
  // [1 + k] inside the folder of the k-th "in:" rule.
  [[nodiscard]] std::size_t FolderFlags(const std::string& path);
  [[nodiscard]] std::size_t AddFolder(std::string_view folder);
  // Whether file (of the group in hand) is inside: flag 0 for the reference folders, 1 + k for
  // the k-th "in:" rule.
  [[nodiscard]] bool Inside(std::size_t file, std::size_t flag);
  void Narrow(const TKeepRule& rule, std::size_t inRule);

  TKeepRuleChain FChain;
  std::shared_ptr<TFolderSet> FReferences;
  std::vector<TFolderSet> FInFolders;  // one per "in:" rule, in chain order
  std::shared_ptr<TFolderPlaces> FPlaces;
  std::size_t FStride = 1;
  TFolderTextIndex FFolderIndex;  // folder text -> offset into FFolderFlags
  std::vector<std::uint8_t> FFolderFlags;
  // Scratch of PlanGroup, kept between groups.
  std::span<const TFileProperties* const> FFiles;
  std::vector<std::string_view> FFolderTexts;
  std::vector<std::uint32_t> FFlagsFound;
  std::vector<std::size_t> FFlagsOfFile;
  std::vector<std::uint32_t> FRunning;
  std::vector<const TFileProperties*> FPointers;
};

}  // namespace brindle
