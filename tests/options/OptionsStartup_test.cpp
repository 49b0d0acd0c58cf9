// The wizard's start from its options file: a missing, a good, a damaged and an unreadable file.

#include "options/OptionsStartup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "options/DuplicateRemoveOptions.h"
#include "options/OptionsTestSupport.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using test::ReadAllBytes;
using test::Sample;

// The fixture supplies a private temporary folder and PathOf, so each test's options.dat and its
// ".bad" copy always start out absent.
class TOptionsStartupTest : public test::TOptionsFolderTest {
 protected:
  // What the program starts from before the file is read.
  static TDuplicateRemoveOptions Defaults() {
    TDuplicateRemoveOptions options;
    options.SetDefaultParameters();
    // This drive differs from Sample's, so any load that changed the options shows up in the
    // equality checks below.
    options.SelectedDrive = "/only/drive";
    return options;
  }
};

TEST_F(TOptionsStartupTest, MissingOrGoodFileSaysNothingAndKeepsNoCopy) {
  const std::string path = PathOf("options.dat");
  const TDuplicateRemoveOptions start = Defaults();
  TDuplicateRemoveOptions options = start;
  // The first call finds no file at the path. The second finds one just written from Sample, so
  // one options object is checked across both outcomes.
  TOptionsStartup startup = LoadOptionsForStartup(options, path);
  EXPECT_FALSE(startup.Loaded);
  EXPECT_EQ(startup.Warning, "");
  EXPECT_EQ(options, start);

  Sample().SaveToPath(path);
  // options still holds Defaults here, so this load must replace every property with Sample's
  // value.
  startup = LoadOptionsForStartup(options, path);
  EXPECT_TRUE(startup.Loaded);
  EXPECT_EQ(startup.Warning, "");
  EXPECT_EQ(startup.KeptCopy, "");
  EXPECT_EQ(options, Sample());
  EXPECT_FALSE(fs::exists(path + ".bad"));
}

TEST_F(TOptionsStartupTest, DamagedFileKeepsTheDefaultsAndACopyAndSaysSo) {
  const std::string path = PathOf("options.dat");
  // These bytes do not form a loadable options file. The test only needs them to fail loading and
  // to be copied byte for byte.
  const std::vector<std::uint8_t> damaged{'B', 'R', 'D', 'L', 'O', 'P', 'T', 'S', 1, 2, 3};
  WriteBytes(path + ".bad", {9, 9});  // an older copy gives way to the newer damage
  WriteBytes(path, damaged);
  const TDuplicateRemoveOptions start = Defaults();
  TDuplicateRemoveOptions options = start;
  const TOptionsStartup startup = LoadOptionsForStartup(options, path);
  EXPECT_FALSE(startup.Loaded);
  EXPECT_EQ(options, start);
  EXPECT_EQ(startup.KeptCopy, path + ".bad");
  // The earlier two-byte copy must be overwritten, so ".bad" holds exactly the damaged bytes and
  // nothing older.
  EXPECT_EQ(ReadAllBytes(path + ".bad"), damaged);
  EXPECT_EQ(ReadAllBytes(path), damaged) << "the damaged file itself is left for the next save";
  // The warning starts with the path and then a reason whose wording is left open. Only its fixed
  // tail is matched below.
  EXPECT_EQ(startup.Warning.rfind("The settings file \"" + path + "\" could not be read: ", 0), 0u)
      << startup.Warning;
  EXPECT_NE(startup.Warning.find(". The program starts with the default settings. A copy of the "
                                 "damaged file was kept as \"" +
                                 path + ".bad\"."),
            std::string::npos)
      << startup.Warning;
}

TEST_F(TOptionsStartupTest, UnreadableThingAtThePathIsToldWithoutACopy) {
  const std::string path = PathOf("options.dat");
  // A folder at the path can't be read as a file, so loading fails with no bytes to keep, and the
  // warning must not mention a copy.
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  const TDuplicateRemoveOptions start = Defaults();
  TDuplicateRemoveOptions options = start;
  const TOptionsStartup startup = LoadOptionsForStartup(options, path);
  EXPECT_FALSE(startup.Loaded);
  EXPECT_EQ(options, start);
  EXPECT_EQ(startup.KeptCopy, "");
  EXPECT_FALSE(fs::exists(path + ".bad"));
  EXPECT_NE(startup.Warning.find("could not be read"), std::string::npos) << startup.Warning;
  EXPECT_EQ(startup.Warning.find(".bad"), std::string::npos) << startup.Warning;
}

}  // namespace
}  // namespace brindle
