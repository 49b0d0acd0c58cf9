// brindle-cli: finds duplicate files from the command line.

#include <clocale>
#include <cstdio>

#include "cli/CliRunner.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Paths and JSON are bytes; only the size texts follow the user's locale.
  std::setlocale(LC_CTYPE, "C");
  return brindle::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
