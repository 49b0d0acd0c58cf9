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

// Groups of at most this many files sort by insertion.
constexpr std::size_t kInsertionSortFiles = 16;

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
// One pass over the tables decides what shows, numbers the rows, sets the check states and
// counts the totals: on a million files each further pass costs tens of milliseconds, as the
// rows no longer fit in any cache. A sort renumbers the rows it moved afterwards.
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
      }
      CountGroup(group);
      if (!group.Shown) continue;
      group.Row = static_cast<std::uint32_t>(extension.Groups.size());
      extension.Groups.push_back(g);
    }
    if (!extension.Groups.empty() || !narrowed) {
      extension.Row = static_cast<std::uint32_t>(FShownExtensions.size());
      FShownExtensions.push_back(e);
    }
  }
  FTotals.CheckedFiles = FCheckedFiles;
  if (FSortColumn >= 0) {
    SortShown();
    for (const std::uint32_t e : FShownExtensions) {
      const auto& groups = FExtensions[e].Groups;
      for (std::uint32_t position = 0; position < groups.size(); ++position) {
        TGroupRow& group = FGroups[groups[position]];
        group.Row = position;
        for (std::uint32_t row = 0; row < group.Files.size(); ++row) {
          FFiles[group.Files[row]].Row = row;
        }
      }
    }
  }
  for (const std::uint32_t e : FShownExtensions) RecountExtension(e);
}

// A group's part of the totals and its check state, in the order its files show now; its
// files are all listed.
void TDuplicateListModel::CountGroup(TGroupRow& group) {
  if (group.Shown) {
    ++FTotals.Groups;
    FTotals.FreeableBytes += group.ExtraBytes;
  }
  group.CheckedFiles = 0;
  std::uint32_t row = 0;
  for (const TFileRowId f : group.AllFiles) {
    TFileRow& file = FFiles[f];
    if (!file.Shown) {
      ++FTotals.HiddenFiles;
      if (file.Checked) ++FTotals.HiddenCheckedFiles;
      continue;
    }
    file.Row = row++;
    ++FTotals.Files;
    if (file.Checked) {
      ++group.CheckedFiles;
      FTotals.CheckedBytes += std::max<std::int64_t>(file.File.FileSize, 0);
    }
  }
  FCheckedFiles += group.CheckedFiles;
  // A group with no file keeps its state; any other follows its files.
  if (!group.Files.empty()) {
    group.State = group.CheckedFiles == 0                    ? Qt::Unchecked
                  : group.CheckedFiles == group.Files.size() ? Qt::Checked
                                                             : Qt::PartiallyChecked;
  }
}

// Stable sorts over the shown lists: equal keys keep the search's order, and the group's first
// file stays the search's first whatever is shown on top. Groups are sorted by a key taken once
// per group (its first shown file's text, or its extra bytes): comparing through the group and
// file tables instead costs two cache misses a side on a large result, which made a sort by path
// of a million files take about a second. Files sort inside their group, mostly a few of them,
// by insertion without the buffer std::stable_sort allocates on every call.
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
  auto before = [&](TFileRowId a, TFileRowId b) {
    const int order = compareFiles(a, b);
    return descending ? order > 0 : order < 0;
  };
  struct TGroupKey {
    std::string_view Text;
    std::int64_t Whole = 0;
    double Real = 0;
    bool Empty = false;
    std::uint32_t Item = 0;
  };
  auto compareKeys = [column](const TGroupKey& x, const TGroupKey& y) {
    if (column == 2) return CompareValues(x.Whole, y.Whole);
    if (x.Empty || y.Empty) return CompareValues(!x.Empty, !y.Empty);
    switch (column) {
      case 0:
      case 1:
        return CompareFolded(x.Text, y.Text);
      case 3:
        return CompareValues(x.Real, y.Real);
      default:
        return 0;
    }
  };
  std::vector<TGroupKey> keys;
  for (const std::uint32_t e : FShownExtensions) {
    auto& groups = FExtensions[e].Groups;
    keys.clear();
    keys.reserve(groups.size());
    for (const std::uint32_t g : groups) {
      auto& files = FGroups[g].Files;
      if (files.size() <= kInsertionSortFiles) {
        for (std::size_t i = 1; i < files.size(); ++i) {
          const TFileRowId moving = files[i];
          std::size_t j = i;
          for (; j > 0 && before(moving, files[j - 1]); --j) files[j] = files[j - 1];
          files[j] = moving;
        }
      } else {
        std::stable_sort(files.begin(), files.end(), before);
      }
      TGroupKey& key = keys.emplace_back();
      key.Item = g;
      key.Whole = FGroups[g].ExtraBytes;
      key.Empty = files.empty();
      if (key.Empty) continue;
      const TFileProperties& first = FFiles[files.front()].File;
      key.Text = column == 0 ? NameOf(first.FilePath) : std::string_view(first.FilePath);
      key.Real = first.FileModifieddatetime;
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const TGroupKey& a, const TGroupKey& b) {
      const int order = compareKeys(a, b);
      return descending ? order > 0 : order < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) groups[i] = keys[i].Item;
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
