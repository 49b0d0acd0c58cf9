/*
 * Turns the search's duplicate maps into a three-level tree of extensions, groups and files for Qt
 * views. Fill copies every file into flat tables (FExtensions, FGroups, FFiles), sorted by
 * extension key and then by group number. Each index carries its level and its position in those
 * tables in its internal id, so parent() and data() find their row without a search. Each
 * extension and group keeps its full membership (AllGroups, AllFiles) beside the lists that
 * index() and rowCount() walk (FShownExtensions, Groups, Files); a row's Row field is its position
 * in those lists. Removal, snapshots and check changes update the tables and FTotals, then signal
 * the views, with TotalsChanged announcing the new counts.
 */
#include "ui/models/DuplicateListModel.h"

#include <algorithm>
#include <utility>

#include "common/DateTime.h"
#include "common/FileSizeText.h"
#include "search/DuplicateFileSearchControl.h"
#include "ui/MetroControls.h"
#include "ui/ShellHelpers.h"

namespace brindle {
namespace {

// An index's internal id holds the row's level in its top two bits and the row's item (its
// place in the model's own tables) below them, so parent() needs no search.
constexpr int kLevelShift = 62;
// The mask keeps the low 62 bits. An item is a uint32_t, so it always fits below the level.
// LevelOf shifts the id right by 62 to get the level, and ItemOf masks it to get the item.
constexpr quintptr kItemMask = (quintptr{1} << kLevelShift) - 1;

QString FileNameOf(const std::string& path) {
  // Only '/' counts as a separator. "/a/b.txt" gives "b.txt", a path with no slash is its own
  // name, and a trailing slash gives an empty name.
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  return ToQString(name);
}

}  // namespace

// The level sits at bit 62, so a 32-bit quintptr could not hold it at all.
static_assert(sizeof(quintptr) == 8, "row tags need 64-bit internal ids");

TDuplicateListModel::TDuplicateListModel(QObject* parent) : QAbstractItemModel(parent) {
  FBoldFont.setBold(true);
}

quintptr TDuplicateListModel::Tag(TLevel level, std::uint32_t item) {
  return (static_cast<quintptr>(level) << kLevelShift) | item;
}

TDuplicateListModel::TLevel TDuplicateListModel::LevelOf(const QModelIndex& index) {
  return static_cast<TLevel>(index.internalId() >> kLevelShift);
}

std::uint32_t TDuplicateListModel::ItemOf(const QModelIndex& index) {
  return static_cast<std::uint32_t>(index.internalId() & kItemMask);
}

// ---- Filling ---------------------------------------------------------------------------------

void TDuplicateListModel::FillDuplicateListView(TDuplicateFileSearchControl& control) {
  // The control's data stays locked for the whole fill. The catch unlocks before rethrowing, so a
  // throw inside Fill does not leave the data locked.
  control.LockDatas();
  try {
    Fill(control.GetDuplicateFileMaps());
  } catch (...) {
    control.UnLockDatas();
    throw;
  }
  control.UnLockDatas();
}

// Everything a row will ever need from the map is copied here, once: the map may be cleared
// by the next search, and no row may find its file again by its position (a removed row would
// shift its later siblings onto other files).
void TDuplicateListModel::Fill(const TDuplicateFileMaps& maps) {
  FillOpened(maps, {});
  FOpened = false;
}

void TDuplicateListModel::FillOpened(
    const TDuplicateFileMaps& maps,
    const std::map<std::pair<std::string, std::int32_t>, std::vector<bool>>& checks) {
  beginResetModel();
  FExtensions.clear();
  FGroups.clear();
  FFiles.clear();
  FShownExtensions.clear();
  FCheckedFiles = 0;
  // Results count as opened only when saved checks were given. Fill passes none and then clears
  // the flag again.
  FOpened = !checks.empty();

  std::vector<const TDuplicateFileMaps::value_type*> extensions;
  extensions.reserve(maps.size());
  std::size_t fileCount = 0;
  std::size_t groupCount = 0;
  // Groups and files are counted first so that the three tables are reserved once. The file count
  // includes null entries, so it is an upper bound.
  for (const auto& entry : maps) {
    extensions.push_back(&entry);
    groupCount += entry.second.size();
    for (const auto& group : entry.second) fileCount += group.second.Files.size();
  }
  // Extensions are sorted by key here and groups by number below, so the tree's order does not
  // depend on the order in which the maps iterate.
  std::sort(extensions.begin(), extensions.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  FExtensions.reserve(extensions.size());
  FGroups.reserve(groupCount);
  FFiles.reserve(fileCount);

  std::vector<std::pair<std::int32_t, const TDuplicateGroup*>> groups;
  for (const auto* entry : extensions) {
    const auto extensionItem = static_cast<std::uint32_t>(FExtensions.size());
    TExtensionRow& extension = FExtensions.emplace_back();
    extension.Key = entry->first;
    groups.clear();
    for (const auto& group : entry->second) groups.emplace_back(group.first, &group.second);
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    extension.AllGroups.reserve(groups.size());
    for (const auto& [number, source] : groups) {
      const auto groupItem = static_cast<std::uint32_t>(FGroups.size());
      TGroupRow& group = FGroups.emplace_back();
      group.Number = number;
      group.ContentProven = source->ContentProven;
      group.Extension = extensionItem;
      extension.AllGroups.push_back(groupItem);
      // Saved checks are looked up by (extension key, group number). A group with no entry gets
      // the default proposal.
      const auto saved = checks.find({entry->first, number});
      group.AllFiles.reserve(source->Files.size());
      for (const PFileProperties& file : source->Files) {
        // Null entries are skipped, so a group can have fewer rows than its source. The position
        // used for a saved check counts only the files kept.
        if (file == nullptr) continue;
        const auto fileItem = static_cast<TFileRowId>(FFiles.size());
        TFileRow& row = FFiles.emplace_back();
        row.File = *file;
        row.Group = groupItem;
        // Take a group of three files. With a saved vector {true, false}, they get checked,
        // unchecked, unchecked, because position 2 lies past the vector's end. With no saved
        // entry, they get unchecked, checked, checked.
        const std::size_t position = group.AllFiles.size();
        // Keeping the first and removing the rest is what the list proposes; opened results
        // come with their own checks.
        row.Checked = saved != checks.end()
                          ? position < saved->second.size() && saved->second[position]
                          : position != 0;
        group.AllFiles.push_back(fileItem);
      }
      group.ExtraBytes = GroupExtraBytes(group);
    }
  }
  RebuildShown();
  endResetModel();
  Q_EMIT TotalsChanged();
}

// This is the space freed by keeping only the largest file. Sizes 10, 10 and 12 give a total of 32
// minus 12, which is 20. Negative sizes count as 0, and a group with one file or none gives 0.
std::int64_t TDuplicateListModel::GroupExtraBytes(const TGroupRow& group) const {
  std::int64_t total = 0;
  std::int64_t largest = 0;
  for (const TFileRowId file : group.AllFiles) {
    const std::int64_t size = std::max<std::int64_t>(FFiles[file].File.FileSize, 0);
    total += size;
    largest = std::max(largest, size);
  }
  return total - largest;
}

void TDuplicateListModel::Clear() {
  // Everything is emptied inside one reset, and the totals are zeroed so the TotalsChanged below
  // reports nothing.
  beginResetModel();
  FExtensions.clear();
  FGroups.clear();
  FFiles.clear();
  FShownExtensions.clear();
  FCheckedFiles = 0;
  FTotals = TListTotals{};
  FOpened = false;
  endResetModel();
  Q_EMIT TotalsChanged();
}

// ---- Snapshot and removal --------------------------------------------------------------------

std::vector<TCheckedGroup> TDuplicateListModel::CheckedSnapshot() const {
  // Walks the extensions in table order through their shown groups, skipping any group with no
  // checked file. Targets holds positions in taken.Group.Files, and Rows maps each position back
  // to its FFiles id. For files A (unchecked), B (checked) and C (checked but hidden), Files is
  // [A, B, C], Targets is [1] and Rows is [idA, idB, idC].
  std::vector<TCheckedGroup> snapshot;
  for (const TExtensionRow& extension : FExtensions) {
    for (const std::uint32_t groupItem : extension.Groups) {
      const TGroupRow& group = FGroups[groupItem];
      if (group.CheckedFiles == 0) continue;
      TCheckedGroup& taken = snapshot.emplace_back();
      taken.Key = TActionGroupKey{extension.Key, group.Number};
      taken.Group.ContentProven = group.ContentProven;
      taken.Group.Files.reserve(group.AllFiles.size());
      // Every listed file goes in, in the search's order: a hidden one is a copy to keep.
      for (const TFileRowId file : group.AllFiles) {
        const TFileRow& row = FFiles[file];
        if (row.Checked && row.Shown && !row.NeverCheckable) {
          taken.Targets.push_back(taken.Group.Files.size());
        }
        // Each file's properties go into a new object built from the row's copy, so the snapshot
        // holds no pointer into the model's tables.
        taken.Group.Files.push_back(std::make_unique<TFileProperties>(FFiles[file].File));
        taken.Rows.push_back(file);
      }
    }
  }
  return snapshot;
}

bool TDuplicateListModel::RemoveFileRow(TFileRowId file) {
  if (file >= FFiles.size() || !FFiles[file].Listed) return false;
  TFileRow& row = FFiles[file];
  const std::uint32_t groupItem = row.Group;
  TGroupRow& group = FGroups[groupItem];
  group.AllFiles.erase(std::find(group.AllFiles.begin(), group.AllFiles.end(), file));
  // ExtraBytes is recomputed after the erase. In a group of 10, 10 and 12 it was 20; removing one
  // 10 leaves 22 minus 12, so 10. That difference reaches FreeableBytes only on the shown path
  // below.
  const std::int64_t oldExtra = group.ExtraBytes;
  group.ExtraBytes = GroupExtraBytes(group);
  // No view row exists here, so there is no beginRemoveRows. HiddenFiles drops only when the file
  // itself is hidden, not when only its group is.
  if (!row.Shown || !group.Shown) {
    // Not on screen: no row to take away, only the counts.
    row.Listed = false;
    if (!row.Shown) --FTotals.HiddenFiles;
    if (row.Checked && !row.Shown) --FTotals.HiddenCheckedFiles;
    row.Checked = false;
    Q_EMIT TotalsChanged();
    return true;
  }
  FTotals.FreeableBytes += group.ExtraBytes - oldExtra;
  // The file is unchecked through SetFileChecked before it goes, so its group's checked count,
  // FCheckedFiles and CheckedBytes drop with it. row.Row still holds the old position at this
  // point.
  SetFileChecked(file, false);
  const auto position = static_cast<int>(row.Row);
  beginRemoveRows(GroupIndex(groupItem), position, position);
  group.Files.erase(group.Files.begin() + position);
  // Later siblings move up by one, so their Row values are renumbered. Without this,
  // IndexOfFileRow would build indexes at stale rows.
  for (std::size_t later = row.Row; later < group.Files.size(); ++later) {
    FFiles[group.Files[later]].Row = static_cast<std::uint32_t>(later);
  }
  row.Listed = false;
  --FTotals.Files;
  endRemoveRows();
  // The group state is recomputed only after endRemoveRows. For example, a group whose only
  // unchecked file was removed turns Checked, and its extension follows.
  UpdateGroupState(groupItem, true);
  Q_EMIT TotalsChanged();
  return true;
}

const TFileProperties* TDuplicateListModel::FileOfIndex(const QModelIndex& index) const {
  // An index from any other model, or one that is not a file, gives nullptr. This stops a foreign
  // internal id from being read as an item of these tables.
  if (!index.isValid() || index.model() != this || LevelOf(index) != TLevel::lvFile) return nullptr;
  return &FFiles[ItemOf(index)].File;
}

std::string TDuplicateListModel::FilePathOfIndex(const QModelIndex& index) const {
  const TFileProperties* file = FileOfIndex(index);
  return file == nullptr ? std::string() : file->FilePath;
}

QModelIndex TDuplicateListModel::IndexOfFileRow(TFileRowId file) const {
  // A removed file, a hidden file, or a file in a hidden group has no view row, so the result is
  // an invalid index.
  if (file >= FFiles.size() || !FFiles[file].Listed || !FFiles[file].Shown ||
      !FGroups[FFiles[file].Group].Shown) {
    return {};
  }
  return createIndex(static_cast<int>(FFiles[file].Row), 0, Tag(TLevel::lvFile, file));
}

// Qt's table of persistent indexes keeps the size it grew to (one entry per open row of a
// view) after the entries are gone, and every row removal walks the whole table. Only a reset
// gives it back; with no view attached a reset costs nothing and changes no row.
void TDuplicateListModel::ReleaseIndexes() {
  beginResetModel();
  endResetModel();
}

std::int64_t TDuplicateListModel::FileRowOfIndex(const QModelIndex& index) const {
  // Gives -1 for anything that is not one of this model's file indexes. Otherwise it gives the
  // FFiles id, which, unlike the view row, does not shift when siblings are removed.
  if (FileOfIndex(index) == nullptr) return -1;
  return ItemOf(index);
}

// ---- QAbstractItemModel ----------------------------------------------------------------------

QModelIndex TDuplicateListModel::GroupIndex(std::uint32_t group, int column) const {
  // Row is the group's position among its extension's shown groups, while the tag carries its
  // table id. ExtensionIndex works the same way with FShownExtensions.
  return createIndex(static_cast<int>(FGroups[group].Row), column, Tag(TLevel::lvGroup, group));
}

QModelIndex TDuplicateListModel::ExtensionIndex(std::uint32_t extension, int column) const {
  return createIndex(static_cast<int>(FExtensions[extension].Row), column,
                     Tag(TLevel::lvExtension, extension));
}

QModelIndex TDuplicateListModel::index(int row, int column, const QModelIndex& parent) const {
  // Top-level rows come from FShownExtensions, and deeper rows come from the parent's shown Groups
  // or Files. A file parent, an out-of-range row or an out-of-range column gives an invalid index.
  if (row < 0 || column < 0 || column >= static_cast<int>(DuplicateListColumns.size())) return {};
  const auto position = static_cast<std::size_t>(row);
  if (!parent.isValid()) {
    if (position >= FShownExtensions.size()) return {};
    return ExtensionIndex(FShownExtensions[position], column);
  }
  if (parent.model() != this) return {};
  switch (LevelOf(parent)) {
    case TLevel::lvExtension: {
      const auto& groups = FExtensions[ItemOf(parent)].Groups;
      if (position >= groups.size()) return {};
      return GroupIndex(groups[position], column);
    }
    case TLevel::lvGroup: {
      const auto& files = FGroups[ItemOf(parent)].Files;
      if (position >= files.size()) return {};
      return createIndex(row, column, Tag(TLevel::lvFile, files[position]));
    }
    case TLevel::lvFile:
      break;
  }
  return {};
}

QModelIndex TDuplicateListModel::parent(const QModelIndex& child) const {
  // The parent is rebuilt from the child's tag alone (a group's Extension, a file's Group) and
  // always lies in column 0.
  if (!child.isValid()) return {};
  switch (LevelOf(child)) {
    case TLevel::lvExtension:
      return {};
    case TLevel::lvGroup:
      return ExtensionIndex(FGroups[ItemOf(child)].Extension);
    case TLevel::lvFile:
      return GroupIndex(FFiles[ItemOf(child)].Group);
  }
  return {};
}

int TDuplicateListModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(FShownExtensions.size());
  // Only column 0 has children. Every other column reports no rows, as tree views expect.
  if (parent.column() != 0) return 0;
  switch (LevelOf(parent)) {
    case TLevel::lvExtension:
      return static_cast<int>(FExtensions[ItemOf(parent)].Groups.size());
    case TLevel::lvGroup:
      return static_cast<int>(FGroups[ItemOf(parent)].Files.size());
    case TLevel::lvFile:
      break;
  }
  return 0;
}

int TDuplicateListModel::columnCount(const QModelIndex& /*parent*/) const {
  return static_cast<int>(DuplicateListColumns.size());
}

bool TDuplicateListModel::hasChildren(const QModelIndex& parent) const {
  return rowCount(parent) > 0;
}

QString TDuplicateListModel::DisplayText(TLevel level, std::uint32_t item, int column) const {
  switch (level) {
    case TLevel::lvExtension: {
      const TExtensionRow& row = FExtensions[item];
      if (column == 0) return ToQString(row.Key);
      // The file-type name is looked up the first time the column is displayed and then cached in
      // the row. Key "txt" is looked up as ".txt".
      if (column == 4) {
        if (!row.FileTypeKnown) {
          row.FileType = GetFileTypeName(QStringLiteral(".") + ToQString(row.Key));
          row.FileTypeKnown = true;
        }
        return row.FileType;
      }
      return {};
    }
    case TLevel::lvGroup:
      // Row + 1 is the group's position among the shown groups, not its Number. So the third shown
      // group reads "Group 3".
      if (column == 0) return QStringLiteral("Group %1").arg(FGroups[item].Row + 1);
      return {};
    case TLevel::lvFile: {
      const TFileProperties& file = FFiles[item].File;
      switch (column) {
        case 0:
          return FileNameOf(file.FilePath);
        case 1:
          return ToQString(file.FilePath);
        case 2:
          return QString::fromStdString(FormatFileSize(file.FileSize));
        case 3:
          return QString::fromStdString(FormatLocalDateTime(file.FileModifieddatetime));
        case 4:
          // A link mark takes precedence. The reference text appears only for a never-checkable
          // file that carries no link mark.
          if (FFiles[item].NeverCheckable && FFiles[item].Linked == TLinkMark::lmNone) {
            return kReferenceRowText;
          }
          return LinkMarkText(FFiles[item].Linked);
        default:
          return {};
      }
    }
  }
  return {};
}

QVariant TDuplicateListModel::CheckState(TLevel level, std::uint32_t item) const {
  switch (level) {
    case TLevel::lvExtension:
      return FExtensions[item].State;
    case TLevel::lvGroup:
      return FGroups[item].State;
    case TLevel::lvFile:
      return FFiles[item].Checked ? Qt::Checked : Qt::Unchecked;
  }
  return {};
}

QVariant TDuplicateListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const TLevel level = LevelOf(index);
  const std::uint32_t item = ItemOf(index);
  switch (role) {
    case Qt::DisplayRole:
      return DisplayText(level, item, index.column());
    case Qt::CheckStateRole:
      // Check boxes exist only in column 0. A group or extension reports its stored State, which
      // can be PartiallyChecked.
      if (index.column() == 0) return CheckState(level, item);
      return {};
    case Qt::FontRole:
      if (level == TLevel::lvExtension && index.column() == 0) return FBoldFont;
      return {};
    case Qt::DecorationRole:
      if (level == TLevel::lvFile && index.column() == 0) {
        // The icon is looked up by file name only. A null icon gives no decoration.
        const QIcon icon = GetFileIcon(FileNameOf(FFiles[item].File.FilePath));
        if (!icon.isNull()) return icon;
      }
      return {};
    default:
      return {};
  }
}

