#pragma once
// TActionService: deletes, trashes, moves or links chosen files of duplicate groups, checking
// each one first, reporting each one as it is handled, and tallying the run. One object is one run:
// one brindle-cli call, or one delete/move task of the wizard.
//
// Rules, per file to act on (a "target"):
// - It must not lie inside one of the request's reference folders (search/FolderSet.h), asked
//   afresh of the filesystem right before it is handled: such a file is refused whatever the
//   caller asked, so that no error in choosing the targets can touch a reference folder.
// - Its group's content must have been proven equal byte for byte (TDuplicateGroup::
//   ContentProven), unless the caller consented to acting on that group without the proof.
// - The copy to keep is every file of the group that is not a target. Right before each action
//   those files are checked in order; the first one that still exists unchanged (and is not
//   the target itself under another name, nor a file this run has already acted on) is handed
//   to the platform operation, which checks target and copy once more. When none passes, the
//   target is skipped. A group whose every file is a target keeps no copy: it is emptied only
//   with the caller's consent for that group.
// - Each file is decided at most once per run, keyed by its path and the identity the search
//   saw. When the same file is met again (the same files in two groups, as masks that differ
//   only in case give), it is not touched again: a file done before is reported "already done",
//   any other is reported again with its first result and Repeated set, and counted once.
// - Every check and every action is the platform layer's (platform/FileOperations.h).
// - A dry run checks as a real run would and changes nothing; a file it would act on counts as
//   done (and no longer as a copy to keep) for the rest of the run.
// - Linking (shared extents or a hard link, platform/FileLinks.h) replaces a target by a link to
//   the copy to keep found as above; a group without such a copy has nothing to link to. A hard
//   link moves the kept file's change time: the run then knows the kept file by its new identity,
//   so that every further copy of the group links to it too. A hard link to a kept file inside a
//   reference folder is never made (an edit through the copy's path would change that file).
// - The cancel token is looked at before each file; once it is signalled, every target not
//   yet handled is reported as cancelled. The file in hand is always finished.
//
// Threads: everything runs on the caller's thread (the wizard's task thread, brindle-cli's main
// thread), the outcome callback included, once per target met and before the next one starts.
// The groups handed to Run must not change until it returns. No global state. Throws nothing
// but std::bad_alloc and what the callback throws.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Task.h"
#include "platform/FileIdentity.h"
#include "platform/FileOperations.h"
#include "platform/FolderPlace.h"
#include "search/FolderSet.h"
#include "search/SearchTypes.h"
#include "store/Journal.h"

