/*
 * Writes each volume root with its caption and its free and total space. The output is either
 * tab-separated text lines or one JSON object holding a "drives" array, built in a string and
 * written with a single fwrite.
 */
#include "cli/CliDrives.h"

#include <cinttypes>
#include <string>

#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "common/FileSizeText.h"
#include "platform/DriveInfo.h"
#include "platform/Mounts.h"

namespace brindle::cli {

int ListDrives(bool json, std::FILE* out) {
  std::string text = json ? "{\"drives\": [" : "";
  bool first = true;
  for (const std::string& root : ListVolumeRoots()) {
    // JSON prints both numbers whatever GetDiskSpace leaves in them, while text output goes by
    // known instead.
    std::int64_t freeBytes = -1;
    std::int64_t totalBytes = -1;
    const bool known = GetDiskSpace(root, freeBytes, totalBytes);
    const std::string caption = GetDriveCaption(root);
    if (json) {
      text += first ? "\n  {\"root\": " : ",\n  {\"root\": ";
      AppendJsonString(text, root);
      text += ", \"caption\": ";
      AppendJsonString(text, caption);
      char numbers[96];
      std::snprintf(numbers, sizeof numbers, ", \"free\": %" PRId64 ", \"total\": %" PRId64 "}",
                    freeBytes, totalBytes);
      text += numbers;
    } else {
      text += caption;
      text += '\t';
      text += known ? FormatFileSize(freeBytes) + " free of " + FormatFileSize(totalBytes)
                    : std::string("space unknown");
      text += '\n';
    }
    first = false;
  }
  // With no volumes, the JSON output is {"drives": []}.
  if (json) text += first ? "]}\n" : "\n]}\n";
  std::fwrite(text.data(), 1, text.size(), out);
  return kExitOk;
}

}  // namespace brindle::cli
