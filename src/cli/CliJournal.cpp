/*
 * Handles the journal for brindle-cli. OpenJournal opens it from the data folder, reports any
 * warning and settles runs that died; ShowHistory and UndoRun both start with it. UndoRun turns
 * "last" or an id into a run and turns away undo runs and shared-extent runs. It then replays the
 * run's entries through TActionService and records the undo as a new jaUndo run linked to the
 * original.
 */
#include "cli/CliJournal.h"

#include <charconv>
#include <ctime>

#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "search/ActionJournal.h"
#include "search/ActionService.h"
#include "search/JournalRecovery.h"
#include "store/Database.h"

namespace brindle::cli {
namespace {

// The closing return covers only a value outside the listed enumerators.
const char* ActionName(TJournalAction action) {
  switch (action) {
    case TJournalAction::jaDelete:
      return "delete";
    case TJournalAction::jaTrash:
      return "trash";
    case TJournalAction::jaMove:
      return "move";
    case TJournalAction::jaShareExtents:
      return "link-shared";
    case TJournalAction::jaHardLink:
      return "link-hard";
    case TJournalAction::jaUndo:
      return "undo";
  }
  return "";
}

std::string LocalTime(std::int64_t ns) {
  // Integer division drops the sub-second part, e.g. 5'500'000'000 ns becomes 5 s.
  const std::time_t seconds = static_cast<std::time_t>(ns / 1'000'000'000);
  std::tm local{};
  // localtime_r is the POSIX reentrant form of localtime; it fills local and shares no static
  // buffer.
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

const char* UndoneText(const TJournalRun& run) {
  // Files 4 with Undone 4 gives "undone", Undone 2 gives "partly undone", Undone 0 gives "". A run
  // of zero files is never "undone".
  if (run.Files > 0 && run.Undone == run.Files) return "undone";
  if (run.Undone > 0) return "partly undone";
  return "";
}

}  // namespace

std::unique_ptr<TJournal> OpenJournal(std::FILE* err) {
  std::string warning;
  std::unique_ptr<TJournal> journal = TJournal::Open(DataFolder(), warning);
  if (!warning.empty()) std::fprintf(err, "brindle-cli: journal: %s\n", warning.c_str());
  // Dead runs are settled before any caller reads or writes the journal; the result of that step
  // is ignored.
  if (journal) (void)CompleteDeadRuns(*journal);
  return journal;
}

int ShowHistory(bool json, std::FILE* out, std::FILE* err) {
  const std::unique_ptr<TJournal> journal = OpenJournal(err);
  if (!journal) return kExitFailure;
  const std::vector<TJournalRun> runs = journal->Runs();
  if (!json) {
    for (const TJournalRun& run : runs) {
      std::string line = std::to_string(run.Id) + "  " + LocalTime(run.StartedNs) + "  " +
                         ActionName(run.Action) + "  " + std::to_string(run.Files) + " file(s)  " +
                         std::to_string(run.Bytes) + " bytes";
      // An empty state adds nothing to the line.
      if (const char* undone = UndoneText(run); undone[0] != '\0')
        line += std::string("  ") + undone;
      // A FinishedNs of zero marks a run that has not finished.
      if (run.FinishedNs == 0) line += "  (running)";
      std::fprintf(out, "%s\n", line.c_str());
    }
    return kExitOk;
  }
  std::string text = "[";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const TJournalRun& run = runs[i];
    text += i == 0 ? "\n" : ",\n";
    text += "  {\"id\": " + std::to_string(run.Id) + ", \"started\": ";
    AppendJsonString(text, LocalTime(run.StartedNs));
    text += ", \"action\": ";
    AppendJsonString(text, ActionName(run.Action));
    text += ", \"files\": " + std::to_string(run.Files) +
            ", \"bytes\": " + std::to_string(run.Bytes) +
            ", \"undone\": " + std::to_string(run.Undone);
    if (run.UndoOf != 0) text += ", \"undo_of\": " + std::to_string(run.UndoOf);
    text += ", \"state\": ";
    // Unlike the text form, JSON always has a "state" member, "" when nothing was undone.
    AppendJsonString(text, UndoneText(run));
    text += "}";
  }
  // No runs gives "[]".
  text += runs.empty() ? "]\n" : "\n]\n";
  std::fputs(text.c_str(), out);
  return kExitOk;
}

int UndoRun(const std::string& which, const TCancellationToken& cancel, std::FILE* out,
            std::FILE* err) {
  const std::unique_ptr<TJournal> journal = OpenJournal(err);
  if (!journal) return kExitFailure;
  std::int64_t id = 0;
  if (which == "last") {
    id = journal->LastUndoableRun();
    // "last" with nothing to undo is not an error: the status is still success.
    if (id == 0) {
      std::fprintf(out, "nothing to undo\n");
      return kExitOk;
    }
  } else {
    // The whole text must parse as a positive decimal. "12x", "0", "-3", "+5" and "" all leave id
    // at 0, which then reports an unknown run with the usage status.
    const auto [end, error] = std::from_chars(which.data(), which.data() + which.size(), id);
    if (error != std::errc() || end != which.data() + which.size() || id <= 0) id = 0;
  }
  // An id of 0 skips the lookup, so every bad id ends in the same message.
  const std::optional<TJournalRun> run = id != 0 ? journal->FindRun(id) : std::nullopt;
  if (!run) {
    std::fprintf(err, "brindle-cli: --undo: no run %s in the journal (see --history)\n",
                 which.c_str());
    return kExitUsage;
  }
  if (run->Action == TJournalAction::jaUndo) {
    std::fprintf(out, "run %lld is an undo; it cannot itself be undone\n",
                 static_cast<long long>(run->Id));
    return kExitFailure;
  }
  if (run->Action == TJournalAction::jaShareExtents) {
    std::fprintf(out, "run %lld shared extents: paths and bytes never changed; nothing to undo\n",
                 static_cast<long long>(run->Id));
    return kExitOk;
  }
  const std::vector<TJournalEntry> entries = journal->Entries(run->Id);
  // The undo is journaled as its own jaUndo run, with the id of the run it reverses passed as the
  // last argument.
  TActionJournal record(journal.get(), TJournalAction::jaUndo, {}, run->Id);
  TActionRequest request;
  request.Journal = &record;
  // Called once per file. Done prints "restored", cancelled prints nothing, and every other result
  // prints "skipped" with its reason.
  TActionService service(std::move(request), cancel, [&](const TActionFileOutcome& outcome) {
    if (outcome.Result == TActionResult::arDone) {
      std::fprintf(out, "restored %s\n", outcome.Path.c_str());
    } else if (outcome.Result != TActionResult::arCancelled) {
      std::fprintf(out, "skipped %s: %s\n", outcome.Path.c_str(), outcome.Reason.c_str());
    }
  });
  // Undo receives the original run's action along with its entries.
  service.Undo(entries, run->Action);
  const TActionTally& tally = service.Tally();
  // Cancelled files are counted as not restored together with those not acted on.
  std::fprintf(out, "run %lld: %lld file(s) restored, %lld not restored\n",
               static_cast<long long>(run->Id), static_cast<long long>(tally.Done),
               static_cast<long long>(tally.NotActedOn() + tally.Cancelled));
  if (!record.Recorded())
    std::fprintf(out, "the journal cannot be written: this undo is not recorded\n");
  // An interruption takes precedence over failures; cancelled files alone do not make the status a
  // failure.
  if (tally.Interrupted) return kExitInterrupted;
  return tally.NotActedOn() > 0 ? kExitFailure : kExitOk;
}

}  // namespace brindle::cli