namespace brindle {

class TActionJournal;

enum class TDuplicateAction : std::uint8_t {
  daDelete,
  daTrash,
  daMove,
  daShareExtents,  // the kernel shares the kept file's extents with the target's
  daHardLink       // the target's name becomes a hard link of the kept file
};

enum class TActionResult : std::uint8_t {
  arDone,             // deleted, trashed, moved or linked (in a dry run: would be)
  arAlreadyDone,      // met again after this run acted on it
  arSkipped,          // a check said no; the file was not touched; Reason says why
  arFailed,           // the operation was tried and did not complete; Reason has the system's text
  arNotProven,        // its group's content was not proven equal and there is no consent
  arWouldEmptyGroup,  // every file of its group is a target and there is no consent to that
  arInReferenceFolder,  // it lies inside a reference folder: never acted on
  arCancelled           // not handled: the run was cancelled first
};

// A group of the search's result, as the result names it: extension and group number.
struct TActionGroupKey {
  std::string Extension;
  std::int32_t Number = 0;
  auto operator<=>(const TActionGroupKey&) const = default;
};

// One group to act on. Targets are indexes into Group->Files, handled in the order given; an
// index out of range or given twice is ignored.
struct TActionGroup {
  TActionGroupKey Key;
  const TDuplicateGroup* Group = nullptr;
  std::vector<std::size_t> Targets;
};

// The group's targets as they are handled: in the order given, without indexes out of range,
// given twice or of missing files; isTarget is set for each (sized to the group's files).
[[nodiscard]] std::vector<std::size_t> UsableTargets(const TActionGroup& group,
                                                     std::vector<bool>& isTarget);

struct TActionRequest {
  TDuplicateAction Action = TDuplicateAction::daDelete;
  std::string MoveTarget;  // daMove: the folder the files go to
  bool DryRun = false;
  // The caller's explicit consents, each for the groups it names.
  std::set<TActionGroupKey> ActOnUnproven;  // act although the content was not proven
  std::set<TActionGroupKey> EmptyGroups;    // act although no copy is kept
  // Folders whose files are never acted on, and whose files are never hard-linked to; null or
  // empty: none.
  std::shared_ptr<const TFolderSet> ReferenceFolders;
  // Records the run (search/ActionJournal.h); null: not recorded. Never used in a dry run.
  TActionJournal* Journal = nullptr;
};

struct TActionFileOutcome {
  TActionGroupKey Group;
  std::size_t FileIndex = 0;  // index of the file in its group
  std::string Path;
  std::int64_t Size = 0;
  TActionResult Result = TActionResult::arDone;
  std::string Reason;     // empty for done and already done
  std::string NewPath;    // where a moved or trashed file is now (a dry-run move: where it would
                          // go); also set with arFailed when a move copied the file but kept
                          // the original
  bool Repeated = false;  // the file was met before in this run (arAlreadyDone, or a repeated
                          // not-done result); not counted again in the tally
  // Shared extents: arFailed because the kernel shared only the first pieces (Reason says how
  // many bytes) before it refused the rest; the file is whole, partly sharing the kept file's.
  bool PartlyDone = false;
  // Hard link: leftovers of an interrupted earlier run found beside this file and kept,
  // because they could not be proven redundant.
  std::vector<std::string> LeftoversKept;
};

// Counts of one run. Every target met is counted once, except that a repeated meeting counts
// only in AlreadyDone (and not at all when the file was not done the first time).
struct TActionTally {
  std::int64_t Done = 0;
  std::int64_t AlreadyDone = 0;
  std::int64_t Skipped = 0;
  std::int64_t Failed = 0;      // PartlyDone results not included
  std::int64_t PartlyDone = 0;  // shared extents: only partly shared
  std::int64_t NotProven = 0;
  std::int64_t WouldEmptyGroup = 0;
  std::int64_t InReferenceFolder = 0;
  std::int64_t Cancelled = 0;
  std::int64_t DoneBytes = 0;  // sizes of the files done, as the search saw them
  bool Interrupted = false;    // the cancel token stopped the run
  // Targets that were met and not acted on for a reason other than cancellation.
  [[nodiscard]] std::int64_t NotActedOn() const {
    return Skipped + Failed + PartlyDone + NotProven + WouldEmptyGroup + InReferenceFolder;
  }
};

using TActionOutcomeHandler = std::function<void(const TActionFileOutcome&)>;

class TActionService {
 public:
  // cancel must outlive the service; onOutcome may be empty.
  TActionService(TActionRequest request, const TCancellationToken& cancel,
                 TActionOutcomeHandler onOutcome);

  // Handles the groups in order. May be called again with more groups: still the same run.
  void Run(const std::vector<TActionGroup>& groups);
  void Run(const TActionGroup& group);

  // Puts back what a journaled run did (its entries, from TJournal::Entries), each file with
  // the same care as an action: only the file the action left, never replacing what is in its
  // place now (search/ActionUndo.cpp). Request.Journal records the undo as a run of its own.
  void Undo(const std::vector<TJournalEntry>& entries, TJournalAction undone);

  [[nodiscard]] const TActionTally& Tally() const { return FTally; }

 private:
  // A file as this run knows it: the path and the identity the search saw.
  struct TFileKey {
    std::string Path;
    TFileIdentity Identity;
    bool operator<(const TFileKey& other) const;
  };
  struct TDecision {
    TActionResult Result = TActionResult::arDone;
    std::string Reason;
    std::string NewPath;
    bool Partly = false;
    std::vector<std::string> Leftovers{};
  };

  [[nodiscard]] TDecision Decide(const TActionGroup& group, std::size_t target,
                                 const std::vector<bool>& isTarget);
  [[nodiscard]] bool InReferenceFolder(const TFileProperties& file);
  [[nodiscard]] TDecision Act(const TFileProperties& target, const TFileProperties* keep);
  [[nodiscard]] TDecision Link(const TFileProperties& target, const TFileProperties* keep);
  // A copy to keep as this run knows it now (a hard link moved its change time).
  [[nodiscard]] TSeenFile KeepSeen(const TFileProperties& keep) const;
  [[nodiscard]] const TFileProperties* FindCopyToKeep(const TActionGroup& group, std::size_t target,
                                                      const std::vector<bool>& isTarget) const;
  void Report(const TActionGroup& group, std::size_t index, const TDecision& decision,
              bool repeated);
  void Count(TActionResult result, std::int64_t size, bool partly = false);
  [[nodiscard]] TDecision UndoOne(const TJournalEntry& entry, TJournalAction undone);

  TActionRequest FRequest;
  const TCancellationToken& FCancel;
  TActionOutcomeHandler FOnOutcome;
  std::map<TFileKey, TDecision> FDecided;
  std::map<TFileKey, TFileIdentity> FKeepNow;
  std::unique_ptr<TFolderPlaces> FPlaces;  // made for the first file a reference folder may hold
  TActionTally FTally;
};

}  // namespace brindle
