#pragma once
// Acting on the groups: every file but the first of each group is deleted, trashed or moved,
// each checked again first. Reports each file on err.

#include <cstdio>
#include <vector>

#include "cli/CliArguments.h"
#include "cli/CliOutput.h"

namespace brindle::cli {

// False when any file was skipped or failed.
[[nodiscard]] bool ActOnGroups(const TCliArguments& arguments,
                               const std::vector<TResultGroup>& groups, std::FILE* err);

}  // namespace brindle::cli
