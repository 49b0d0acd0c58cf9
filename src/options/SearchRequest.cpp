/*
 * Builds the search request from the options object and the wizard's current choices.
 * SearchChoicesFromOptions rebuilds the choices as they were saved. BuildSearchParameters joins
 * the masks of the chosen categories and the roots into ;-separated strings, copies both mode sets
 * and the filter values, and passes each of the three date rows through ResolveDateRow.
 * ResolveDateRow asks PresetDateRange for a fresh range when the row's preset is 1 to 6.
 */
#include "options/SearchRequest.h"

#include "common/TextSplit.h"

namespace brindle {
namespace {

// One date row of the filter settings: the preset chosen in the dialog and the stored bounds.
struct TDateRow {
  std::int32_t SelectedMode;
  TDateTime Earlier;
  TDateTime Later;
};

// The row's bounds in UTC. A preset from 1 to 6 is a distance back from now, so it is taken
// from the current moment: the stored bounds were computed when the dialog was last closed,
// which may be months ago. The calendar arithmetic runs in local time, as the user reads a
// month, and only the result is converted.
void ResolveDateRow(const TDateRow& row, TDateTime nowUtc, TDateTime& earlier, TDateTime& later) {
  TDateTime localEarlier = row.Earlier;
  TDateTime localLater = row.Later;
  if (row.SelectedMode >= 1 && row.SelectedMode <= 6) {
    (void)PresetDateRange(row.SelectedMode, UtcToLocal(nowUtc), localEarlier, localLater);
    earlier = LocalToUtc(localEarlier);
    later = nowUtc;  // exactly now, not a round trip through the local clock
    return;
  }
  // Preset 0, the user's own range or any unknown value: the stored local bounds are only
  // converted.
  earlier = LocalToUtc(localEarlier);
  later = LocalToUtc(localLater);
}

}  // namespace

TSearchChoices SearchChoicesFromOptions(const TDuplicateRemoveOptions& options) {
  using enum TSearchDuplicateMode;
  using enum TSearchDuplicateFilterMode;
  TSearchChoices choices;
  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    if (options.EnableType(mode)) choices.Categories.Include(mode);
  }
  if (options.EnableSameFilenameSearch) choices.SearchDuplicateModes.Include(smSameFilename);
  if (options.EnableSameContentSearch) choices.SearchDuplicateModes.Include(smSameFileContent);
  if (options.EnableSameFilesizeSearch) choices.SearchDuplicateModes.Include(smSameFileSize);
  if (options.EnableDateTimeFilter) choices.SearchDuplicateFilterModes.Include(sfmFileDatetime);
  if (options.EnableFilesizeFilter) choices.SearchDuplicateFilterModes.Include(sfmFileSize);
  if (options.EnableFileattributesFilter) {
    choices.SearchDuplicateFilterModes.Include(sfmFileAttributes);
  }
  // A drive text of "/a;;/b" gives the roots "/a" and "/b"; the empty piece is dropped.
  SplitText(options.SelectedDrive, MakeSeparatorSet(";"), true, choices.Roots);
  return choices;
}

bool IsFileTypeChosen(const TDuplicateRemoveOptions& options, TFileTypeCategories categories) {
  bool anyList = false;
  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    // Scans every category, on or off: one non-empty list anywhere is enough for this half of the
    // check.
    anyList = anyList || !options.AvailableTypes(mode).empty();
  }
  return anyList && !categories.Empty();
}

std::string GetSearchExtensions(const TDuplicateRemoveOptions& options,
                                TFileTypeCategories categories) {
  std::string extensions;
  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    const std::string& masks = options.AvailableTypes(mode);
    // Example: categories on with "*.jpg;*.png", then "", then "*.mp3" give "*.jpg;*.png;*.mp3".
    // An empty list is skipped before any separator is added, so no ";;" appears.
    if (!categories.Contains(mode) || masks.empty()) continue;
    if (!extensions.empty()) extensions += ';';
    extensions += masks;
  }
  return extensions;
}

std::string GetSearchFolders(std::span<const std::string> roots) {
  std::string folders;
  for (const std::string& root : roots) {
    // Example: {"/a", "/b"} gives "/a;/b".
    if (!folders.empty()) folders += ';';
    folders += root;
  }
  return folders;
}

TSearchParameters BuildSearchParameters(const TSearchChoices& choices,
                                        const TDuplicateRemoveOptions& options, TDateTime nowUtc) {
  TSearchParameters request;
  request.Extensions = GetSearchExtensions(options, choices.Categories);
  request.Folders = GetSearchFolders(choices.Roots);
  request.SearchDuplicateModes = choices.SearchDuplicateModes;
  request.SEarchDuplicateFilterModes = choices.SearchDuplicateFilterModes;

  request.Filter_EnabledFileCreatedatetime = options.EnabledFilterCreateDatetime;
  request.Filter_EnabledFileModifieddatetime = options.EnabledFilterModifiedDatetime;
  request.Filter_EnabledFileAccessdatetime = options.EnabledFilterAccessedDatetime;
  // The Less value is the row's earlier bound and the More value its later one, so the Less field
  // of the request receives the earlier UTC bound.
  ResolveDateRow({options.FilterCreateDatetimeSelectedMode, options.FilterCreateDatetimeLessValue,
                  options.FilterCreateDatetimeMoreValue},
                 nowUtc, request.Filter_FileCreatedatetimeLess,
                 request.Filter_FileCreatedatetimeMore);
  ResolveDateRow({options.FilterModifiedDatetimeSelectedMode,
                  options.FilterModifiedDatetimeLessValue, options.FilterModifiedDatetimeMoreValue},
                 nowUtc, request.Filter_FileModifieddatetimeLess,
                 request.Filter_FileModifieddatetimeMore);
  ResolveDateRow({options.FilterAccessDatetimeSelectedMode, options.FilterAccessDatetimeLessValue,
                  options.FilterAccessDatetimeMoreValue},
                 nowUtc, request.Filter_FileAccessdatetimeLess,
                 request.Filter_FileAccessdatetimeMore);

  // Size and attribute filter values are copied unchanged; only the dates need conversion.
  request.Filter_EnabledFileSize = options.EnableFilesizeFilter;
  request.Filter_FileSizeCompareMode = options.FilterSizeCompareMode;
  request.Filter_FileSizeUnitMode = options.FilterSizeUnitMode;
  request.Filter_FileSizeValue = options.FilterSizeValue;
  request.Filter_EnabledSkipHiddenFile = options.FilterEnabledSkipHiddenFile;
  request.Filter_EnabledSkipSystemFile = options.FilterEnabledSkipSystemFile;
  return request;
}

bool PresetDateRange(int index, TDateTime nowLocal, TDateTime& earlier, TDateTime& later) {
  // Months back by preset index; entries 0 and 1 are never read, because those presets are handled
  // before IncMonth.
  static constexpr int kMonthsBack[7] = {0, 0, 1, 6, 12, 24, 36};
  if (index < 0 || index > 6) return false;
  later = nowLocal;
  if (index == 0) {
    earlier = nowLocal;
  } else if (index == 1) {
    // Preset 1 is a fixed seven days back, not a month count.
    earlier = nowLocal - 7;
  } else {
    // Example: preset 4 goes back 12 months and preset 6 goes back 36.
    earlier = IncMonth(nowLocal, -kMonthsBack[index]);
  }
  return true;
}

}  // namespace brindle
