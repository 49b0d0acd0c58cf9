/*
 * Tests the options object: its empty and first-run default state, the property table that maps 40
 * stored names to members, save and load round trips in the folder TOptionsFolderTest provides,
 * and how loading treats unknown, mistyped, out-of-range or missing entries. Loading assigns only
 * what the file carries. Several tests therefore start from Sample() and compare against it to
 * show what stayed untouched. The last test points XDG_CONFIG_HOME at the test folder to check
 * that the file-name methods keep only the name part and place it in the options folder.
 */
#include "options/DuplicateRemoveOptions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "common/DateTime.h"
#include "options/OptionsFile.h"
#include "options/OptionsStore.h"
#include "options/OptionsTestSupport.h"
#include "platform/Mounts.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using test::Sample;
using test::TOptionsFolderTest;

TEST(DuplicateRemoveOptions, FreshObjectIsEmptyAndDefaultsAreTheFirstRunValues) {
  TDuplicateRemoveOptions options;
  // A default-constructed object equals a value-initialised one. Its category strings and flags
  // stay empty or false until SetDefaultParameters runs.
  EXPECT_EQ(options, TDuplicateRemoveOptions{});
  EXPECT_TRUE(options.AvailableExecutableTypes.empty());
  EXPECT_FALSE(options.FilterEnabledSkipHiddenFile);

  // The clock is read on both sides of SetDefaultParameters, because the six date filter values
  // are set from the current time and must fall inside that window.
  const TDateTime before = NowLocal();
  options.SetDefaultParameters();
  const TDateTime after = NowLocal();

  // The defaults select every drive GetNTFSDriveLetters reports, and they enable each category
  // with its catalog default list.
  EXPECT_EQ(options.SelectedDrive, GetNTFSDriveLetters());
  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    SCOPED_TRACE(std::string(FileTypeCategoryName(mode)));
    EXPECT_TRUE(options.EnableType(mode));
    EXPECT_EQ(options.AvailableTypes(mode), DefaultCategoryTypes(mode));
  }
  EXPECT_FALSE(options.EnableSameFilenameSearch);
  EXPECT_TRUE(options.EnableSameContentSearch);
  EXPECT_FALSE(options.EnableSameFilesizeSearch);
  EXPECT_FALSE(options.EnableDateTimeFilter);
  EXPECT_FALSE(options.EnableFilesizeFilter);
  EXPECT_FALSE(options.EnableFileattributesFilter);
  EXPECT_FALSE(options.EnabledFilterCreateDatetime);
  EXPECT_FALSE(options.EnabledFilterModifiedDatetime);
  EXPECT_FALSE(options.EnabledFilterAccessedDatetime);
  // TDateTime counts days, so one second is 1/86400. The margin allows for clock granularity at
  // both ends of the window.
  const double oneSecond = 1.0 / 86400.0;
  for (TDateTime value :
       {options.FilterCreateDatetimeLessValue, options.FilterCreateDatetimeMoreValue,
        options.FilterModifiedDatetimeLessValue, options.FilterModifiedDatetimeMoreValue,
        options.FilterAccessDatetimeLessValue, options.FilterAccessDatetimeMoreValue}) {
    EXPECT_GE(value, before - oneSecond);
    EXPECT_LE(value, after + oneSecond);
  }
  EXPECT_EQ(options.FilterSizeCompareMode, 0);
  EXPECT_EQ(options.FilterSizeUnitMode, 0);
  EXPECT_EQ(options.FilterSizeValue, 0);
  EXPECT_TRUE(options.FilterEnabledSkipHiddenFile);
  EXPECT_TRUE(options.FilterEnabledSkipSystemFile);
  EXPECT_EQ(options.FilterCreateDatetimeSelectedMode, 0);
  EXPECT_EQ(options.FilterModifiedDatetimeSelectedMode, 0);
  EXPECT_EQ(options.FilterAccessDatetimeSelectedMode, 0);
}

