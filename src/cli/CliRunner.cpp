#include "cli/CliRunner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <set>

#include "cli/CliActions.h"
#include "cli/CliArguments.h"
#include "cli/CliDrives.h"
#include "cli/CliJournal.h"
#include "cli/CliOutput.h"
#include "common/Task.h"
#include "platform/FolderAccess.h"
#include "platform/FolderPlace.h"
#include "platform/RealPath.h"
#include "platform/SystemError.h"
#include "platform/Terminal.h"
#include "search/DuplicateFileSearchControl.h"
#include "search/FolderSet.h"
#include "search/KeepPlanner.h"

namespace brindle::cli {
namespace {

// Signalled by the SIGINT handler. Signalling is a lock-free atomic store, one of the few
// things a signal handler may do; the search loop polls it and the action service reads it
// between files, so no thread is needed to relay the signal.
TCancellationToken gInterrupt;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
  gInterrupt.Signal();
}

// Installs the SIGINT handler for its lifetime and puts the previous one back after.
class TInterruptGuard {
 public:
  TInterruptGuard() {
    gInterrupt.Clear();
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &FPrevious);
  }
  ~TInterruptGuard() { sigaction(SIGINT, &FPrevious, nullptr); }
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

 private:
  struct sigaction FPrevious {};
};

bool IsInside(const std::string& inner, const std::string& outer) {
  if (outer == "/") return inner != "/";
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '/';
}

// Checks every root; keeps the ones that can be searched, each once, without roots that lie
// inside another root (their files are searched through the outer one). A root that cannot be
// searched is told at once and goes into the summary's skips.
std::vector<std::string> CheckRoots(const std::vector<std::string>& roots, std::FILE* err,
                                    TSkipTally& skips) {
  std::vector<std::string> usable;
  for (const std::string& root : roots) {
    const std::string canonical = RealPath(root);
    std::string problem;
    if (canonical.empty()) {
      problem = SystemErrorText(errno != 0 ? errno : ENOENT);
    } else if (const int error = CheckOpenableFolder(canonical); error == ENOTDIR) {
      problem = "not a folder";
    } else if (error != 0) {
      problem = SystemErrorText(error);
    } else if (canonical.find(';') != std::string::npos) {
      problem = "its path contains ';'";
    }
    if (!problem.empty()) {
      std::fprintf(err, "brindle-cli: cannot search %s: %s\n", root.c_str(), problem.c_str());
      skips.Add(TSkipKind::skRoot, root, problem);
      continue;
    }
    if (std::find(usable.begin(), usable.end(), canonical) != usable.end()) {
      std::fprintf(err, "brindle-cli: %s is given twice; searching it once\n", root.c_str());
      continue;
    }
    usable.push_back(canonical);
  }
  std::vector<std::string> outermost;
  for (const std::string& root : usable) {
    const auto outer = std::find_if(usable.begin(), usable.end(), [&](const std::string& other) {
      return IsInside(root, other);
    });
    if (outer != usable.end()) {
      std::fprintf(err, "brindle-cli: %s lies inside %s; its files are searched once\n",
                   root.c_str(), outer->c_str());
      continue;
    }
    outermost.push_back(root);
  }
  return outermost;
}

class TProgress {
 public:
  TProgress(std::FILE* err, bool enabled) : FErr(err), FEnabled(enabled) {}
  void Pending(std::int32_t count, std::int32_t total) {
    FPending = count;
    FTotal = total;
  }
  void Groups(std::int32_t count) { FGroups = count; }
  void Draw(double seconds) {
    if (!FEnabled) return;
    std::fprintf(FErr, "\r\033[Ksearching: %d of %d file types left, %d groups, %.0f s", FPending,
                 FTotal, FGroups, seconds);
    std::fflush(FErr);
    FDrawn = true;
  }
  void Clear() {
    if (FDrawn) std::fprintf(FErr, "\r\033[K");
  }

 private:
  std::FILE* FErr;
  bool FEnabled;
  bool FDrawn = false;
  std::int32_t FPending = 0;
  std::int32_t FTotal = 0;
  std::int32_t FGroups = 0;
};

