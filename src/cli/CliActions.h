#pragma once
// Acting on the groups: every file of a group that the plan does not keep (TResultGroup::Marks)
// is deleted, trashed, moved or replaced by a link to a kept copy (shared extents or a hard
// link) by the engine's action service (search/ActionService.h), which checks each one first.
// Each file is reported on err as it is handled. Main thread of brindle-cli only.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"
#include "common/Task.h"
#include "search/ActionService.h"

namespace brindle::cli {

// Runs the action of arguments (not caNone) over the groups, in order, as one run: the files
// marked kmExtraCopy are the targets, the others the copies kept. The service refuses on its
// own any file inside references (may be null). cancel (Ctrl-C) is looked at between files;
// the file in hand is finished. No consent is given: files of groups whose content was not
// proven are refused, and so is emptying a group. Prints one line per file on err: "deleted
// PATH", "moved A -> B", "trashed A -> B", "would delete PATH"... in a dry run, "already done
// PATH" for a file met again after it was acted on, "skipped PATH: reason" when a check or a
// missing proof kept it, "failed PATH: reason" when the system refused, "partly shared PATH:
// reason" when the kernel shared only the first pieces, "kept PATH: ..." for a leftover of an
// interrupted link that could not be proven redundant. Cancelled files are only counted. When
// results is given, each file's outcome is also put there (the last one, should a file be met
// twice). Returns the tally.
[[nodiscard]] TActionTally ActOnGroups(const TCliArguments& arguments,
                                       const std::vector<TResultGroup>& groups,
                                       std::shared_ptr<const TFolderSet> references,
                                       const TCancellationToken& cancel, std::FILE* err,
                                       TFileActionResults* results = nullptr);

// The closing line for a tally: "3 file(s) deleted, 1 skipped" ("would delete" in a dry run;
// ", 2 already done", ", 1 failed", ", 1 partly shared", ", 4 not handled (interrupted)" when
// there are any).
[[nodiscard]] std::string ActionSummaryLine(const TCliArguments& arguments,
                                            const TActionTally& tally);

}  // namespace brindle::cli
