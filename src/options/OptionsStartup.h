#pragma once
// Starting a program that must start whatever its options file holds (the wizard): the file is
// read when it is there, and a damaged one is set aside instead of stopping the start. A tool
// that acts on what the file says (brindle-cli) must not use this: it reads the file with
// TDuplicateRemoveOptions::LoadFromPath and refuses a damaged one. Thread-safe: no state.

#include <string>

#include "options/DuplicateRemoveOptions.h"

namespace brindle {

struct TOptionsStartup {
  // The file was there and was read.
  bool Loaded = false;
  // What to tell the user, "" when there is nothing to tell: names the file and what is wrong
  // with it, says that the defaults are used and, when one was made, where the copy is.
  std::string Warning;
  // The path of the copy of a damaged file (path + ".bad"); "" when none was made.
  std::string KeptCopy;
};

// options holds the values to start from (the defaults) when this is called. When something
// exists at path it is loaded over them. When it cannot be loaded, options keeps every value it
// had, the file's bytes (when they can be read at all) are copied to path + ".bad", replacing an
// older copy, since the next save replaces the damaged file, and Warning says so. A missing
// file changes nothing and says nothing. Never throws for a damaged or unreadable file.
TOptionsStartup LoadOptionsForStartup(TDuplicateRemoveOptions& options, const std::string& path);

}  // namespace brindle