std::vector<TResultGroup> SortedGroups(TDuplicateFileMaps& maps) {
  // The extensions in order, then each one's groups by number: tens of thousands of groups
  // cost a comparison of numbers each, not of extension texts.
  std::vector<std::pair<const std::string*, TDuplicateGroupMap*>> extensions;
  std::size_t count = 0;
  for (auto& [extension, numbered] : maps) {
    extensions.emplace_back(&extension, &numbered);
    count += numbered.size();
  }
  std::sort(extensions.begin(), extensions.end(),
            [](const auto& a, const auto& b) { return *a.first < *b.first; });
  std::vector<TResultGroup> groups;
  groups.reserve(count);
  for (const auto& [extension, numbered] : extensions) {
    const std::size_t first = groups.size();
    for (auto& [number, files] : *numbered) groups.push_back({*extension, number, &files, {}});
    std::sort(groups.begin() + static_cast<std::ptrdiff_t>(first), groups.end(),
              [](const TResultGroup& a, const TResultGroup& b) { return a.Number < b.Number; });
  }
  return groups;
}

double SecondsSince(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Runs the search until it ends or Ctrl-C cancels it; false when it was cancelled.
bool RunSearch(TDuplicateFileSearchControl& control, TPumpDispatcher& dispatcher,
               PSearchParameters request, TProgress& progress,
               std::chrono::steady_clock::time_point started) {
  control.Execute(std::move(request));
  bool cancelled = false;
  for (;;) {
    dispatcher.PumpUntil(
        [&] { return !control.Busy() || (gInterrupt.IsSignalled() && !cancelled); },
        std::chrono::milliseconds(250));
    if (!control.Busy()) break;
    if (gInterrupt.IsSignalled() && !cancelled) {
      control.Cancel();
      cancelled = true;
    }
    progress.Draw(SecondsSince(started));
  }
  progress.Clear();
  return !cancelled;
}

// Marks every file of every group by the plan (marks holds them for the groups' spans) and
// counts what the plan keeps.
void PlanGroups(TKeepPlanner& planner, std::vector<TResultGroup>& groups,
                std::vector<TKeepMark>& marks, TSearchSummary& summary) {
  std::size_t total = 0;
  for (const TResultGroup& group : groups) total += group.Files->Files.size();
  marks.resize(total);
  std::vector<TKeepMark> one;
  TKeepTotals totals;
  std::size_t at = 0;
  for (TResultGroup& group : groups) {
    planner.PlanGroup(*group.Files, one);
    std::copy(one.begin(), one.end(), marks.begin() + static_cast<std::ptrdiff_t>(at));
    group.Marks = std::span<const TKeepMark>(marks).subspan(at, one.size());
    totals.Add(*group.Files, one);
    at += one.size();
  }
  summary.Groups = totals.Groups;
  summary.Files = totals.Files;
  summary.ExtraCopies = totals.ExtraCopies;
  summary.ExtraBytes = totals.ExtraBytes;
}

int Search(const TCliArguments& arguments, std::FILE* out, std::FILE* err, bool endProcess) {
  const auto started = std::chrono::steady_clock::now();
  if (arguments.Action == TCliAction::caMove && !IsExistingFolder(arguments.MoveTarget)) {
    std::fprintf(err, "brindle-cli: --move-to %s: not an existing folder\n",
                 arguments.MoveTarget.c_str());
    return kExitUsage;
  }
  // A rule or reference folder that names no folder is a usage error, found before anything
  // is searched.
  std::string problem;
  const std::unique_ptr<TKeepPlanner> planner =
      TKeepPlanner::Create(arguments.Keep, arguments.ReferenceFolders, problem);
  if (planner == nullptr) {
    std::fprintf(err, "brindle-cli: %s\n", problem.c_str());
    return kExitUsage;
  }
  TSearchSummary summary;
  const std::vector<std::string> roots = CheckRoots(
      RootsWithReferences(arguments.Roots, *planner->ReferenceFolders()), err, summary.Skips);
  if (roots.empty()) {
    std::fprintf(err, "brindle-cli: no folder could be searched\n");
    return kExitFailure;
  }
  summary.Roots = roots;
  auto request = std::make_unique<TSearchParameters>(arguments.Request);
  request->UseChecksumCache = !arguments.NoCache;
  request->Folders.clear();
  for (const auto& root : roots) request->Folders += (request->Folders.empty() ? "" : ";") + root;

  const bool showProgress =
      arguments.Progress == 1 || (arguments.Progress == -1 && IsTerminal(err));
  TProgress progress(err, showProgress);
  TPumpDispatcher dispatcher;
  TDuplicateFileSearchControl control(dispatcher);
  control.OnPendingItemCount = [&](TDuplicateFileSearchControl&, std::int32_t count,
                                   std::int32_t total) { progress.Pending(count, total); };
  control.OnFindGroupCount = [&](TDuplicateFileSearchControl&, std::int32_t count) {
    progress.Groups(count);
  };

  // One handler from the start of the search to the end of the actions: a Ctrl-C at any
  // moment is seen, and none falls between the two into the default (killing) handler.
  const TInterruptGuard interruptGuard;
  if (!RunSearch(control, dispatcher, std::move(request), progress, started)) {
    std::fprintf(err, "brindle-cli: interrupted\n");
    return kExitInterrupted;
  }
  const TSkipTally engineSkips = control.GetSkips();
  summary.Skips.Merge(engineSkips);
  // Roots the engine could not index count as not searched, like the ones refused above.
  const bool noRootSearched =
      engineSkips.Count(TSkipKind::skRoot) >= static_cast<std::int64_t>(roots.size());

  control.LockDatas();
  std::vector<TResultGroup> groups = SortedGroups(control.GetDuplicateFileMaps());
  std::vector<TKeepMark> marks;
  PlanGroups(*planner, groups, marks, summary);
  summary.Seconds = SecondsSince(started);
  // With an action, the JSON waits for it, so that each file can carry its result.
  const bool jsonAfterActions = arguments.Json && arguments.Action != TCliAction::caNone;
  if (arguments.Json && !jsonAfterActions) {
    PrintGroupsJson(out, groups, summary);
  } else if (!arguments.Json) {
    PrintGroupsText(out, groups);
  }
  std::fflush(out);
  PrintSkipsText(err, summary.Skips);
  int status = noRootSearched ? kExitFailure : kExitOk;
  TFileActionResults results;
  if (arguments.Action != TCliAction::caNone && !gInterrupt.IsSignalled()) {
    const TActionTally tally = ActOnGroups(arguments, groups, planner->ReferenceFolders(),
                                           gInterrupt, err, jsonAfterActions ? &results : nullptr);
    std::fprintf(err, "%s\n", ActionSummaryLine(arguments, tally).c_str());
    if (tally.NotActedOn() > 0) status = kExitFailure;
  }
  if (jsonAfterActions) PrintGroupsJson(out, groups, summary, &results);
  control.UnLockDatas();
  if (gInterrupt.IsSignalled()) {
    std::fprintf(err, "brindle-cli: interrupted\n");
    status = kExitInterrupted;
  }
  if (!arguments.Json) {
    std::fprintf(
        err, "%" PRId64 " groups, %" PRId64 " extra copies, %" PRId64 " bytes in extra copies\n",
        summary.Groups, summary.ExtraCopies, summary.ExtraBytes);
  }
  if (endProcess) {
    // Every worker has ended and every file is closed; what is left is memory.
    std::fflush(out);
    std::fflush(err);
    std::_Exit(status);
  }
  return status;
}

int RunCliOrThrow(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                  bool endProcess) {
  TCliArguments arguments;
  try {
    arguments = ParseArguments(args);
  } catch (const EUsageError& error) {
    std::fprintf(err, "brindle-cli: %s\nTry 'brindle-cli --help' for more information.\n",
                 error.what());
    return kExitUsage;
  } catch (const std::exception& error) {
    // An options file that cannot be read: the command line named it, so a usage error.
    std::fprintf(err, "brindle-cli: %s\n", error.what());
    return kExitUsage;
  }
  if (arguments.ShowHelp) {
    const std::string usage = UsageText();
    std::fwrite(usage.data(), 1, usage.size(), out);
    return kExitOk;
  }
  if (arguments.ShowVersion) {
    std::fputs("brindle-cli 0.1.0\n", out);
    return kExitOk;
  }
  if (arguments.ListDrives) return ListDrives(arguments.Json, out);
  if (arguments.History) return ShowHistory(arguments.Json, out, err);
  if (!arguments.Undo.empty()) {
    const TInterruptGuard interruptGuard;
    return UndoRun(arguments.Undo, gInterrupt, out, err);
  }
  return Search(arguments, out, err, endProcess);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
           bool endProcess) noexcept {
  // Nothing may escape: a failure nobody foresaw still ends in a message and a failure status.
  try {
    return RunCliOrThrow(args, out, err, endProcess);
  } catch (const std::exception& error) {
    std::fprintf(err, "brindle-cli: stopped by an unexpected error: %s\n", error.what());
  } catch (...) {
    std::fprintf(err, "brindle-cli: stopped by an unexpected error\n");
  }
  return kExitFailure;
}

}  // namespace brindle::cli
