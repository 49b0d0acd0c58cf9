// brindle-cli: finds duplicate files from the command line.

#include <malloc.h>

#include <clocale>
#include <cstdio>
#include <exception>

#include "cli/CliRunner.h"
#include "platform/OpenFileLimit.h"

int main(int argc, char** argv) {
  // Each compare worker thread would otherwise get a malloc arena of its own, whose freed
  // memory stays with the process. Four arenas measured the best trade of time (lock waits
  // between workers) against peak memory (one pool per arena) on 100,000 small files.
  mallopt(M_ARENA_MAX, 4);
  brindle::RaiseOpenFileLimit();
  std::setlocale(LC_ALL, "");
  // Paths and JSON are bytes; only the size texts follow the user's locale.
  std::setlocale(LC_CTYPE, "C");
  try {
    return brindle::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr,
                                true);
  } catch (const std::exception& error) {
    // Only copying the arguments can throw here (RunCli itself never does).
    std::fprintf(stderr, "brindle-cli: %s\n", error.what());
  }
  return brindle::cli::kExitFailure;
}
