#pragma once
// brindle-cli from arguments to exit status: parse, check the roots, run the search control with
// the command-line dispatcher, print the groups and what the search passed over, act on the
// groups when asked. Called by main and, in-process, by the tests.

#include <cstdio>
#include <string>
#include <vector>

namespace brindle::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// args are argv[1..]. Output goes to out, messages and progress to err. Returns the exit status;
// every failure, foreseen or not, ends in a message on err, never in an exception.
// While a search or its actions run, SIGINT (Ctrl-C) is handled here: the search is cancelled,
// or the actions stop after the file in hand; the previous handler is put back before return.
//
// endProcess (main's choice, never the tests'): once a search has printed everything and its
// actions are done, out and err are flushed and the process ends with the status at once,
// leaving the search's records to the system instead of freeing them one by one (on a million
// files, a quarter of a second).
[[nodiscard]] int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                         bool endProcess = false) noexcept;

}  // namespace brindle::cli
