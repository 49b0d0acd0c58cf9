#include "cli/CliActions.h"

#include "platform/FileOperations.h"

namespace brindle::cli {
namespace {

TSeenFile SeenFileOf(const TFileProperties& file) {
  return TSeenFile{file.FilePath, file.FileIdentity};
}

const char* Verb(TCliAction action, bool dryRun) {
  switch (action) {
    case TCliAction::caDelete:
      return dryRun ? "would delete" : "deleted";
    case TCliAction::caTrash:
      return dryRun ? "would trash" : "trashed";
    case TCliAction::caMove:
      return dryRun ? "would move" : "moved";
    case TCliAction::caNone:
      break;
  }
  return "";
}

}  // namespace

bool ActOnGroups(const TCliArguments& arguments, const std::vector<TResultGroup>& groups,
                 std::FILE* err) {
  int done = 0;
  int skipped = 0;
  for (const auto& group : groups) {
    const auto& files = group.Files->Files;
    if (files.size() < 2) continue;
    const TSeenFile keep = SeenFileOf(*files.front());
    for (std::size_t i = 1; i < files.size(); ++i) {
      const TSeenFile target = SeenFileOf(*files[i]);
      TActionOutcome outcome;
      if (arguments.DryRun) {
        const TCheckOutcome check = CheckBeforeAction(target, &keep);
        outcome.Done = check.Passed();
        outcome.Reason = check.Reason;
        if (outcome.Done && arguments.Action == TCliAction::caMove)
          outcome.NewPath = GetUniqueDestFileName(target.Path, arguments.MoveTarget);
      } else {
        switch (arguments.Action) {
          case TCliAction::caDelete:
            outcome = DeleteFileChecked(target, &keep);
            break;
          case TCliAction::caTrash:
            outcome = TrashFileChecked(target, &keep);
            break;
          case TCliAction::caMove:
            outcome = MoveFileChecked(target, &keep, arguments.MoveTarget);
            break;
          case TCliAction::caNone:
            break;
        }
      }
      if (outcome.Done) {
        ++done;
        if (outcome.NewPath.empty()) {
          std::fprintf(err, "%s %s\n", Verb(arguments.Action, arguments.DryRun),
                       target.Path.c_str());
        } else {
          std::fprintf(err, "%s %s -> %s\n", Verb(arguments.Action, arguments.DryRun),
                       target.Path.c_str(), outcome.NewPath.c_str());
        }
      } else {
        ++skipped;
        std::fprintf(err, "skipped %s: %s\n", target.Path.c_str(), outcome.Reason.c_str());
      }
    }
  }
  std::fprintf(err, "%d file(s) %s, %d skipped\n", done,
               Verb(arguments.Action, arguments.DryRun), skipped);
  return skipped == 0;
}

}  // namespace brindle::cli
