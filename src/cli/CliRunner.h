#pragma once
// brindle-cli from arguments to exit status: parse, check the roots, run the search control with
// the command-line dispatcher, print the groups, act on them when asked.

#include <cstdio>
#include <string>
#include <vector>

namespace brindle::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// args are argv[1..]. Output goes to out, messages and progress to err.
[[nodiscard]] int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace brindle::cli
