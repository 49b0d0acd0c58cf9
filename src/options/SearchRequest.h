#pragma once
// The search request: the wizard's file-type and search-option pages, its drive page and the
// options object turned into one TSearchParameters, as the Search button does it; brindle-cli
// builds its request the same way. Also the preset date ranges of the filter dialog, which the
// request computes afresh.
//
// Dates: the options hold every date bound in local time, as the user picked it; file times
// are compared in UTC, so each bound is converted to UTC here, in the time zone in force when
// the request is built (TZ). A row whose preset is 1 to 6 ("1 week ago and now" ...) gets the
// range of that preset computed from "now", not the range stored when the dialog was last
// closed; any other preset (0, the user's own range, or none) keeps the stored bounds.
//
// Pure functions of their arguments and the time zone; safe from any thread; nothing throws
// but std::bad_alloc.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "common/EnumSet.h"
#include "options/DuplicateRemoveOptions.h"
#include "options/FileTypeCatalog.h"
#include "search/SearchTypes.h"

namespace brindle {

// The categories that are switched on (the on/off buttons of the eight tiles).
using TFileTypeCategories = TEnumSet<TEditFiletypeMode>;

// What the wizard's pages hold besides the options object, at the moment Search is pressed.
struct TSearchChoices {
  TFileTypeCategories Categories;                          // tiles that are on
  TSearchDuplicateModes SearchDuplicateModes;              // the three criteria boxes
  TSearchDuplicateFilterModes SearchDuplicateFilterModes;  // the three filter boxes
  std::vector<std::string> Roots;  // the checked volume roots (or folders), in list order
};

// The choices as they were saved in the options (what the wizard shows after start-up): the
// categories from Enable*Type, the criteria from EnableSame*Search, the filter groups from
// EnableDateTimeFilter, EnableFilesizeFilter and EnableFileattributesFilter, and the roots
// from SelectedDrive split at ";" (empty pieces dropped).
[[nodiscard]] TSearchChoices SearchChoicesFromOptions(const TDuplicateRemoveOptions& options);

// The file-type page's check: some category is on, and some category's list (not
// necessarily one that is on) is not empty. The two are asked apart: a category with an empty
// list may be the only one on while another list has masks; the search then has no masks.
[[nodiscard]] bool IsFileTypeChosen(const TDuplicateRemoveOptions& options,
                                    TFileTypeCategories categories);

// The mask lists of the categories that are on and whose list is not empty, in category
// order, joined by ";" ("" when there is none).
[[nodiscard]] std::string GetSearchExtensions(const TDuplicateRemoveOptions& options,
                                              TFileTypeCategories categories);

// The roots joined by ";" in the given order, no trailing ";" ("" for none). A root that holds
// ";" cannot be told apart from two roots: the caller refuses such a root before asking.
[[nodiscard]] std::string GetSearchFolders(std::span<const std::string> roots);

// The whole request: GetSearchExtensions, GetSearchFolders, the two sets as chosen, and the
// filter values of the options, dates converted to UTC as said above. nowUtc is the moment
// the presets are computed from (NowUtc() in the program; fixed in tests).
[[nodiscard]] TSearchParameters BuildSearchParameters(const TSearchChoices& choices,
                                                      const TDuplicateRemoveOptions& options,
                                                      TDateTime nowUtc);
[[nodiscard]] inline TSearchParameters BuildSearchParameters(
    const TSearchChoices& choices, const TDuplicateRemoveOptions& options) {
  return BuildSearchParameters(choices, options, NowUtc());
}

// The items of the filter dialog's date drop-downs, by preset index.
inline constexpr std::array<std::string_view, 7> DateRangeItems = {
    "Look for date time between...",
    "1 week ago and now",
    "1 month ago and now",
    "half year ago and now",
    "1 year ago and now",
    "2 year ago and now",
    "3 year ago and now",
};

// The range of preset index in local time from the local moment nowLocal: 0 gives now and
// now; 1 a week (7 days) before now and now; 2 to 6 one, six, twelve, twenty-four and
// thirty-six calendar months before now (IncMonth) and now. False, bounds untouched, for an
// index outside 0 to 6.
[[nodiscard]] bool PresetDateRange(int index, TDateTime nowLocal, TDateTime& earlier,
                                   TDateTime& later);

}  // namespace brindle
