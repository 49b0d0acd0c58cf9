// The shown part of TDuplicateListModel: filter, hidden folders, sort order, totals, and the
// actions that work on a folder or a group. Each rebuild is one pass over the tables inside a
// model reset: on a large result that is far cheaper than moving rows one by one, and the view
// opens every row again after a reset.

#include <algorithm>
#include <string_view>

#include "ui/models/DuplicateListModel.h"

namespace brindle {
namespace {

std::string_view FolderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view NameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Byte order with ASCII letters folded: cheap enough for a million names, and stable for the
// rest.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t length = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <typename T>
int CompareValues(T a, T b) {
  if (a < b) return -1;
  return b < a ? 1 : 0;
}

}  // namespace

bool TDuplicateListModel::FileVisible(const TFileRow& file) const {
  if (FHiddenFolders.empty()) return true;
  return FHiddenFolders.find(std::string(FolderOf(file.File.FilePath))) == FHiddenFolders.end();
}

// A group shows when a file of it shows and, with a filter, a shown file matches; a group
// whose files are all gone keeps its row while nothing is filtered or hidden, as before.
void TDuplicateListModel::RebuildShown() {
  const bool narrowed = !FFilter.Empty() || !FHiddenFolders.empty();
  FShownExtensions.clear();
  FCheckedFiles = 0;
  FTotals = TListTotals{};
  for (std::uint32_t e = 0; e < FExtensions.size(); ++e) {
    TExtensionRow& extension = FExtensions[e];
    extension.Groups.clear();
    for (const std::uint32_t g : extension.AllGroups) {
      TGroupRow& group = FGroups[g];
      group.Files.clear();
      bool matched = FFilter.Empty();
      for (const TFileRowId f : group.AllFiles) {
        TFileRow& file = FFiles[f];
        file.Shown = FileVisible(file);
        if (!file.Shown) continue;
        group.Files.push_back(f);
        if (!matched) matched = FFilter.Matches(file.File.FilePath);
      }
      group.Shown = matched && (!group.Files.empty() || !narrowed);
      if (!group.Shown) {
        for (const TFileRowId f : group.AllFiles) FFiles[f].Shown = false;
        group.Files.clear();
        continue;
      }
      extension.Groups.push_back(g);
    }
    if (!extension.Groups.empty() || !narrowed) {
      extension.Row = static_cast<std::uint32_t>(FShownExtensions.size());
      FShownExtensions.push_back(e);
    }
  }
  SortShown();
  for (const std::uint32_t e : FShownExtensions) {
    TExtensionRow& extension = FExtensions[e];
    for (std::uint32_t position = 0; position < extension.Groups.size(); ++position) {
      TGroupRow& group = FGroups[extension.Groups[position]];
      group.Row = position;
      group.CheckedFiles = 0;
      for (std::uint32_t row = 0; row < group.Files.size(); ++row) {
        TFileRow& file = FFiles[group.Files[row]];
        file.Row = row;
        if (file.Checked) ++group.CheckedFiles;
      }
      FCheckedFiles += group.CheckedFiles;
      // A group with no file keeps its state; any other follows its files.
      if (!group.Files.empty()) {
        group.State = group.CheckedFiles == 0                    ? Qt::Unchecked
                      : group.CheckedFiles == group.Files.size() ? Qt::Checked
                                                                 : Qt::PartiallyChecked;
      }
    }
    RecountExtension(e);
  }
  RecountTotals();
}

void TDuplicateListModel::RecountTotals() {
  FTotals = TListTotals{};
  for (const TGroupRow& group : FGroups) {
    if (group.Shown) {
      ++FTotals.Groups;
      FTotals.FreeableBytes += group.ExtraBytes;
    }
  }
  for (const TFileRow& file : FFiles) {
    if (!file.Listed) continue;
    if (!file.Shown) {
      ++FTotals.HiddenFiles;
      if (file.Checked) ++FTotals.HiddenCheckedFiles;
      continue;
    }
    ++FTotals.Files;
    if (file.Checked) {
      ++FTotals.CheckedFiles;
      FTotals.CheckedBytes += std::max<std::int64_t>(file.File.FileSize, 0);
    }
  }
}

// Stable sorts over the shown lists: equal keys keep the search's order, and the group's first
// file stays the search's first whatever is shown on top.
void TDuplicateListModel::SortShown() {
  if (FSortColumn < 0) return;
  const int column = FSortColumn;
  const bool descending = FSortOrder == Qt::DescendingOrder;
  auto compareFiles = [this, column](TFileRowId a, TFileRowId b) {
    const TFileProperties& x = FFiles[a].File;
    const TFileProperties& y = FFiles[b].File;
    switch (column) {
      case 0:
        return CompareFolded(NameOf(x.FilePath), NameOf(y.FilePath));
      case 1:
        return CompareFolded(x.FilePath, y.FilePath);
      case 2:
        return CompareValues(x.FileSize, y.FileSize);
      case 3:
        return CompareValues(x.FileModifieddatetime, y.FileModifieddatetime);
      default:
        return 0;
    }
  };
  auto compareGroups = [this, column, &compareFiles](std::uint32_t a, std::uint32_t b) {
    const TGroupRow& x = FGroups[a];
    const TGroupRow& y = FGroups[b];
    if (column == 2) return CompareValues(x.ExtraBytes, y.ExtraBytes);
    if (x.Files.empty() || y.Files.empty()) return CompareValues(x.Files.size(), y.Files.size());
    return compareFiles(x.Files.front(), y.Files.front());
  };
  for (const std::uint32_t e : FShownExtensions) {
    auto& groups = FExtensions[e].Groups;
    for (const std::uint32_t g : groups) {
      auto& files = FGroups[g].Files;
      std::stable_sort(files.begin(), files.end(), [&](TFileRowId a, TFileRowId b) {
        const int order = compareFiles(a, b);
        return descending ? order > 0 : order < 0;
      });
    }
    std::stable_sort(groups.begin(), groups.end(), [&](std::uint32_t a, std::uint32_t b) {
      const int order = compareGroups(a, b);
      return descending ? order > 0 : order < 0;
    });
  }
}

void TDuplicateListModel::sort(int column, Qt::SortOrder order) {
  if (column >= static_cast<int>(DuplicateListColumns.size())) return;
  beginResetModel();
  FSortColumn = column < 0 ? -1 : column;
  FSortOrder = order;
  RebuildShown();
  endResetModel();
  Q_EMIT TotalsChanged();
}

void TDuplicateListModel::SetFilterText(const QString& text) {
  if (text == FFilter.Text()) return;
  beginResetModel();
  FFilter = TPathFilter(text);
  RebuildShown();
  endResetModel();
  Q_EMIT TotalsChanged();
}

void TDuplicateListModel::HideFolder(const std::string& folder) {
  if (!FHiddenFolders.insert(folder).second) return;
  beginResetModel();
  RebuildShown();
  endResetModel();
  Q_EMIT TotalsChanged();
}

void TDuplicateListModel::ShowHiddenFolders() {
  if (FHiddenFolders.empty()) return;
  beginResetModel();
  FHiddenFolders.clear();
  RebuildShown();
  endResetModel();
  Q_EMIT TotalsChanged();
}

std::int64_t TDuplicateListModel::CheckFolder(const std::string& folder, bool checked) {
  std::int64_t changed = 0;
  for (const std::uint32_t e : FShownExtensions) {
    for (const std::uint32_t g : FExtensions[e].Groups) {
      bool touched = false;
      for (const TFileRowId f : FGroups[g].Files) {
        const TFileRow& file = FFiles[f];
        if (file.Checked == checked || FolderOf(file.File.FilePath) != folder) continue;
        SetFileChecked(f, checked);
        if (FFiles[f].Checked != checked) continue;
        ++changed;
        touched = true;
        const QModelIndex at = IndexOfFileRow(f);
        EmitCheckChanged(at, at);
      }
      if (touched) UpdateGroupState(g, true);
    }
  }
  if (changed > 0) Q_EMIT TotalsChanged();
  return changed;
}

void TDuplicateListModel::KeepOnly(const QModelIndex& fileIndex) {
  const std::int64_t keep = FileRowOfIndex(fileIndex);
  if (keep < 0) return;
  const std::uint32_t g = FFiles[static_cast<TFileRowId>(keep)].Group;
  for (const TFileRowId f : FGroups[g].Files) SetFileChecked(f, f != keep);
  const auto count = static_cast<int>(FGroups[g].Files.size());
  EmitCheckChanged(index(0, 0, GroupIndex(g)), index(count - 1, 0, GroupIndex(g)));
  UpdateGroupState(g, true);
  Q_EMIT TotalsChanged();
}

void TDuplicateListModel::SetNeverCheckable(TFileRowId row) {
  if (row >= FFiles.size()) return;
  SetFileChecked(row, false);
  TFileRow& file = FFiles[row];
  file.NeverCheckable = true;
  if (file.Checked) {  // hidden: it leaves the totals of what is checked and hidden
    file.Checked = false;
    --FTotals.HiddenCheckedFiles;
  }
  if (file.Shown && file.Listed) UpdateGroupState(file.Group, true);
  Q_EMIT TotalsChanged();
}

std::vector<TDuplicateListModel::TSavedGroup> TDuplicateListModel::SavedGroups() const {
  std::vector<TSavedGroup> saved;
  saved.reserve(FGroups.size());
  for (const TExtensionRow& extension : FExtensions) {
    for (const std::uint32_t g : extension.AllGroups) {
      const TGroupRow& group = FGroups[g];
      if (group.AllFiles.empty()) continue;
      TSavedGroup& out = saved.emplace_back();
      out.Extension = extension.Key;
      out.Number = group.Number;
      out.ContentProven = group.ContentProven;
      for (const TFileRowId f : group.AllFiles) {
        out.Files.push_back(TSavedFile{&FFiles[f].File, FFiles[f].Checked});
      }
    }
  }
  return saved;
}

}  // namespace brindle
