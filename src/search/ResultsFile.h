#pragma once
// The results file: a search's duplicate groups as one JSON object, written by the wizard's
// export and by brindle-cli --json, read back by the wizard. One versioned schema:
//
//   {"format": "brindle-results", "version": 1,
//    "groups": [{"extension": "txt", "group": 1, "content_proven": true,
//                "files": [{"path": "...", "path_bytes": "hex (only when path is not UTF-8)",
//                           "size": N, "crc32": N, "modified": "ISO UTC", "created": "ISO UTC",
//                           "checked": bool (wizard only), "keep": bool (when known),
//                           "identity": {"uuid": "..." | "device": N, "inode": N, "size": N,
//                                        "modified_ns": N, "changed_ns": N}}]}],
//    "summary": {...}}
//
// Reading trusts nothing in the file: it must be a regular file of at most kMaxResultsFileBytes,
// valid JSON of this format and version, with every member of the right type and range; any
// fault refuses the whole file with a message that says what is wrong, and nothing is returned
// half-read. A file's path comes from path_bytes when present, never from the readable path.
// An identity's UUID is resolved to today's device number (0 when that filesystem is not
// mounted now); the files must still be checked against their identity and their bytes read
// again before anything acts on them (see ResultsProof.h). No Qt; any thread; nothing throws.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "search/SearchTypes.h"

namespace brindle {

inline constexpr const char* kResultsFormat = "brindle-results";
inline constexpr int kResultsVersion = 1;
inline constexpr std::int64_t kMaxResultsFileBytes = std::int64_t{4} << 30;

// A group's key in the saved checks: extension and the group's number.
using TSavedGroupKey = std::pair<std::string, std::int32_t>;

// Appends the top-level members that name the format, with a trailing ", ".
void AppendResultsFormatJson(std::string& out);
// Appends the members of one file after "path"/"path_bytes", each with a leading ", ":
// created (modified is the caller's, where it always was), checked when given, and identity.
void AppendResultsFileJson(std::string& out, const TFileProperties& file,
                           std::optional<bool> checked);

// One group as the wizard saves it.
struct TResultsFileGroup {
  std::string Extension;
  std::int32_t Number = 0;
  bool ContentProven = false;
  std::vector<std::pair<const TFileProperties*, bool>> Files;  // file and its check
};

// Writes the whole file (to a temporary name beside it, then renamed over it). false with
// error set when it could not.
[[nodiscard]] bool WriteResultsFile(const std::string& path,
                                    const std::vector<TResultsFileGroup>& groups,
                                    std::string& error);
// The same groups as CSV for spreadsheets: one line per file with its extension, group, path,
// size, modified time and check. Never read back.
[[nodiscard]] bool WriteResultsCsv(const std::string& path,
                                   const std::vector<TResultsFileGroup>& groups,
                                   std::string& error);

struct TOpenedResults {
  TDuplicateFileMaps Maps;
  // Each group's checks in file order: "checked" where saved, else not "keep", else every
  // file but the first.
  std::map<TSavedGroupKey, std::vector<bool>> Checks;
};

// Reads path into results; false with error ("what is wrong", without the path) otherwise.
[[nodiscard]] bool ReadResultsFile(const std::string& path, TOpenedResults& results,
                                   std::string& error);

}  // namespace brindle
