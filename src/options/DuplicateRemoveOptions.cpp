/*
 * Holds the search settings and moves them to and from an options file. One table pairs each
 * stored name with a pointer to its member. ToStore walks that table to write every member under a
 * single object entry, and AssignFrom walks the stored properties back through the same table,
 * matching each by name and by value type. LoadFromFile and SaveToFile keep only the name part of
 * the given file name and place it in the options folder. LoadOrSetDefaults uses a path as given
 * and falls back to SetDefaultParameters when no file exists there.
 */
#include "options/DuplicateRemoveOptions.h"

#include <algorithm>
#include <array>
#include <utility>

#include "options/OptionsFile.h"
#include "platform/Mounts.h"
#include "platform/ProgramFolder.h"

namespace brindle {
namespace {

using T = TDuplicateRemoveOptions;

// Each name is the key written to the file. AssignFrom skips unknown names, so renaming an entry
// leaves values already saved under the old name unread. The alternative held in Member decides
// the type of the stored value.
const std::array<TOptionsProperty, 40> kProperties = {{
    {"SelectedDrive", &T::SelectedDrive},
    {"AvailableExecutableTypes", &T::AvailableExecutableTypes},
    {"AvailableDocumentsTypes", &T::AvailableDocumentsTypes},
    {"AvailableImagesTypes", &T::AvailableImagesTypes},
    {"AvailableMusicTypes", &T::AvailableMusicTypes},
    {"AvailableVideosTypes", &T::AvailableVideosTypes},
    {"AvailablePhoneTypes", &T::AvailablePhoneTypes},
    {"AvailableConsoleTypes", &T::AvailableConsoleTypes},
    {"AvailableArchiveTypes", &T::AvailableArchiveTypes},
    {"EnableExecutableType", &T::EnableExecutableType},
    {"EnableDocumentsType", &T::EnableDocumentsType},
    {"EnableImagesType", &T::EnableImagesType},
    {"EnableMusicType", &T::EnableMusicType},
    {"EnableVideoType", &T::EnableVideoType},
    {"EnablePhoneType", &T::EnablePhoneType},
    {"EnableConsoleType", &T::EnableConsoleType},
    {"EnableArchiveType", &T::EnableArchiveType},
    {"EnableSameFilenameSearch", &T::EnableSameFilenameSearch},
    {"EnableSameContentSearch", &T::EnableSameContentSearch},
    {"EnableSameFilesizeSearch", &T::EnableSameFilesizeSearch},
    {"EnableDateTimeFilter", &T::EnableDateTimeFilter},
    {"EnableFilesizeFilter", &T::EnableFilesizeFilter},
    {"EnableFileattributesFilter", &T::EnableFileattributesFilter},
    {"EnabledFilterCreateDatetime", &T::EnabledFilterCreateDatetime},
    {"EnabledFilterModifiedDatetime", &T::EnabledFilterModifiedDatetime},
    {"EnabledFilterAccessedDatetime", &T::EnabledFilterAccessedDatetime},
    {"FilterCreateDatetimeLessValue", &T::FilterCreateDatetimeLessValue},
    {"FilterCreateDatetimeMoreValue", &T::FilterCreateDatetimeMoreValue},
    {"FilterModifiedDatetimeLessValue", &T::FilterModifiedDatetimeLessValue},
    {"FilterModifiedDatetimeMoreValue", &T::FilterModifiedDatetimeMoreValue},
    {"FilterAccessDatetimeLessValue", &T::FilterAccessDatetimeLessValue},
    {"FilterAccessDatetimeMoreValue", &T::FilterAccessDatetimeMoreValue},
    {"FilterSizeCompareMode", &T::FilterSizeCompareMode},
    {"FilterSizeUnitMode", &T::FilterSizeUnitMode},
    {"FilterSizeValue", &T::FilterSizeValue},
    {"FilterEnabledSkipHiddenFile", &T::FilterEnabledSkipHiddenFile},
    {"FilterEnabledSkipSystemFile", &T::FilterEnabledSkipSystemFile},
    {"FilterCreateDatetimeSelectedMode", &T::FilterCreateDatetimeSelectedMode},
    {"FilterModifiedDatetimeSelectedMode", &T::FilterModifiedDatetimeSelectedMode},
    {"FilterAccessDatetimeSelectedMode", &T::FilterAccessDatetimeSelectedMode},
}};

// This is a linear search over the table; if names repeat, the first entry wins. A nullptr result
// makes AssignFrom skip the property.
const TOptionsProperty* FindProperty(std::string_view name) {
  for (const TOptionsProperty& property : kProperties) {
    if (property.Name == name) return &property;
  }
  return nullptr;
}

// The name part of fileName at the place the options file has (OptionsPathFor); the folder
// part is ignored so that the file always lives where the program looks for it.
std::string PathInOptionsFolder(const std::string& fileName) {
  // Only '/' counts as a separator. For example, "dir/opts.ini" gives "opts.ini", while "dir/"
  // leaves an empty name and throws.
  const auto slash = fileName.rfind('/');
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    throw EOptionsFileError(fileName, "is not a file name");
  }
  const std::string path = OptionsPathFor(ProgramFolder(), name);
  // An empty path from OptionsPathFor is reported as an error instead of being used as a relative
  // path.
  if (path.empty())
    throw EOptionsFileError(name, "has no folder: neither HOME nor XDG_CONFIG_HOME is set");
  return path;
}

}  // namespace

