/*
 * Tests of TWizardSettings, a store of keys with lists of values that it keeps as text. Text and
 * Parse must round-trip values containing backslashes and line breaks. Parse reports damage with a
 * non-empty message and then resets everything to the defaults. Load and Save work on a file that
 * PathBeside places next to the options file. A missing file loads silently as defaults, while a
 * damaged one returns a message naming its path.
 */
#include "options/WizardSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace brindle {
namespace {

TEST(WizardSettingsTest, TextReadsBackToTheSameSettings) {
  TWizardSettings settings;
  // A value with ':' and '=' in it, and a key holding two values, must both survive the text form.
  settings.SetValues(kKeepRuleKey, {"in:/data/a=b", "newest"});
  // The backslash and the line break must be escaped in the text and restored by Parse.
  settings.SetValues(kReferenceFolderKey, {"/odd\\name\nwith a line break"});
  TWizardSettings read;
  ASSERT_EQ(read.Parse(settings.Text()), "");
  EXPECT_EQ(read, settings);
  EXPECT_EQ(read.Values(kKeepRuleKey), (std::vector<std::string>{"in:/data/a=b", "newest"}));
  // Setting an empty list clears the key's values.
  settings.SetValues(kKeepRuleKey, {});
  EXPECT_TRUE(settings.Values(kKeepRuleKey).empty());
}

TEST(WizardSettingsTest, DamagedTextGivesTheDefaults) {
  const struct {
    const char* Text;
  } cases[] = {
      {""},
      {"keep.rule=newest\n"},                               // no first line
      {"# brindle wizard settings 2\nkeep.rule=newest\n"},  // another format
      {"# brindle wizard settings 1\nkeep.rule\n"},         // no "="
      {"# brindle wizard settings 1\nkeep rule=newest\n"},  // bad key
      {"# brindle wizard settings 1\nkeep.rule=a\\tb\n"},   // unknown escape
      {"# brindle wizard settings 1\nkeep.rule=a\\\n"},     // escape at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TWizardSettings settings;
    // A value set before each Parse shows that a failed parse drops it instead of keeping old
    // values.
    settings.SetValue(kKeepRuleKey, "oldest");
    EXPECT_NE(settings.Parse(c.Text), "");
    EXPECT_EQ(settings, TWizardSettings{});
  }
}

TEST(WizardSettingsTest, FileBesideTheOptionsWarnsOnlyWhenDamaged) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("brindle-wizard-settings-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const std::string path = TWizardSettings::PathBeside((folder / "options.dat").string());
  EXPECT_EQ(path, (folder / kWizardSettingsFileName).string());
  TWizardSettings settings;
  EXPECT_EQ(settings.Load(path), "");  // missing: defaults, nothing to say
  settings.SetValue(kReferenceFolderKey, "/master");
  // The folder was removed above, so Save is expected to create it.
  ASSERT_EQ(settings.Save(path), "");
  TWizardSettings read;
  EXPECT_EQ(read.Load(path), "");
  EXPECT_EQ(read, settings);
  // This temporary ofstream truncates the file and writes text without the header line.
  std::ofstream(path) << "garbage";
  EXPECT_NE(read.Load(path).find(path), std::string::npos);
  EXPECT_EQ(read, TWizardSettings{});
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace brindle
