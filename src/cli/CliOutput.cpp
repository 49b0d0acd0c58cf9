#include "cli/CliOutput.h"

#include <cinttypes>

#include "common/DateTime.h"

namespace brindle::cli {
namespace {

// Length of the well-formed UTF-8 sequence at text[at], or 0 when the byte there starts none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

void Write(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  char escape[8];
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\udc%02x", byte);
      out += escape;
      ++at;
      continue;
    }
    if (length == 1) {
      switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
          } else {
            out += static_cast<char>(byte);
          }
      }
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  out += '"';
}

void PrintGroupsText(std::FILE* out, const std::vector<TResultGroup>& groups) {
  std::string text;
  bool first = true;
  for (const auto& group : groups) {
    if (!first) text += '\n';
    first = false;
    for (const auto& file : group.Files->Files) {
      text += file->FilePath;
      text += '\n';
    }
    if (text.size() > (1u << 16)) {
      Write(out, text);
      text.clear();
    }
  }
  Write(out, text);
}

void PrintGroupsJson(std::FILE* out, const std::vector<TResultGroup>& groups,
                     const TSearchSummary& summary) {
  std::string text = "{\"groups\": [";
  char number[64];
  char date[32];
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& group = groups[g];
    text += g == 0 ? "\n  {\"extension\": " : ",\n  {\"extension\": ";
    AppendJsonString(text, group.Extension);
    std::snprintf(number, sizeof number, ", \"group\": %d, \"files\": [", group.Number);
    text += number;
    for (std::size_t f = 0; f < group.Files->Files.size(); ++f) {
      const TFileProperties& file = *group.Files->Files[f];
      text += f == 0 ? "\n    {\"path\": " : ",\n    {\"path\": ";
      AppendJsonString(text, file.FilePath);
      std::snprintf(number, sizeof number, ", \"size\": %" PRId64 ", \"crc32\": %" PRId64,
                    file.FileSize, file.FileCheckValue);
      text += number;
      const auto length = FormatIsoUtc(file.FileModifieddatetime, date);
      text += ", \"modified\": \"";
      text.append(date, length);
      text += "\"}";
    }
    text += "]}";
    if (text.size() > (1u << 16)) {
      Write(out, text);
      text.clear();
    }
  }
  text += groups.empty() ? "],\n" : "\n],\n";
  text += "\"summary\": {\"roots\": [";
  for (std::size_t i = 0; i < summary.Roots.size(); ++i) {
    if (i) text += ", ";
    AppendJsonString(text, summary.Roots[i]);
  }
  text += "], \"skipped_roots\": [";
  for (std::size_t i = 0; i < summary.SkippedRoots.size(); ++i) {
    if (i) text += ", ";
    AppendJsonString(text, summary.SkippedRoots[i]);
  }
  std::snprintf(number, sizeof number, "], \"groups\": %" PRId64, summary.Groups);
  text += number;
  std::snprintf(number, sizeof number, ", \"files\": %" PRId64, summary.Files);
  text += number;
  std::snprintf(number, sizeof number, ", \"extra_copies\": %" PRId64, summary.ExtraCopies);
  text += number;
  std::snprintf(number, sizeof number, ", \"extra_bytes\": %" PRId64, summary.ExtraBytes);
  text += number;
  std::snprintf(number, sizeof number, ", \"seconds\": %.3f", summary.Seconds);
  text += number;
  text += summary.Cancelled ? ", \"cancelled\": true" : ", \"cancelled\": false";
  text += "}}\n";
  Write(out, text);
}

}  // namespace brindle::cli