TEST(DuplicateRemoveOptions, PropertyTableReachesEveryMemberOnce) {
  // ToStore writes properties in table order. The first and last names pin that order, and the set
  // check refuses a name listed twice.
  const auto properties = OptionsProperties();
  ASSERT_EQ(properties.size(), 40u);
  EXPECT_EQ(properties.front().Name, "SelectedDrive");
  EXPECT_EQ(properties.back().Name, "FilterAccessDatetimeSelectedMode");
  std::set<std::string_view> names;
  for (const TOptionsProperty& property : properties)
    EXPECT_TRUE(names.insert(property.Name).second);

  // Changing one member through the table must change exactly one stored value.
  const TDuplicateRemoveOptions fresh;
  const TOptionsStoreContents freshStore = fresh.ToStore();
  for (std::size_t i = 0; i < properties.size(); ++i) {
    SCOPED_TRACE(std::string(properties[i].Name));
    TDuplicateRemoveOptions changed;
    // Member is a pointer-to-member held in a variant, so the generic lambda sees the field's real
    // type. Strings get "x", bools true and numbers 7, each different from the fresh empty, false
    // or zero value.
    std::visit(
        [&](auto member) {
          auto& field = changed.*member;
          using V = std::remove_reference_t<decltype(field)>;
          if constexpr (std::is_same_v<V, std::string>) {
            field = "x";
          } else if constexpr (std::is_same_v<V, bool>) {
            field = true;
          } else {
            field = V{7};
          }
        },
        properties[i].Member);
    const TOptionsStoreContents changedStore = changed.ToStore();
    // ToStore produces a single entry, and its properties follow the table.
    const auto& stored = changedStore.Entries.at(0).Properties;
    ASSERT_EQ(stored.size(), 40u);
    for (std::size_t j = 0; j < stored.size(); ++j) {
      EXPECT_EQ(stored[j].Name, properties[j].Name);
      // Only slot i may differ from the fresh store. For example, changing index 5 makes stored[5]
      // differ while the other 39 compare equal. This catches two table rows that reach the same
      // member.
      EXPECT_EQ(stored[j] == freshStore.Entries[0].Properties[j], i != j);
    }
  }
}

TEST_F(TOptionsFolderTest, SaveAndLoadRestoreAllFortyProperties) {
  const TDuplicateRemoveOptions saved = Sample();
  const std::string path = PathOf("options.dat");
  // SaveToPath and LoadFromPath take the path as given, unlike SaveToFile and LoadFromFile below.
  saved.SaveToPath(path);

  TDuplicateRemoveOptions loaded;
  loaded.LoadFromPath(path);
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(loaded.SelectedDrive, "/;/mnt/données;/media/写真");
  // An empty category string comes back empty, not replaced by the category's default list.
  EXPECT_TRUE(loaded.AvailableMusicTypes.empty());

  // Saving again replaces the file: loading gives the newer values.
  TDuplicateRemoveOptions defaults;
  defaults.SetDefaultParameters();
  defaults.SaveToPath(path);
  loaded.LoadFromPath(path);
  EXPECT_EQ(loaded, defaults);
  // Only options.dat may remain in the folder after the second save.
  EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator{}), 1)
      << "no temporary file is left behind";
}

TEST_F(TOptionsFolderTest, LoadAssignsOnlyKnownPropertiesOfTheirOwnType) {
  TOptionsStoreContents store;
  TStoreEntry entry;
  entry.Key = "Options";
  // Entries are matched by name and by value type. An unknown name is passed over, and a known
  // name holding the wrong type is skipped rather than converted.
  entry.Properties = {
      {"FilterSizeUnitMode", std::int32_t{2}},
      {"SelectedDrive", std::string("/srv")},
      {"PropertyOfALaterVersion", std::string("ignored")},
      {"FilterSizeValue", std::int32_t{9}},      // wrong type: skipped
      {"EnableMusicType", std::string("true")},  // wrong type: skipped
  };
  store.Entries.push_back(entry);
  const std::string path = PathOf("options.dat");
  WriteBytes(path, SerializeOptionsStore(store));

  // Loading over Sample shows that only the two well-typed known properties are assigned. Every
  // other member keeps Sample's value.
  TDuplicateRemoveOptions options = Sample();
  options.LoadFromPath(path);
  TDuplicateRemoveOptions expected = Sample();
  expected.FilterSizeUnitMode = 2;
  expected.SelectedDrive = "/srv";
  EXPECT_EQ(options, expected);

  // On a fresh object the properties the file lacks stay empty, false or zero.
  TDuplicateRemoveOptions fresh;
  fresh.LoadFromPath(path);
  TDuplicateRemoveOptions freshExpected;
  freshExpected.FilterSizeUnitMode = 2;
  freshExpected.SelectedDrive = "/srv";
  EXPECT_EQ(fresh, freshExpected);
}

