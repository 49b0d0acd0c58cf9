#include "cli/CliRunner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <set>

#include "cli/CliActions.h"
#include "cli/CliArguments.h"
#include "cli/CliDrives.h"
#include "cli/CliOutput.h"
#include "common/Task.h"
#include "platform/Mounts.h"
#include "search/DuplicateFileSearchControl.h"

namespace brindle::cli {
namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

bool IsInside(const std::string& inner, const std::string& outer) {
  if (outer == "/") return inner != "/";
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '/';
}

// Checks every root; keeps the ones that can be searched, each once, without roots that lie
// inside another root (their files are searched through the outer one).
std::vector<std::string> CheckRoots(const std::vector<std::string>& roots, std::FILE* err,
                                    TSearchSummary& summary) {
  std::vector<std::string> usable;
  for (const std::string& root : roots) {
    const std::string canonical = CanonicalPath(root);
    struct stat info{};
    const char* problem = nullptr;
    int error = 0;
    if (canonical.empty() || stat(canonical.c_str(), &info) != 0) {
      error = errno ? errno : ENOENT;
    } else if (!S_ISDIR(info.st_mode)) {
      problem = "not a folder";
    } else if (DIR* folder = opendir(canonical.c_str()); folder == nullptr) {
      error = errno;
    } else {
      closedir(folder);
      if (canonical.find(';') != std::string::npos) problem = "its path contains ';'";
    }
    if (error != 0 || problem != nullptr) {
      std::fprintf(err, "brindle-cli: cannot search %s: %s\n", root.c_str(),
                   problem ? problem : std::strerror(error));
      summary.SkippedRoots.push_back(root);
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
  std::vector<TResultGroup> groups;
  for (auto& [extension, numbered] : maps) {
    for (auto& [number, files] : numbered) groups.push_back({extension, number, &files});
  }
  std::sort(groups.begin(), groups.end(), [](const TResultGroup& a, const TResultGroup& b) {
    return a.Extension != b.Extension ? a.Extension < b.Extension : a.Number < b.Number;
  });
  return groups;
}

int Search(const TCliArguments& arguments, std::FILE* out, std::FILE* err) {
  const auto started = std::chrono::steady_clock::now();
  if (arguments.Action == TCliAction::caMove) {
    struct stat target{};
    if (stat(arguments.MoveTarget.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
      std::fprintf(err, "brindle-cli: --move-to %s: not an existing folder\n",
                   arguments.MoveTarget.c_str());
      return kExitUsage;
    }
  }
  TSearchSummary summary;
  const std::vector<std::string> roots = CheckRoots(arguments.Roots, err, summary);
  if (roots.empty()) {
    std::fprintf(err, "brindle-cli: no folder could be searched\n");
    return kExitFailure;
  }
  summary.Roots = roots;
  auto request = std::make_unique<TSearchParameters>(arguments.Request);
  request->Folders.clear();
  for (const auto& root : roots) request->Folders += (request->Folders.empty() ? "" : ";") + root;

  const bool showProgress = arguments.Progress == 1 || (arguments.Progress == -1 && isatty(2));
  TProgress progress(err, showProgress);
  TPumpDispatcher dispatcher;
  TDuplicateFileSearchControl control(dispatcher);
  control.OnPendingItemCount = [&](TDuplicateFileSearchControl&, std::int32_t count,
                                   std::int32_t total) { progress.Pending(count, total); };
  control.OnFindGroupCount = [&](TDuplicateFileSearchControl&, std::int32_t count) {
    progress.Groups(count);
  };

  gInterrupted = false;
  struct sigaction action{};
  struct sigaction previous{};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
  control.Execute(std::move(request));
  bool cancelled = false;
  for (;;) {
    dispatcher.PumpUntil(
        [&] { return !control.Busy() || (gInterrupted.load() && !cancelled); },
        std::chrono::milliseconds(250));
    if (!control.Busy()) break;
    if (gInterrupted.load() && !cancelled) {
      control.Cancel();
      cancelled = true;
    }
    progress.Draw(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  sigaction(SIGINT, &previous, nullptr);
  progress.Clear();
  if (cancelled) {
    std::fprintf(err, "brindle-cli: interrupted\n");
    return kExitInterrupted;
  }

  control.LockDatas();
  const std::vector<TResultGroup> groups = SortedGroups(control.GetDuplicateFileMaps());
  for (const auto& group : groups) {
    ++summary.Groups;
    summary.Files += static_cast<std::int64_t>(group.Files->Files.size());
    summary.ExtraCopies += static_cast<std::int64_t>(group.Files->Files.size()) - 1;
    for (std::size_t i = 1; i < group.Files->Files.size(); ++i)
      summary.ExtraBytes += std::max<std::int64_t>(0, group.Files->Files[i]->FileSize);
  }
  summary.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (arguments.Json) {
    PrintGroupsJson(out, groups, summary);
  } else {
    PrintGroupsText(out, groups);
  }
  std::fflush(out);
  int status = kExitOk;
  if (arguments.Action != TCliAction::caNone && !ActOnGroups(arguments, groups, err)) {
    status = kExitFailure;
  }
  control.UnLockDatas();
  return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  TCliArguments arguments;
  try {
    arguments = ParseArguments(args);
  } catch (const EUsageError& error) {
    std::fprintf(err, "brindle-cli: %s\nTry 'brindle-cli --help' for more information.\n",
                 error.what());
    return kExitUsage;
  } catch (const std::exception& error) {
    std::fprintf(err, "brindle-cli: %s\n", error.what());
    return kExitUsage;
  }
  if (arguments.ShowHelp) {
    std::fputs(UsageText(), out);
    return kExitOk;
  }
  if (arguments.ShowVersion) {
    std::fputs("brindle-cli 0.1.0\n", out);
    return kExitOk;
  }
  if (arguments.ListDrives) return ListDrives(arguments.Json, out);
  return Search(arguments, out, err);
}

}  // namespace brindle::cli