// The span refers to the static table, so it stays valid for the whole run.
std::span<const TOptionsProperty> OptionsProperties() {
  return kProperties;
}

void TDuplicateRemoveOptions::SetDefaultParameters() {
  SelectedDrive = GetNTFSDriveLetters();

  // Every category is enabled first, so the loop below fills the type list of every category.
  for (TEditFiletypeMode mode : kAllFileTypeCategories) EnableType(mode) = true;

  EnableSameFilenameSearch = false;
  EnableSameContentSearch = true;
  EnableSameFilesizeSearch = false;
  EnableFilesizeFilter = false;
  EnableDateTimeFilter = false;
  EnableFileattributesFilter = false;

  for (TEditFiletypeMode mode : kAllFileTypeCategories) {
    if (EnableType(mode)) AvailableTypes(mode) = DefaultCategoryTypes(mode);
  }

  EnabledFilterCreateDatetime = false;
  EnabledFilterModifiedDatetime = false;
  EnabledFilterAccessedDatetime = false;

  // Each of the six date bounds reads NowLocal on its own call.
  FilterCreateDatetimeLessValue = NowLocal();
  FilterCreateDatetimeMoreValue = NowLocal();
  FilterModifiedDatetimeLessValue = NowLocal();
  FilterModifiedDatetimeMoreValue = NowLocal();
  FilterAccessDatetimeLessValue = NowLocal();
  FilterAccessDatetimeMoreValue = NowLocal();

  FilterSizeCompareMode = 0;
  FilterSizeUnitMode = 0;
  FilterSizeValue = 0;

  FilterEnabledSkipHiddenFile = true;
  FilterEnabledSkipSystemFile = true;

  FilterCreateDatetimeSelectedMode = 0;
  FilterModifiedDatetimeSelectedMode = 0;
  FilterAccessDatetimeSelectedMode = 0;
}

void TDuplicateRemoveOptions::LoadFromFile(const std::string& fileName) {
  LoadFromPath(PathInOptionsFolder(fileName));
}

void TDuplicateRemoveOptions::SaveToFile(const std::string& fileName) const {
  SaveToPath(PathInOptionsFolder(fileName));
}

// Returns false when defaults were set because no file exists, and true when the file was loaded;
// read and parse errors propagate as EOptionsFileError.
bool TDuplicateRemoveOptions::LoadOrSetDefaults(const std::string& path) {
  if (!OptionsFileExists(path)) {
    SetDefaultParameters();
    return false;
  }
  LoadFromPath(path);
  return true;
}

void TDuplicateRemoveOptions::LoadFromPath(const std::string& path) {
  TOptionsStoreContents store;
  try {
    store = ParseOptionsStore(ReadOptionsFile(path));
  } catch (const EOptionsFileError& error) {
    // An error that already names a file is rethrown unchanged; any other error is raised again
    // with path so that the message names the file.
    if (!error.FileName().empty()) throw;
    throw EOptionsFileError(path, error.Cause());
  }
  AssignFrom(store);
}

void TDuplicateRemoveOptions::SaveToPath(const std::string& path) const {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = SerializeOptionsStore(ToStore());
  } catch (const EOptionsFileError& error) {
    // Serialization errors carry no file name, so every one is raised again with the target path.
    throw EOptionsFileError(path, error.Cause());
  }
  ReplaceOptionsFile(path, bytes);
}

