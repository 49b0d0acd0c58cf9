#pragma once
// The built-in, read-only catalog of file-type masks: eight categories; Documents holds ten
// groups (the first, "Microsoft Office", holds eleven sub-groups); Videos holds two groups
// followed by rows of its own; the other categories are flat lists.
//
// A row is "*." plus a lower-case extension, optionally followed by ";" and a description
// ("*.bat;Batch file"). Only the mask before the first ";" (ExtractFileMask) is ever used.
// Everything here is constant for the whole run and safe to read from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

// One value per category, in catalog order; also the mode of the file-type editor.
enum class TEditFiletypeMode : std::uint8_t {
  sfmExecutable,
  sfmDocuments,
  sfmImages,
  sfmMusic,
  sfmVideo,
  sfmPhone,
  sfmConsole,
  sfmArchive,
};

inline constexpr std::size_t kFileTypeCategoryCount = 8;

// All modes in catalog order, for loops.
inline constexpr std::array<TEditFiletypeMode, kFileTypeCategoryCount> kAllFileTypeCategories = {
    TEditFiletypeMode::sfmExecutable, TEditFiletypeMode::sfmDocuments,
    TEditFiletypeMode::sfmImages,     TEditFiletypeMode::sfmMusic,
    TEditFiletypeMode::sfmVideo,      TEditFiletypeMode::sfmPhone,
    TEditFiletypeMode::sfmConsole,    TEditFiletypeMode::sfmArchive,
};

// Category labels, indexed by the ordinal of TEditFiletypeMode.
inline constexpr std::array<std::string_view, kFileTypeCategoryCount> FileTypeCategoryNames = {
    "Executable", "Documents", "Images and photos", "Music",
    "Videos",     "Phone",     "Console",           "Archive",
};

inline constexpr std::array<std::string_view, 10> DocumentGroupNames = {
    "Microsoft Office", "Text",  "OpenOffice", "Email",         "Microsoft Visual Studio",
    "Sources",          "Delphi", "Internet",  "3d studio max", "Other",
};

inline constexpr std::array<std::string_view, 11> OfficeGroupNames = {
    "Microsoft Access",     "Microsoft Word",    "Microsoft SharePoint", "Microsoft Outlook",
    "Microsoft Project",    "Microsoft OneNote", "Microsoft PowerPoint", "Microsoft Publisher",
    "Microsoft Visio",      "Microsoft Excel",   "Other",
};

inline constexpr std::array<std::string_view, 2> VideoGroupNames = {"DVD Video", "Blu-RAY"};

// One node of the catalog tree. A walk in catalog order visits a node's Groups first, each
// recursively, then its own Rows. A category root has the category label as Caption.
struct TFileTypeNode {
  std::string_view Caption;
  std::span<const TFileTypeNode> Groups;
  std::span<const std::string_view> Rows;
};

// The root node of a category.
[[nodiscard]] const TFileTypeNode& FileTypeCategory(TEditFiletypeMode mode);

// The category label ("Images and photos").
[[nodiscard]] std::string_view FileTypeCategoryName(TEditFiletypeMode mode);

// Every row of the category in catalog order (groups before a node's own rows).
[[nodiscard]] std::vector<std::string_view> CategoryRows(TEditFiletypeMode mode);

// The masks of every row of the category joined by ";" in catalog order, no leading or
// trailing ";", repeated masks kept ("*.bat;*.chm;...").
[[nodiscard]] std::string DefaultCategoryTypes(TEditFiletypeMode mode);

// Short lower-case names for command lines: executable, documents, images, music, videos,
// phone, console, archive.
[[nodiscard]] std::string_view FileTypeCategoryCommandName(TEditFiletypeMode mode);

// The category whose command-line name (above) or label equals name, ignoring ASCII case;
// std::nullopt when none does.
[[nodiscard]] std::optional<TEditFiletypeMode> FindFileTypeCategory(std::string_view name);

}  // namespace brindle
