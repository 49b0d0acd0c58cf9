#pragma once
// The command line of brindle-cli, parsed into a request. Parsing never touches the file system
// except to read an options file named by --options.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "search/KeepRules.h"
#include "search/SearchTypes.h"

namespace brindle::cli {

enum class TCliAction : std::uint8_t {
  caNone,
  caDelete,
  caTrash,
  caMove,
  caShareExtents,  // --link shared
  caHardLink       // --link hard
};

struct TCliArguments {
  bool ShowHelp = false;
  bool ShowVersion = false;
  bool ListDrives = false;
  bool History = false;  // --history
  std::string Undo;      // --undo: "last" or a run's id; empty: none
  bool NoCache = false;  // --no-cache
  bool Json = false;
  bool DryRun = false;
  // -1: decide by whether standard error is a terminal.
  int Progress = -1;
  TCliAction Action = TCliAction::caNone;
  std::string MoveTarget;
  std::vector<std::string> Roots;
  // Which file of each group is kept (--keep, in the order given; empty: the first) and the
  // folders whose files are always kept (--reference). The folders are resolved when the
  // search starts.
  TKeepRuleChain Keep;
  std::vector<std::string> ReferenceFolders;
  // The search request without Folders (the roots are checked and joined later).
  TSearchParameters Request;
};

// Thrown for a usage error; the message says what is wrong.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses argv[1..]. Throws EUsageError on bad input; an options file that cannot be read
// throws its own error.
[[nodiscard]] TCliArguments ParseArguments(const std::vector<std::string>& args);

// The --help text, its option list built from the same table the parser reads.
[[nodiscard]] std::string UsageText();

// A date "YYYY-MM-DD", "YYYY-MM-DDThh:mm" or "YYYY-MM-DDThh:mm:ss" in UTC; nullopt when malformed.
[[nodiscard]] std::optional<TDateTime> ParseUtcDate(const std::string& text);

}  // namespace brindle::cli
