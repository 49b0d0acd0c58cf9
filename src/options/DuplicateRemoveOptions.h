#pragma once
// TDuplicateRemoveOptions: every user setting in one object, and its file "options.dat".
//
// The forty settings are public data members named as the stored properties; they are read
// and written directly and never validated here. A fresh object holds empty texts, false and
// zero; SetDefaultParameters fills in the first-run values. The main window (or the
// command-line program) owns the only instance. Not thread-safe: one thread at a time; a
// search works on its own copy of the values.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/DateTime.h"
#include "options/FileTypeCatalog.h"
#include "options/OptionsStore.h"

namespace brindle {

// The range of FilterSizeValue that the filter dialog can show and a request can scale to
// bytes without overflow.
inline constexpr std::int64_t kMinFilterSizeValue = 0;
inline constexpr std::int64_t kMaxFilterSizeValue = 100'000'000;

class TDuplicateRemoveOptions {
 public:
  TDuplicateRemoveOptions() = default;

  // Properties in their stored order.
  std::string SelectedDrive;             // chosen volume roots joined by ";"
  std::string AvailableExecutableTypes;  // chosen masks of a category joined by ";"
  std::string AvailableDocumentsTypes;
  std::string AvailableImagesTypes;
  std::string AvailableMusicTypes;
  std::string AvailableVideosTypes;
  std::string AvailablePhoneTypes;
  std::string AvailableConsoleTypes;
  std::string AvailableArchiveTypes;
  bool EnableExecutableType = false;
  bool EnableDocumentsType = false;
  bool EnableImagesType = false;
  bool EnableMusicType = false;
  bool EnableVideoType = false;
  bool EnablePhoneType = false;
  bool EnableConsoleType = false;
  bool EnableArchiveType = false;
  bool EnableSameFilenameSearch = false;
  bool EnableSameContentSearch = false;
  bool EnableSameFilesizeSearch = false;
  bool EnableDateTimeFilter = false;
  bool EnableFilesizeFilter = false;
  bool EnableFileattributesFilter = false;
  bool EnabledFilterCreateDatetime = false;
  bool EnabledFilterModifiedDatetime = false;
  bool EnabledFilterAccessedDatetime = false;
  TDateTime FilterCreateDatetimeLessValue = 0;  // earlier end of the creation-date range
  TDateTime FilterCreateDatetimeMoreValue = 0;  // later end
  TDateTime FilterModifiedDatetimeLessValue = 0;
  TDateTime FilterModifiedDatetimeMoreValue = 0;
  TDateTime FilterAccessDatetimeLessValue = 0;
  TDateTime FilterAccessDatetimeMoreValue = 0;
  std::int32_t FilterSizeCompareMode = 0;  // ordinal of TSizeCompareMode
  std::int32_t FilterSizeUnitMode = 0;     // ordinal of TSizeUnitMode
  std::int64_t FilterSizeValue = 0;        // in the chosen unit
  bool FilterEnabledSkipHiddenFile = false;
  bool FilterEnabledSkipSystemFile = false;
  std::int32_t FilterCreateDatetimeSelectedMode = 0;  // preset index in the filter dialog
  std::int32_t FilterModifiedDatetimeSelectedMode = 0;
  std::int32_t FilterAccessDatetimeSelectedMode = 0;

  // First-run values: every volume root, all categories on with their full catalog lists,
  // only the identical-contents criterion, no filter group, hidden and system files
  // skipped, every date "now" (local time), every mode and the size 0.
  void SetDefaultParameters();

  // Read or write the file of that name where the options file lives (OptionsPathFor in
  // OptionsFile.h: beside the program when it is already there, else the user's settings
  // folder): only the name part of fileName is used, whatever folder it names.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // The same at exactly the given path.
  // Loading checks the whole file before it assigns anything: on EOptionsFileError every
  // property keeps its value. A file without the "Options" entry changes nothing; stored
  // properties that this object does not have, or that have another type, are skipped;
  // properties the file lacks keep their value. A FilterSizeValue outside
  // kMinFilterSizeValue..kMaxFilterSizeValue is clamped into that range.
  // Saving replaces the file whole or not at all; the error names the file and the cause.
  void LoadFromPath(const std::string& path);
  void SaveToPath(const std::string& path) const;

  // Start-up: LoadFromPath when something exists at path (true), SetDefaultParameters
  // otherwise (false); never both. A file that exists but cannot be loaded throws
  // EOptionsFileError as LoadFromPath does, and changes nothing.
  bool LoadOrSetDefaults(const std::string& path);

  // Assigns the properties of a parsed store (the rules of LoadFromPath, the clamp included).
  void AssignFrom(const TOptionsStoreContents& store);
  // This object as a store with its one entry "Options".
  [[nodiscard]] TOptionsStoreContents ToStore() const;

  // The mask list and the enable flag of a category.
  [[nodiscard]] std::string& AvailableTypes(TEditFiletypeMode mode);
  [[nodiscard]] const std::string& AvailableTypes(TEditFiletypeMode mode) const;
  [[nodiscard]] bool& EnableType(TEditFiletypeMode mode);
  [[nodiscard]] bool EnableType(TEditFiletypeMode mode) const;

  friend bool operator==(const TDuplicateRemoveOptions&, const TDuplicateRemoveOptions&) = default;
};

// One stored property: its name and the member that holds it. The alternatives follow the
// order of TOptionsValue, so a member's alternative index is its stored type.
using TOptionsMember =
    std::variant<bool TDuplicateRemoveOptions::*, std::int32_t TDuplicateRemoveOptions::*,
                 std::int64_t TDuplicateRemoveOptions::*, TDateTime TDuplicateRemoveOptions::*,
                 std::string TDuplicateRemoveOptions::*>;

struct TOptionsProperty {
  std::string_view Name;
  TOptionsMember Member;
};

// The forty properties in their stored order.
[[nodiscard]] std::span<const TOptionsProperty> OptionsProperties();

}  // namespace brindle