void TDuplicateRemoveOptions::AssignFrom(const TOptionsStoreContents& store) {
  // A store without the options object leaves every member as it is, without any error.
  const TStoreEntry* entry = store.FindObject("", kOptionsKey);
  if (entry == nullptr) return;
  // Work on a copy and take it over only at the end, so nothing is half-assigned even if
  // copying a text runs out of memory.
  TDuplicateRemoveOptions staged = *this;
  for (const TStoredProperty& stored : entry->Properties) {
    const TOptionsProperty* property = FindProperty(stored.Name);
    // A name this program does not know comes from another version: skip it. A known name
    // with another type is skipped as well rather than guessed at.
    if (property == nullptr || property->Member.index() != stored.Value.index()) continue;
    std::visit(
        [&](auto member) {
          using V = std::remove_reference_t<decltype(staged.*member)>;
          // If the store holds the same name twice, the later value overwrites the earlier one in
          // staged.
          staged.*member = std::get<V>(stored.Value);
        },
        property->Member);
  }
  // The dialog's spin box holds 0 to 100000000 and would silently change any other value the
  // moment the user presses OK; a value from elsewhere (a damaged or foreign file) could also
  // overflow when the request scales it to bytes. Clamping here, once, keeps every later step
  // within range.
  staged.FilterSizeValue =
      std::clamp(staged.FilterSizeValue, kMinFilterSizeValue, kMaxFilterSizeValue);
  *this = std::move(staged);
}

// Writes every property in table order, including those still at their defaults, so a saved file
// always lists all entries of the table.
TOptionsStoreContents TDuplicateRemoveOptions::ToStore() const {
  TStoreEntry entry;
  entry.Key = std::string(kOptionsKey);
  entry.EntryType = kStoreEntryObject;
  entry.Properties.reserve(kProperties.size());
  for (const TOptionsProperty& property : kProperties) {
    std::visit(
        [&](auto member) {
          entry.Properties.push_back({std::string(property.Name), TOptionsValue(this->*member)});
        },
        property.Member);
  }
  TOptionsStoreContents store;
  store.Entries.push_back(std::move(entry));
  return store;
}

std::string& TDuplicateRemoveOptions::AvailableTypes(TEditFiletypeMode mode) {
  // The non-const overload reuses the const switch; casting away const is sound because *this is
  // non-const in this overload.
  return const_cast<std::string&>(std::as_const(*this).AvailableTypes(mode));
}

const std::string& TDuplicateRemoveOptions::AvailableTypes(TEditFiletypeMode mode) const {
  switch (mode) {
    case TEditFiletypeMode::sfmExecutable:
      return AvailableExecutableTypes;
    case TEditFiletypeMode::sfmDocuments:
      return AvailableDocumentsTypes;
    case TEditFiletypeMode::sfmImages:
      return AvailableImagesTypes;
    case TEditFiletypeMode::sfmMusic:
      return AvailableMusicTypes;
    case TEditFiletypeMode::sfmVideo:
      return AvailableVideosTypes;
    case TEditFiletypeMode::sfmPhone:
      return AvailablePhoneTypes;
    case TEditFiletypeMode::sfmConsole:
      return AvailableConsoleTypes;
    case TEditFiletypeMode::sfmArchive:
      return AvailableArchiveTypes;
  }
  // A value outside the listed enumerators falls back to the executable types, so the reference is
  // never dangling.
  return AvailableExecutableTypes;
}

bool& TDuplicateRemoveOptions::EnableType(TEditFiletypeMode mode) {
  switch (mode) {
    case TEditFiletypeMode::sfmExecutable:
      return EnableExecutableType;
    case TEditFiletypeMode::sfmDocuments:
      return EnableDocumentsType;
    case TEditFiletypeMode::sfmImages:
      return EnableImagesType;
    case TEditFiletypeMode::sfmMusic:
      return EnableMusicType;
    case TEditFiletypeMode::sfmVideo:
      return EnableVideoType;
    case TEditFiletypeMode::sfmPhone:
      return EnablePhoneType;
    case TEditFiletypeMode::sfmConsole:
      return EnableConsoleType;
    case TEditFiletypeMode::sfmArchive:
      return EnableArchiveType;
  }
  return EnableExecutableType;
}

bool TDuplicateRemoveOptions::EnableType(TEditFiletypeMode mode) const {
  // The const overload reuses the non-const switch but returns the flag by value, so nothing is
  // written through it.
  return const_cast<TDuplicateRemoveOptions&>(*this).EnableType(mode);
}

}  // namespace brindle