bool TDuplicateListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.model() != this ||
      index.column() != 0) {
    return false;
  }
  // A click on a partially checked parent arrives as checked: it checks everything below.
  const bool checked = value.value<Qt::CheckState>() != Qt::Unchecked;
  const std::uint32_t item = ItemOf(index);
  switch (LevelOf(index)) {
    case TLevel::lvExtension: {
      for (const std::uint32_t group : FExtensions[item].Groups) SetGroupChecked(group, checked);
      UpdateExtensionState(item, true);
      Q_EMIT TotalsChanged();
      return true;
    }
    case TLevel::lvGroup:
      SetGroupChecked(item, checked);
      UpdateExtensionState(FGroups[item].Extension, true);
      Q_EMIT TotalsChanged();
      return true;
    case TLevel::lvFile: {
      // Setting the state a file already has returns true with no signal. Checking a
      // never-checkable file is refused with false.
      if (FFiles[item].Checked == checked) return true;
      if (checked && FFiles[item].NeverCheckable) return false;
      SetFileChecked(item, checked);
      EmitCheckChanged(index.siblingAtColumn(0), index.siblingAtColumn(0));
      UpdateGroupState(FFiles[item].Group, true);
      Q_EMIT TotalsChanged();
      return true;
    }
  }
  return false;
}

Qt::ItemFlags TDuplicateListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A never-checkable file loses ItemIsUserCheckable, so the user cannot toggle it, though data()
  // still reports its check state.
  const bool locked = LevelOf(index) == TLevel::lvFile && FFiles[ItemOf(index)].NeverCheckable;
  if (index.column() == 0 && !locked) result |= Qt::ItemIsUserCheckable;
  // Files are leaves, and ItemNeverHasChildren lets views skip asking them for children.
  if (LevelOf(index) == TLevel::lvFile) result |= Qt::ItemNeverHasChildren;
  return result;
}

QVariant TDuplicateListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(DuplicateListColumns.size())) {
    return {};
  }
  // Captions come from DuplicateListColumns, which also sets columnCount, so the header and the
  // data always have the same number of columns.
  return QString::fromLatin1(DuplicateListColumns[static_cast<std::size_t>(section)].Caption);
}

}  // namespace brindle
