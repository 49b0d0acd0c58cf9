#include "ui/ProcessDupFiles.h"

#include <any>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace brindle {
namespace {

bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

// The parameter is moved out of the task at once, so the record goes with this run whichever
// way it ends.
void ProcessDupFiles(TTask& task, const TOutcomeReceiver& onOutcome, const TEndReceiver& onEnd) {
  std::any* parameter = task.Param(kOperatorParamName);
  if (parameter == nullptr) return;
  auto* holder = std::any_cast<std::shared_ptr<TProcDupFilesParams>>(parameter);
  if (holder == nullptr || *holder == nullptr) return;
  const std::shared_ptr<TProcDupFilesParams> params = std::move(*holder);

  TActionRequest request;
  switch (params->ProcessMode) {
    case TProcessMode::pmMovetoFolder:
      if (!IsFolder(params->DestFolder)) {
        onEnd({}, true, {});
        return;
      }
      request.Action = TDuplicateAction::daMove;
      request.MoveTarget = params->DestFolder;
      break;
    case TProcessMode::pmDelete:
      request.Action =
          params->isDelToRecycleBin ? TDuplicateAction::daTrash : TDuplicateAction::daDelete;
      break;
    case TProcessMode::pmCompression:
      return;
  }
  request.ActOnUnproven = params->ActOnUnproven;
  request.EmptyGroups = params->EmptyGroups;

  std::size_t current = 0;
  TActionService service(request, task.CancellationToken(), [&](const TActionFileOutcome& outcome) {
    const auto& rows = params->Snapshot[current].Rows;
    if (outcome.FileIndex < rows.size()) {
      onOutcome(outcome, rows[outcome.FileIndex]);
    }
  });
  std::string failure;
  try {
    for (current = 0; current < params->Snapshot.size(); ++current) {
      const TCheckedGroup& group = params->Snapshot[current];
      service.Run(TActionGroup{group.Key, &group.Group, group.Targets});
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  onEnd(service.Tally(), false, failure);
}

}  // namespace brindle
