#pragma once
// TActionJournal: writes one run of the action service into the journal (store/Journal.h):
// the run and its lock when it is made, each batch's intents before any of its files is
// touched, each file's outcome right after it, the run's end when it goes. Without a journal,
// or once a write failed, the run goes on unrecorded and Recorded() is false: the caller says
// that the run cannot be undone.
//
// Owned by whoever starts the run, used by TActionService on the run's thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "search/SearchTypes.h"
#include "store/Journal.h"

namespace brindle {

struct TActionGroup;
enum class TActionResult : std::uint8_t;

class TActionJournal {
 public:
  // journal may be null (no journal: nothing is recorded).
  TActionJournal(TJournal* journal, TJournalAction action, const std::string& moveTarget,
                 std::int64_t undoOf = 0);
  ~TActionJournal();
  TActionJournal(const TActionJournal&) = delete;
  TActionJournal& operator=(const TActionJournal&) = delete;

  // The batch's intents, committed together: each target file of the group.
  void Intents(const TActionGroup& group, const std::vector<std::size_t>& targets);
  // The outcome of one target met in the batch.
  void Outcome(const TActionGroup& group, std::size_t index, TActionResult result,
               const std::string& newPath, const std::string& reason);

  // An undo's batch: entries with UndoOf, Path and Target set; Ids filled in.
  void UndoIntents(std::vector<TJournalEntry>& entries);
  void UndoOutcome(TJournalEntry& entry, bool done, const std::string& reason);

  [[nodiscard]] bool Recorded() const { return FRun != 0 && !FFailed; }
  [[nodiscard]] std::int64_t RunId() const { return FRun; }

 private:
  void Fail() { FFailed = true; }

  TJournal* FJournal;
  TJournalAction FAction;
  std::int64_t FRun = 0;
  bool FFailed = false;
  // The open intents of this run, by group and file index.
  std::map<std::pair<const TDuplicateGroup*, std::size_t>, TJournalEntry> FOpen;
};

}  // namespace brindle