TEST_F(TOptionsFolderTest, LoadClampsTheSizeValueIntoTheDialogRange) {
  struct TCase {
    std::int64_t Stored;
    std::int64_t Loaded;
  };
  // Values above kMaxFilterSizeValue clamp to it and negatives clamp to 0, including both int64
  // extremes.
  const TCase cases[] = {
      {0, 0},
      {42, 42},
      {kMaxFilterSizeValue, kMaxFilterSizeValue},
      {kMaxFilterSizeValue + 1, kMaxFilterSizeValue},
      {5'000'000'000'123, kMaxFilterSizeValue},  // above 2^32: stored in 64 bits, then clamped
      {INT64_MAX, kMaxFilterSizeValue},
      {-1, 0},
      {INT64_MIN, 0},
  };
  const std::string path = PathOf("options.dat");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    TDuplicateRemoveOptions saved = Sample();
    saved.FilterSizeValue = c.Stored;
    saved.SaveToPath(path);
    TDuplicateRemoveOptions loaded;
    loaded.LoadFromPath(path);
    EXPECT_EQ(loaded.FilterSizeValue, c.Loaded);
    // Loading again changes nothing more.
    loaded.SaveToPath(path);
    TDuplicateRemoveOptions again;
    again.LoadFromPath(path);
    EXPECT_EQ(again, loaded);
  }
}

TEST_F(TOptionsFolderTest, StoreWithoutTheOptionsEntryChangesNothing) {
  TOptionsStoreContents store;
  // These are decoys for the lookup: a different key, a non-empty first field with the right key,
  // and the right key with a type other than kStoreEntryObject.
  store.Entries.push_back({"", "Other", kStoreEntryObject, {{"SelectedDrive", std::string("/x")}}});
  store.Entries.push_back(
      {"Elsewhere", "Options", kStoreEntryObject, {{"SelectedDrive", std::string("/y")}}});
  store.Entries.push_back({"", "Options", 9, {}});  // not an object
  // Both the decoy store and an empty store load without error and leave Sample untouched.
  for (const TOptionsStoreContents& contents : {store, TOptionsStoreContents{}}) {
    const std::string path = PathOf("options.dat");
    WriteBytes(path, SerializeOptionsStore(contents));
    TDuplicateRemoveOptions options = Sample();
    EXPECT_NO_THROW(options.LoadFromPath(path));
    EXPECT_EQ(options, Sample());
  }
}

TEST_F(TOptionsFolderTest, FileNameMethodsUseOnlyTheNamePartInTheOptionsFolder) {
  // The old value is kept so the variable can be restored or removed at the end of the test.
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
  ::setenv("XDG_CONFIG_HOME", PathOf("config").c_str(), 1);
  const std::string name = "brindle-options-test.dat";
  const std::string expectedPath = PathOf("config/brindle/") + name;
  // The folder part of the argument is dropped. The file lands in $XDG_CONFIG_HOME/brindle under
  // the given name, and the "elsewhere" folder is never created.
  Sample().SaveToFile(FFolder + "/elsewhere/" + name);
  EXPECT_TRUE(fs::exists(expectedPath));
  EXPECT_FALSE(fs::exists(FFolder + "/elsewhere"));

  TDuplicateRemoveOptions loaded;
  // Only the name part counts, so this reads the file saved just above, and a fresh object becomes
  // equal to Sample.
  loaded.LoadFromFile("/no/such/folder/" + name);
  EXPECT_EQ(loaded, Sample());

  // A path with no name part, or the name "..", is refused with EOptionsFileError.
  EXPECT_THROW(loaded.SaveToFile(FFolder + "/"), EOptionsFileError);
  EXPECT_THROW(loaded.LoadFromFile(".."), EOptionsFileError);
  // DefaultOptionsPath follows the same folder rule, with options.dat as the name.
  EXPECT_EQ(DefaultOptionsPath(), PathOf("config/brindle/options.dat"));
  if (oldXdg != nullptr) {
    ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace brindle
