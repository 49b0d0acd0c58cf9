/*
 * Prints search results and skip tallies for brindle-cli. Text output writes paths as raw bytes.
 * JSON is built by hand in a std::string, with AppendJsonString and AppendJsonPath for escaping
 * and AppendNumber for integers, and written to the stream with fwrite in chunks. PrintGroupsJson
 * writes the groups, optionally each file's action outcome (looked up by group pointer and file
 * index), then a summary whose skip counts and examples come from AppendSkipsJson. IsKept reads
 * the keep plan's marks to decide each file's "keep" value.
 */
#include "cli/CliOutput.h"

#include <charconv>
#include <optional>

#include "common/DateTime.h"
#include "common/Utf8.h"
#include "search/ResultsFile.h"

namespace brindle::cli {
namespace {

// This order fixes the order of the skip members in JSON and of the counts and examples in the
// text summary.
constexpr TSkipKind kSkipKinds[] = {TSkipKind::skRoot,          TSkipKind::skFolder,
                                    TSkipKind::skDamagedRecord, TSkipKind::skVanished,
                                    TSkipKind::skChanged,       TSkipKind::skUnreadable};

// The JSON member that counts one kind of skip.
const char* SkipKindKey(TSkipKind kind) {
  switch (kind) {
    case TSkipKind::skRoot:
      return "roots";
    case TSkipKind::skFolder:
      return "folders";
    case TSkipKind::skDamagedRecord:
      return "damaged_records";
    case TSkipKind::skVanished:
      return "vanished";
    case TSkipKind::skChanged:
      return "changed";
    case TSkipKind::skUnreadable:
      return "unreadable";
  }
  return "";
}

// "3 folders", "1 file that vanished"...: the counts line of the text summary.
std::string SkipCountText(TSkipKind kind, std::int64_t count) {
  // Only a count of exactly 1 is singular, so 0 reads "0 folders".
  const bool one = count == 1;
  const char* what = "";
  switch (kind) {
    case TSkipKind::skRoot:
      what = one ? "root" : "roots";
      break;
    case TSkipKind::skFolder:
      what = one ? "folder" : "folders";
      break;
    case TSkipKind::skDamagedRecord:
      what = one ? "damaged file record" : "damaged file records";
      break;
    case TSkipKind::skVanished:
      what = one ? "file that vanished" : "files that vanished";
      break;
    case TSkipKind::skChanged:
      what = one ? "file that changed while compared" : "files that changed while compared";
      break;
    case TSkipKind::skUnreadable:
      what = one ? "unreadable file" : "unreadable files";
      break;
  }
  return std::to_string(count) + " " + what;
}

// Bytes that a JSON string can hold as they are: printable ASCII but the quote and the
// backslash, and every byte of a multi-byte sequence (checked separately).
constexpr bool IsPlainAscii(unsigned char byte) {
  // The range covers 0x20 to 0x7F. DEL (0x7F) is allowed raw in a JSON string, so it is copied as
  // it is.
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

void Write(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// Appends prefix and the decimal value: to_chars, as snprintf costs several times more and a
// large result writes three numbers a file.
void AppendNumber(std::string& out, std::string_view prefix, std::int64_t value) {
  char number[24];
  // 24 bytes hold any int64, including the 20 characters of its minimum, so to_chars cannot run
  // out of room and its error code is not checked.
  const auto end = std::to_chars(number, number + sizeof number, value).ptr;
  out += prefix;
  out.append(number, end);
}

void AppendSkipsJson(std::string& text, const TSkipTally& skips) {
  // Roots that could not be searched are listed with their reasons instead of counted. Every other
  // kind gets a count member, and their examples share one list tagged by kind.
  text += "\"skipped\": {\"roots\": [";
  bool first = true;
  for (const TSkip& skip : skips.Examples(TSkipKind::skRoot)) {
    text += first ? "{" : ", {";
    first = false;
    AppendJsonPath(text, "path", skip.Path);
    text += ", \"reason\": ";
    AppendJsonString(text, skip.Reason);
    text += '}';
  }
  text += ']';
  for (const TSkipKind kind : kSkipKinds) {
    // Roots are already written as the array above.
    if (kind == TSkipKind::skRoot) continue;
    text += ", \"";
    text += SkipKindKey(kind);
    AppendNumber(text, "\": ", skips.Count(kind));
  }
  text += ", \"examples\": [";
  first = true;
  for (const TSkipKind kind : kSkipKinds) {
    if (kind == TSkipKind::skRoot) continue;
    for (const TSkip& skip : skips.Examples(kind)) {
      text += first ? "{\"kind\": " : ", {\"kind\": ";
      first = false;
      AppendJsonString(text, SkipKindKey(kind));
      text += ", ";
      AppendJsonPath(text, "path", skip.Path);
      text += ", \"reason\": ";
      AppendJsonString(text, skip.Reason);
      text += '}';
    }
  }
  text += "]}";
}

const char* ResultKey(const TActionFileOutcome& outcome) {
  // PartlyDone overrides whatever Result says.
  if (outcome.PartlyDone) return "partly_done";
  switch (outcome.Result) {
    case TActionResult::arDone:
      return "done";
    case TActionResult::arAlreadyDone:
      return "already_done";
    case TActionResult::arSkipped:
      return "skipped";
    case TActionResult::arFailed:
      return "failed";
    case TActionResult::arNotProven:
      return "not_proven";
    case TActionResult::arWouldEmptyGroup:
      return "would_empty_group";
    case TActionResult::arInReferenceFolder:
      return "in_reference_folder";
    case TActionResult::arCancelled:
      return "cancelled";
  }
  return "";
}

void AppendActionResult(std::string& text, const TActionFileOutcome& outcome) {
  text += ", \"result\": \"";
  text += ResultKey(outcome);
  text += '"';
  if (!outcome.Reason.empty()) {
    text += ", \"reason\": ";
    AppendJsonString(text, outcome.Reason);
  }
  if (!outcome.NewPath.empty()) {
    text += ", ";
    AppendJsonPath(text, "new_path", outcome.NewPath);
  }
  // leftovers_kept is left out when empty. Its entries go through AppendJsonString, so they never
  // get a _bytes twin.
  if (outcome.LeftoversKept.empty()) return;
  text += ", \"leftovers_kept\": [";
  for (std::size_t i = 0; i < outcome.LeftoversKept.size(); ++i) {
    if (i > 0) text += ", ";
    AppendJsonString(text, outcome.LeftoversKept[i]);
  }
  text += ']';
}

}  // namespace

bool IsKept(const TResultGroup& group, std::size_t index) {
  // With no marks, only index 0 is kept. Otherwise an index past the marks is not kept, and any
  // mark except kmExtraCopy keeps the file; e.g. three marks and index 5 gives false.
  if (group.Marks.empty()) return index == 0;
  return index < group.Marks.size() && group.Marks[index] != TKeepMark::kmExtraCopy;
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t at = 0;
  // Each pass copies one run of plain bytes whole, then handles the single byte that stopped it: a
  // UTF-8 lead, a quote, a backslash or a control byte.
  while (at < text.size()) {
    // Names are mostly plain ASCII: copy such runs whole.
    std::size_t runEnd = at;
    while (runEnd < text.size() && IsPlainAscii(static_cast<unsigned char>(text[runEnd]))) ++runEnd;
    out.append(text.substr(at, runEnd - at));
    at = runEnd;
    if (at == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      char32_t codePoint = 0;
      // DecodeUtf8 returns 0 when no valid sequence starts here. That byte alone becomes U+FFFD,
      // so a stray 0xFF turns into one replacement character. A valid sequence is copied
      // unescaped.
      const std::size_t length = DecodeUtf8(text, at, codePoint);
      if (length == 0) {
        out += kReplacementCharacter;
        ++at;
      } else {
        out.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    ++at;
  }
  out += '"';
}

void AppendJsonPath(std::string& out, std::string_view key, std::string_view path) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  out += key;
  out += "\": ";
  AppendJsonString(out, path);
  // A valid UTF-8 path gets only the readable member. Otherwise key_bytes follows with two
  // lowercase hex digits per byte, so byte 0xE9 appears as "e9".
  if (IsValidUtf8(path)) return;
  out += ", \"";
  out += key;
  out += "_bytes\": \"";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  out += '"';
}

void PrintGroupsText(std::FILE* out, const std::vector<TResultGroup>& groups) {
  std::string text;
  bool first = true;
  for (const auto& group : groups) {
    // A blank line separates groups; each file path takes its own line.
    if (!first) text += '\n';
    first = false;
    for (const auto& file : group.Files->Files) {
      text += file->FilePath;
      text += '\n';
    }
    // The buffer is flushed once it passes 64 KiB (65536 bytes). The check runs after each whole
    // group, so a single large group can grow the buffer well beyond that.
    if (text.size() > (1u << 16)) {
      Write(out, text);
      text.clear();
    }
  }
  Write(out, text);
}

void PrintGroupsJson(std::FILE* out, const std::vector<TResultGroup>& groups,
                     const TSearchSummary& summary, const TFileActionResults* results) {
  // Written by hand into a buffer flushed every 64 KiB: a result of a million files streams
  // out without a document tree in memory.
  std::string text = "{";
  AppendResultsFormatJson(text);
  text += "\"groups\": [";
  char date[32];
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& group = groups[g];
    text += g == 0 ? "\n  {\"extension\": " : ",\n  {\"extension\": ";
    AppendJsonString(text, group.Extension);
    AppendNumber(text, ", \"group\": ", group.Number);
    text +=
        group.Files->ContentProven ? ", \"content_proven\": true" : ", \"content_proven\": false";
    text += ", \"files\": [";
    for (std::size_t f = 0; f < group.Files->Files.size(); ++f) {
      const TFileProperties& file = *group.Files->Files[f];
      text += f == 0 ? "\n    {" : ",\n    {";
      AppendJsonPath(text, "path", file.FilePath);
      AppendNumber(text, ", \"size\": ", file.FileSize);
      AppendNumber(text, ", \"crc32\": ", file.FileCheckValue);
      // FormatIsoUtc fills date and returns the length written, which is why append takes an
      // explicit length.
      const auto length = FormatIsoUtc(file.FileModifieddatetime, date);
      text += ", \"modified\": \"";
      text.append(date, length);
      text += '"';
      text += IsKept(group, f) ? ", \"keep\": true" : ", \"keep\": false";
      AppendResultsFileJson(text, file, std::nullopt);
      if (results != nullptr) {
        // Outcomes are keyed by group pointer and the file's index within it; a file the action
        // never met gets no "result" member.
        const auto result = results->find({group.Files, f});
        if (result != results->end()) AppendActionResult(text, result->second);
      }
      text += '}';
    }
    text += "]}";
    if (text.size() > (1u << 16)) {
      Write(out, text);
      text.clear();
    }
  }
  // The closing bracket goes on its own line only when there were groups, so none gives "groups":
  // [].
  text += groups.empty() ? "],\n" : "\n],\n";
  text += "\"summary\": {\"roots\": [";
  for (std::size_t i = 0; i < summary.Roots.size(); ++i) {
    if (i) text += ", ";
    AppendJsonString(text, summary.Roots[i]);
  }
  text += "], \"skipped_roots\": [";
  bool first = true;
  // skipped_roots repeats only the paths of the root examples; their reasons appear under
  // skipped.roots.
  for (const TSkip& skip : summary.Skips.Examples(TSkipKind::skRoot)) {
    if (!first) text += ", ";
    first = false;
    AppendJsonString(text, skip.Path);
  }
  text += "], ";
  AppendSkipsJson(text, summary.Skips);
  AppendNumber(text, ", \"groups\": ", summary.Groups);
  AppendNumber(text, ", \"files\": ", summary.Files);
  AppendNumber(text, ", \"extra_copies\": ", summary.ExtraCopies);
  AppendNumber(text, ", \"extra_bytes\": ", summary.ExtraBytes);
  char seconds[48];
  // %.3f rounds to milliseconds, e.g. 1.23456 prints as 1.235.
  std::snprintf(seconds, sizeof seconds, ", \"seconds\": %.3f", summary.Seconds);
  text += seconds;
  text += summary.Cancelled ? ", \"cancelled\": true" : ", \"cancelled\": false";
  text += "}}\n";
  Write(out, text);
}

void PrintSkipsText(std::FILE* err, const TSkipTally& skips) {
  if (skips.Total() == 0) return;
  std::string text = "brindle-cli: the search passed over ";
  bool first = true;
  for (const TSkipKind kind : kSkipKinds) {
    const std::int64_t count = skips.Count(kind);
    if (count == 0) continue;
    if (!first) text += ", ";
    first = false;
    text += SkipCountText(kind, count);
  }
  text += ":\n";
  for (const TSkipKind kind : kSkipKinds) {
    const std::vector<TSkip> examples = skips.Examples(kind);
    for (const TSkip& skip : examples) {
      text += "  ";
      text += SkipKindName(kind);
      text += ' ';
      text += skip.Path;
      text += ": ";
      text += skip.Reason;
      text += '\n';
    }
    // Only the kept examples are listed. With 10 skipped folders and 3 examples, for instance,
    // this adds "and 7 folders not listed".
    const std::int64_t unlisted = skips.Count(kind) - static_cast<std::int64_t>(examples.size());
    if (unlisted > 0) text += "  and " + SkipCountText(kind, unlisted) + " not listed\n";
  }
  Write(err, text);
}

}  // namespace brindle::cli
