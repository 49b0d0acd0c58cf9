#pragma once
// TWizardSettings: the wizard's own settings beyond options.dat, in a small text file of
// "key=value" lines beside it (options.dat keeps its layout untouched). A key given on several
// lines holds a list, in line order. Values are bytes; "\\" and "\n" are escaped as "\\\\" and
// "\\n" so that any path fits on one line. The first line names the format:
//
//   # brindle wizard settings 1
//   keep.rule=in:/data/photos
//   keep.rule=newest
//   reference.folder=/master
//
// Reading never fails the start: a missing file gives the defaults silently, a damaged one
// (a line without "=", a bad key or escape, another first line) gives the defaults and a
// warning. Writing replaces the file atomically (ReplaceOptionsFile). Plain value; any thread.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

inline constexpr std::string_view kWizardSettingsFileName = "wizard-settings.conf";

// Keys of the settings the wizard keeps here.
inline constexpr std::string_view kKeepRuleKey = "keep.rule";
inline constexpr std::string_view kReferenceFolderKey = "reference.folder";

class TWizardSettings {
 public:
  // The file beside the options file at optionsPath.
  [[nodiscard]] static std::string PathBeside(const std::string& optionsPath);

  // Loads the file at path over nothing (every key is cleared first). Returns the warning for
  // the user: "" when the file was read or is missing; otherwise what is wrong, and the
  // settings are left empty (the defaults).
  [[nodiscard]] std::string Load(const std::string& path);
  // Writes every key; "" or what went wrong (the old file then stays as it was).
  [[nodiscard]] std::string Save(const std::string& path) const;

  // The file's text, and reading it back; Parse returns "" or what is wrong (and clears).
  [[nodiscard]] std::string Text() const;
  [[nodiscard]] std::string Parse(std::string_view text);

  [[nodiscard]] std::vector<std::string> Values(std::string_view key) const;
  [[nodiscard]] std::string Value(std::string_view key, std::string_view fallback = {}) const;
  // An empty list removes the key. A key is letters, digits, ".", "-" and "_".
  void SetValues(std::string_view key, std::vector<std::string> values);
  void SetValue(std::string_view key, std::string value) { SetValues(key, {std::move(value)}); }

  bool operator==(const TWizardSettings&) const = default;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> FValues;
};

}  // namespace brindle
