/*
 * Tests of turning options and wizard choices into a search request: joining the mask lists of
 * enabled categories, joining the roots, reading choices back from saved options, and resolving
 * date-range presets. Utc builds expected TDateTime values from UTC calendar fields, and Defaults
 * fills every category with its default list. BuildSearchParameters is checked both for what it
 * copies from the options and for how it resolves each date row. Presets count back from the given
 * now in local calendar time, other modes keep the stored local bounds, and every result comes out
 * in UTC. Time-zone cases run under TScopedTimeZone, so the host's zone plays no part.
 */
#include "options/SearchRequest.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "common/TextSplit.h"
#include "options/OptionsTestSupport.h"
#include "support/DateTimeText.h"
#include "support/ScopedTimeZone.h"

namespace brindle {
namespace {

using test::DateTimeText;
using enum TEditFiletypeMode;
using enum TSearchDuplicateMode;
using enum TSearchDuplicateFilterMode;

// timegm reads the fields as UTC, so the result doesn't depend on the process time zone. tm_year
// counts from 1900 and tm_mon from 0: Utc(2024, 3, 31, 10, 15) sets 124 and 2.
TDateTime Utc(int year, int month, int day, int hour, int minute) {
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  return UnixToDateTime(timegm(&fields));
}

// A fresh object's mask lists are empty, as the test at the next-but-one TEST shows, so this fills
// every category with its default list.
TDuplicateRemoveOptions Defaults() {
  TDuplicateRemoveOptions options;
  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    options.AvailableTypes(mode) = DefaultCategoryTypes(mode);
  }
  return options;
}

TEST(SearchRequestTest, ExtensionsJoinTheListsOfTheCategoriesThatAreOn) {
  const TDuplicateRemoveOptions options = Defaults();
  const std::string extensions = GetSearchExtensions(options, {sfmExecutable, sfmMusic});
  EXPECT_EQ(extensions, DefaultCategoryTypes(sfmExecutable) + ";" + DefaultCategoryTypes(sfmMusic));
  TStringArray masks;
  // Counting the items after the split shows that exactly one ';' joins the two lists.
  SplitText(extensions, MakeSeparatorSet(";"), false, masks);
  // The expected count is the two default lists' mask counts added; an empty item from a doubled
  // separator would raise it by one.
  EXPECT_EQ(masks.size(), 16u + 59u) << "no empty item between the two lists";

  TDuplicateRemoveOptions oneEmpty = options;
  oneEmpty.AvailableImagesTypes.clear();
  // An enabled category with an empty list contributes nothing and adds no separator, as the next
  // check with a second category also shows.
  EXPECT_EQ(GetSearchExtensions(oneEmpty, {sfmImages}), "")
      << "the only category on has an empty list, although others are not empty";
  EXPECT_EQ(GetSearchExtensions(oneEmpty, {sfmImages, sfmPhone}), DefaultCategoryTypes(sfmPhone));
  EXPECT_EQ(GetSearchExtensions(options, {}), "");
}

TEST(SearchRequestTest, FileTypeIsChosenWhenSomeCategoryIsOnAndSomeListHasMasks) {
  TDuplicateRemoveOptions options;
  EXPECT_FALSE(IsFileTypeChosen(options, {sfmMusic})) << "every list empty";
  options.AvailableImagesTypes = "*.jpg";
  EXPECT_FALSE(IsFileTypeChosen(options, {})) << "no category on";
  EXPECT_TRUE(IsFileTypeChosen(options, {sfmImages}));
  // Any category's list counts, not only the lists of the enabled categories.
  EXPECT_TRUE(IsFileTypeChosen(options, {sfmMusic})) << "the list of another category counts";
}

TEST(SearchRequestTest, FoldersCriteriaAndFiltersAsChosen) {
  // Roots are joined with ';': a single root gets no separator, and no roots give an empty string.
  EXPECT_EQ(GetSearchFolders(std::vector<std::string>{"/", "/mnt/data"}), "/;/mnt/data");
  EXPECT_EQ(GetSearchFolders(std::vector<std::string>{"/srv"}), "/srv");
  EXPECT_EQ(GetSearchFolders(std::vector<std::string>{}), "");

  // Sample turns on every filter option, so each enabled flag below comes from the options, while
  // the extensions come only from the one chosen category.
  TDuplicateRemoveOptions options = test::Sample();
  TSearchChoices choices;
  choices.Categories = {sfmVideo};
  choices.SearchDuplicateModes = {smSameFilename, smSameFileSize};
  choices.SearchDuplicateFilterModes = {sfmFileSize};
  choices.Roots = {"/", "/mnt/data"};
  // Date bounds aren't checked here; now only has to be a valid time.
  const TSearchParameters request = BuildSearchParameters(choices, options, Utc(2024, 5, 1, 0, 0));
  EXPECT_EQ(request.Extensions, "*.mkv;*.mp4");
  EXPECT_EQ(request.Folders, "/;/mnt/data");
  EXPECT_EQ(request.SearchDuplicateModes, (TSearchDuplicateModes{smSameFilename, smSameFileSize}));
  EXPECT_EQ(request.SEarchDuplicateFilterModes, TSearchDuplicateFilterModes{sfmFileSize});
  EXPECT_TRUE(request.Filter_EnabledFileCreatedatetime);
  EXPECT_TRUE(request.Filter_EnabledFileModifieddatetime);
  EXPECT_TRUE(request.Filter_EnabledFileAccessdatetime);
  EXPECT_TRUE(request.Filter_EnabledFileSize);
  EXPECT_EQ(request.Filter_FileSizeCompareMode, 2);
  EXPECT_EQ(request.Filter_FileSizeUnitMode, 3);
  EXPECT_EQ(request.Filter_FileSizeValue, kMaxFilterSizeValue);
  EXPECT_TRUE(request.Filter_EnabledSkipHiddenFile);
  EXPECT_TRUE(request.Filter_EnabledSkipSystemFile);

  // The size filter mode stays among the choices, yet turning the option off clears the request's
  // size flag.
  options.EnableFilesizeFilter = false;
  options.FilterEnabledSkipSystemFile = false;
  const TSearchParameters other = BuildSearchParameters(choices, options, Utc(2024, 5, 1, 0, 0));
  EXPECT_FALSE(other.Filter_EnabledFileSize) << "the option, not the filter box, enables the size";
  EXPECT_FALSE(other.Filter_EnabledSkipSystemFile);
}

TEST(SearchRequestTest, ChoicesFromOptionsAreWhatTheWizardShowsAfterStartUp) {
  TDuplicateRemoveOptions options;
  options.EnableMusicType = true;
  options.EnableArchiveType = true;
  options.EnableSameContentSearch = true;
  options.EnableFileattributesFilter = true;
  // Empty items, between two ';' and after the last one, must be dropped when reading the roots
  // back.
  options.SelectedDrive =
      "/;;/mnt/donn\xC3\xA9"
      "es;";
  // Each Enable flag that is on becomes a member of its set: the music and archive categories, the
  // same-content mode and the attributes filter.
  const TSearchChoices choices = SearchChoicesFromOptions(options);
  EXPECT_EQ(choices.Categories, (TFileTypeCategories{sfmMusic, sfmArchive}));
  EXPECT_EQ(choices.SearchDuplicateModes, TSearchDuplicateModes{smSameFileContent});
  EXPECT_EQ(choices.SearchDuplicateFilterModes, TSearchDuplicateFilterModes{sfmFileAttributes});
  EXPECT_EQ(choices.Roots, (std::vector<std::string>{"/",
                                                     "/mnt/donn\xC3\xA9"
                                                     "es"}));
}

TEST(SearchRequestTest, PresetRangesCountBackFromNowInCalendarMonths) {
  const TDateTime now = Utc(2024, 3, 31, 10, 15);  // a local time here; the zone plays no part
  struct TCase {
    int Index;
    TDateTime Earlier;
  };
  // Index 0 is now itself, 1 goes back a week, 2 one month, 3 six months, and 4 to 6 one to three
  // years. Going back a month from 31 March gives 29 February 2024 and six months gives 30
  // September, so a day past a month's end falls back to its last day.
  const std::vector<TCase> cases{
      {0, now},
      {1, Utc(2024, 3, 24, 10, 15)},
      {2, Utc(2024, 2, 29, 10, 15)},
      {3, Utc(2023, 9, 30, 10, 15)},
      {4, Utc(2023, 3, 31, 10, 15)},
      {5, Utc(2022, 3, 31, 10, 15)},
      {6, Utc(2021, 3, 31, 10, 15)},
  };
  for (const TCase& c : cases) {
    // The preset's own name labels any failing row.
    SCOPED_TRACE(DateRangeItems[static_cast<std::size_t>(c.Index)]);
    TDateTime earlier = -1, later = -1;
    // For every valid preset, later is set to now itself.
    ASSERT_TRUE(PresetDateRange(c.Index, now, earlier, later));
    EXPECT_EQ(DateTimeText(earlier), DateTimeText(c.Earlier));
    EXPECT_EQ(later, now);
  }
  // Indexes outside 0 to 6 return false and leave both outputs at their -1 markers.
  for (int index : {-1, 7, 1000}) {
    TDateTime earlier = -1, later = -1;
    EXPECT_FALSE(PresetDateRange(index, now, earlier, later));
    EXPECT_EQ(earlier, -1);
    EXPECT_EQ(later, -1);
  }
}

// Each row of the filter settings with its preset, against "now" and a stored range.
TEST(SearchRequestTest, DateBoundsAreRecomputedForPresetsAndConvertedToUtc) {
  test::TScopedTimeZone zone("UTC-2");                     // local time is UTC + 2 hours
  const TDateTime nowUtc = Utc(2024, 3, 31, 8, 15);        // 10:15 local
  const TDateTime storedEarlier = Utc(2020, 1, 1, 12, 0);  // local times, as the dialog keeps
  const TDateTime storedLater = Utc(2020, 6, 1, 12, 0);
  struct TCase {
    int Mode;
    TDateTime Earlier;
    TDateTime Later;
  };
  // Now is 10:15 local, so a week back is 24 March 10:15 local, or 08:15 UTC. A stored bound of
  // 12:00 local becomes 10:00 UTC.
  const std::vector<TCase> cases{
      {1, Utc(2024, 3, 24, 8, 15), nowUtc},
      {2, Utc(2024, 2, 29, 8, 15), nowUtc},  // 31 March minus a month, local time kept
      {3, Utc(2023, 9, 30, 8, 15), nowUtc},
      {4, Utc(2023, 3, 31, 8, 15), nowUtc},
      {5, Utc(2022, 3, 31, 8, 15), nowUtc},
      {6, Utc(2021, 3, 31, 8, 15), nowUtc},
      // The user's own range and no preset keep the stored bounds, in UTC.
      {0, Utc(2020, 1, 1, 10, 0), Utc(2020, 6, 1, 10, 0)},
      {-1, Utc(2020, 1, 1, 10, 0), Utc(2020, 6, 1, 10, 0)},
      {7, Utc(2020, 1, 1, 10, 0), Utc(2020, 6, 1, 10, 0)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("preset " + std::to_string(c.Mode));
    TDuplicateRemoveOptions options;
    // Only the modified row uses the preset under test; the other two show that each row is
    // resolved on its own.
    options.FilterModifiedDatetimeSelectedMode = c.Mode;
    options.FilterModifiedDatetimeLessValue = storedEarlier;
    options.FilterModifiedDatetimeMoreValue = storedLater;
    options.FilterCreateDatetimeSelectedMode = 0;
    options.FilterCreateDatetimeLessValue = storedEarlier;
    options.FilterCreateDatetimeMoreValue = storedLater;
    // The access row always uses preset 2, so its expected bounds are fixed at 29 February 08:15
    // UTC to now.
    options.FilterAccessDatetimeSelectedMode = 2;
    options.FilterAccessDatetimeLessValue = storedEarlier;
    options.FilterAccessDatetimeMoreValue = storedLater;
    // With empty choices, the date rows are resolved from the options alone.
    const TSearchParameters request = BuildSearchParameters({}, options, nowUtc);
    EXPECT_EQ(DateTimeText(request.Filter_FileModifieddatetimeLess), DateTimeText(c.Earlier));
    EXPECT_EQ(DateTimeText(request.Filter_FileModifieddatetimeMore), DateTimeText(c.Later));
    EXPECT_EQ(DateTimeText(request.Filter_FileCreatedatetimeLess),
              DateTimeText(Utc(2020, 1, 1, 10, 0)));
    EXPECT_EQ(DateTimeText(request.Filter_FileCreatedatetimeMore),
              DateTimeText(Utc(2020, 6, 1, 10, 0)));
    EXPECT_EQ(DateTimeText(request.Filter_FileAccessdatetimeLess),
              DateTimeText(Utc(2024, 2, 29, 8, 15)));
    EXPECT_EQ(DateTimeText(request.Filter_FileAccessdatetimeMore), DateTimeText(nowUtc));
  }
}

TEST(SearchRequestTest, PresetsCountLocalDaysAcrossASummerTimeChange) {
  test::TScopedTimeZone zone("Europe/Berlin");
  TDuplicateRemoveOptions options;
  // A week back crosses the switch from winter to summer time, and six months back lands in summer
  // time again, so one call checks both local-day counts.
  options.FilterCreateDatetimeSelectedMode = 1;
  options.FilterModifiedDatetimeSelectedMode = 3;
  // 2 April 2024 12:00 summer time (UTC+2); a week before is 26 March 12:00 winter time (UTC+1).
  TSearchParameters request = BuildSearchParameters({}, options, Utc(2024, 4, 2, 10, 0));
  EXPECT_EQ(DateTimeText(request.Filter_FileCreatedatetimeLess),
            DateTimeText(Utc(2024, 3, 26, 11, 0)));
  // Half a year before 2 April 12:00 local is 2 October 12:00 local, summer time again.
  EXPECT_EQ(DateTimeText(request.Filter_FileModifieddatetimeLess),
            DateTimeText(Utc(2023, 10, 2, 10, 0)));
}

}  // namespace
}  // namespace brindle
