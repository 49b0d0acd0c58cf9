/*
 * Keeps wizard settings as a map from key to a list of text values and stores them as a line-based
 * text file. Text writes a fixed first line, then one key=value line per value with keys in map
 * order, and Parse reads that form back. Lines with the same key collect their values in order.
 * Load and Save go through the options file functions and report problems as returned text, where
 * an empty string means success.
 */
#include "options/WizardSettings.h"

#include <exception>
#include <utility>

#include "options/OptionsFile.h"

namespace brindle {
namespace {

constexpr std::string_view kFirstLine = "# brindle wizard settings 1";

// Keys are limited to letters, digits, '.', '-' and '_', so a key never holds '=' or a newline,
// and Parse can split each line at its first '='.
bool GoodKey(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool good = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    if (!good) return false;
  }
  return true;
}

// Only backslash and newline need escaping, because a value ends at its line end; an '=' inside a
// value is written as it is.
void AppendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash at the very end, or one followed by anything but a backslash or 'n', makes the
    // line invalid.
    if (++i == text.size()) return false;
    if (text[i] == '\\') {
      out += '\\';
    } else if (text[i] == 'n') {
      out += '\n';
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string TWizardSettings::PathBeside(const std::string& optionsPath) {
  const std::size_t slash = optionsPath.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : optionsPath.substr(0, slash + 1);
  return folder + std::string(kWizardSettingsFileName);
}

std::string TWizardSettings::Text() const {
  std::string text(kFirstLine);
  text += '\n';
  for (const auto& [key, values] : FValues) {
    for (const std::string& value : values) {
      text += key;
      text += '=';
      AppendEscaped(text, value);
      text += '\n';
    }
  }
  return text;
}

std::string TWizardSettings::Parse(std::string_view text) {
  // Cleared first and filled only after every line has passed, so a failed parse leaves no values
  // at all.
  FValues.clear();
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  std::size_t lineNumber = 0;
  std::string value;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (lineNumber == 1) {
      if (line != kFirstLine) return "it does not start with \"" + std::string(kFirstLine) + "\"";
      continue;
    }
    // Blank lines are skipped, but lineNumber still counts them, so messages match the file's own
    // line numbers.
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    const std::string where = "line " + std::to_string(lineNumber);
    if (equals == std::string_view::npos) return where + " has no \"=\"";
    if (!GoodKey(line.substr(0, equals))) return where + " has a bad key";
    if (!Unescape(line.substr(equals + 1), value)) return where + " has a bad \"\\\" escape";
    values[std::string(line.substr(0, equals))].push_back(value);
  }
  // Only an empty text arrives here with no lines; a file holding just the first line is valid and
  // has no values.
  if (lineNumber == 0) return "it is empty";
  FValues = std::move(values);
  return {};
}

std::string TWizardSettings::Load(const std::string& path) {
  FValues.clear();
  // A missing file is not a problem: the settings stay empty and the message is empty.
  if (!OptionsFileExists(path)) return {};
  std::string problem;
  try {
    const std::vector<std::uint8_t> bytes = ReadOptionsFile(path);
    problem = Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::exception& error) {
    problem = error.what();
  }
  if (problem.empty()) return {};
  return "The settings file " + path + " could not be read (" + problem +
         "); the default settings are used.";
}

std::string TWizardSettings::Save(const std::string& path) const {
  const std::string text = Text();
  try {
    ReplaceOptionsFile(path,
                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

std::vector<std::string> TWizardSettings::Values(std::string_view key) const {
  const auto found = FValues.find(key);
  return found == FValues.end() ? std::vector<std::string>{} : found->second;
}

std::string TWizardSettings::Value(std::string_view key, std::string_view fallback) const {
  const auto found = FValues.find(key);
  // A key stored several times answers with its last value.
  if (found == FValues.end() || found->second.empty()) return std::string(fallback);
  return found->second.back();
}

void TWizardSettings::SetValues(std::string_view key, std::vector<std::string> values) {
  // A bad key is ignored silently, so Text never writes a line that Parse would refuse.
  if (!GoodKey(key)) return;
  // An empty list removes the key, since it would write no line anyway.
  if (values.empty()) {
    const auto found = FValues.find(key);
    if (found != FValues.end()) FValues.erase(found);
    return;
  }
  FValues[std::string(key)] = std::move(values);
}

}  // namespace brindle
