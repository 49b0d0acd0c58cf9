/*
 * Maps the options layer onto the command line's search request. CategoryNames builds the command
 * names of every catalog category once and hands out the same list on each call. CategoryMasks
 * turns one such name into its default masks. LoadRequestFromOptionsFile reads an options file,
 * then overwrites the request's extensions, duplicate criteria and filters while leaving every
 * other field, such as the folders, as it was.
 */
#include "cli/CliCatalog.h"

#include "options/DuplicateRemoveOptions.h"
#include "options/FileTypeCatalog.h"

namespace brindle::cli {

const std::vector<std::string>& CategoryNames() {
  // The lambda runs once, on the first call; C++ makes that static initialization thread-safe, and
  // later calls return a reference to the same vector.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> result;
    for (const TEditFiletypeMode mode : kAllFileTypeCategories)
      result.emplace_back(FileTypeCategoryCommandName(mode));
    return result;
  }();
  return names;
}

bool CategoryMasks(const std::string& name, std::string& masks) {
  const auto mode = FindFileTypeCategory(name);
  // For an unknown name, masks is left untouched.
  if (!mode) return false;
  masks = DefaultCategoryTypes(*mode);
  return true;
}

void LoadRequestFromOptionsFile(const std::string& path, TSearchParameters& request) {
  using enum TSearchDuplicateMode;
  using enum TSearchDuplicateFilterMode;
  TDuplicateRemoveOptions options;
  // The request is not touched before this call, so if reading the file throws, the request keeps
  // all its earlier values.
  options.LoadFromPath(path);

  // As the wizard's search button does: the lists of the categories that are on, in order.
  request.Extensions.clear();
  // The lists of enabled categories are joined in catalog order. For example, "*.jpg;*.png" and
  // "*.mp3" give "*.jpg;*.png;*.mp3". A category that is off, or whose list is empty, adds
  // nothing; if no category adds anything, Extensions stays empty.
  for (const TEditFiletypeMode mode : kAllFileTypeCategories) {
    const std::string& masks = options.AvailableTypes(mode);
    if (!options.EnableType(mode) || masks.empty()) continue;
    // The separator goes only between two lists, so the result never starts with ';'.
    if (!request.Extensions.empty()) request.Extensions += ';';
    request.Extensions += masks;
  }
  request.SearchDuplicateModes = {};
  if (options.EnableSameFilenameSearch) request.SearchDuplicateModes.Include(smSameFilename);
  if (options.EnableSameContentSearch) request.SearchDuplicateModes.Include(smSameFileContent);
  if (options.EnableSameFilesizeSearch) request.SearchDuplicateModes.Include(smSameFileSize);
  // The file may have none on; the wizard refuses that, the command line keeps its default.
  if (request.SearchDuplicateModes.Empty()) request.SearchDuplicateModes = {smSameFileContent};
  // There is no fallback here: if the file turns on no filter, the set stays empty.
  request.SEarchDuplicateFilterModes = {};
  if (options.EnableDateTimeFilter) request.SEarchDuplicateFilterModes.Include(sfmFileDatetime);
  if (options.EnableFilesizeFilter) request.SEarchDuplicateFilterModes.Include(sfmFileSize);
  if (options.EnableFileattributesFilter)
    request.SEarchDuplicateFilterModes.Include(sfmFileAttributes);
  request.Filter_EnabledFileCreatedatetime = options.EnabledFilterCreateDatetime;
  request.Filter_EnabledFileModifieddatetime = options.EnabledFilterModifiedDatetime;
  request.Filter_EnabledFileAccessdatetime = options.EnabledFilterAccessedDatetime;
  request.Filter_FileCreatedatetimeLess = options.FilterCreateDatetimeLessValue;
  request.Filter_FileCreatedatetimeMore = options.FilterCreateDatetimeMoreValue;
  request.Filter_FileModifieddatetimeLess = options.FilterModifiedDatetimeLessValue;
  request.Filter_FileModifieddatetimeMore = options.FilterModifiedDatetimeMoreValue;
  request.Filter_FileAccessdatetimeLess = options.FilterAccessDatetimeLessValue;
  request.Filter_FileAccessdatetimeMore = options.FilterAccessDatetimeMoreValue;
  // The same option turns on both sfmFileSize above and this flag, so the two always agree.
  request.Filter_EnabledFileSize = options.EnableFilesizeFilter;
  request.Filter_FileSizeCompareMode = options.FilterSizeCompareMode;
  request.Filter_FileSizeUnitMode = options.FilterSizeUnitMode;
  request.Filter_FileSizeValue = options.FilterSizeValue;
  request.Filter_EnabledSkipHiddenFile = options.FilterEnabledSkipHiddenFile;
  request.Filter_EnabledSkipSystemFile = options.FilterEnabledSkipSystemFile;
}

}  // namespace brindle::cli
