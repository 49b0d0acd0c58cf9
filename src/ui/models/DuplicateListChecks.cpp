// The checks of TDuplicateListModel: a file's check, the states its group and extension show,
// and checking or clearing everything at once. Each change keeps the totals current and tells
// the view which rows changed, in as few notifications as the change allows.

#include <algorithm>

#include "ui/models/DuplicateListModel.h"

namespace brindle {
namespace {

const QList<int> kCheckRoles = {Qt::CheckStateRole};

}  // namespace

void TDuplicateListModel::EmitCheckChanged(const QModelIndex& first, const QModelIndex& last) {
  Q_EMIT dataChanged(first, last, kCheckRoles);
}

// Only a shown file changes: what the list does not show is never checked or cleared by it.
void TDuplicateListModel::SetFileChecked(TFileRowId file, bool checked) {
  TFileRow& row = FFiles[file];
  if (!row.Listed || !row.Shown || row.Checked == checked) return;
  if (checked && row.NeverCheckable) return;
  row.Checked = checked;
  TGroupRow& group = FGroups[row.Group];
  const std::int64_t size = std::max<std::int64_t>(row.File.FileSize, 0);
  if (checked) {
    ++group.CheckedFiles;
    ++FCheckedFiles;
    FTotals.CheckedBytes += size;
  } else {
    --group.CheckedFiles;
    --FCheckedFiles;
    FTotals.CheckedBytes -= size;
  }
  FTotals.CheckedFiles = FCheckedFiles;
}

// Sets every shown file of the group; a group with no file left takes the state itself, as a
// click on it asks.
void TDuplicateListModel::SetGroupChecked(std::uint32_t group, bool checked) {
  TGroupRow& row = FGroups[group];
  for (const TFileRowId file : row.Files) SetFileChecked(file, checked);
  if (!row.Files.empty()) {
    EmitCheckChanged(index(0, 0, GroupIndex(group)),
                     index(static_cast<int>(row.Files.size()) - 1, 0, GroupIndex(group)));
    UpdateGroupState(group, true);
    return;
  }
  const Qt::CheckState old = row.State;
  const Qt::CheckState wanted = checked ? Qt::Checked : Qt::Unchecked;
  if (old == wanted) return;
  TExtensionRow& extension = FExtensions[row.Extension];
  if (old == Qt::Checked) --extension.CheckedGroups;
  if (old == Qt::Unchecked) --extension.UncheckedGroups;
  if (wanted == Qt::Checked) ++extension.CheckedGroups;
  if (wanted == Qt::Unchecked) ++extension.UncheckedGroups;
  row.State = wanted;
  const QModelIndex at = GroupIndex(group);
  EmitCheckChanged(at, at);
}

void TDuplicateListModel::UpdateGroupState(std::uint32_t group, bool notify) {
  TGroupRow& row = FGroups[group];
  if (row.Files.empty()) return;
  // A file never checkable does not keep its group from showing checked: otherwise a click on
  // the group could never clear it again (a click on a partial group checks).
  std::size_t checkable = 0;
  for (const TFileRowId file : row.Files) checkable += FFiles[file].NeverCheckable ? 0 : 1;
  Qt::CheckState state = Qt::PartiallyChecked;
  if (row.CheckedFiles == 0) state = Qt::Unchecked;
  if (row.CheckedFiles > 0 && row.CheckedFiles == checkable) state = Qt::Checked;
  const Qt::CheckState old = row.State;
  if (state == old) return;
  row.State = state;
  if (!notify) return;  // while filling, the extension is counted once at the end
  TExtensionRow& extension = FExtensions[row.Extension];
  if (old == Qt::Checked) --extension.CheckedGroups;
  if (old == Qt::Unchecked) --extension.UncheckedGroups;
  if (state == Qt::Checked) ++extension.CheckedGroups;
  if (state == Qt::Unchecked) ++extension.UncheckedGroups;
  const QModelIndex at = GroupIndex(group);
  EmitCheckChanged(at, at);
  UpdateExtensionState(row.Extension, true);
}

void TDuplicateListModel::UpdateExtensionState(std::uint32_t extension, bool notify) {
  TExtensionRow& row = FExtensions[extension];
  if (row.Groups.empty()) return;
  Qt::CheckState state = Qt::PartiallyChecked;
  if (row.CheckedGroups == row.Groups.size()) state = Qt::Checked;
  if (row.UncheckedGroups == row.Groups.size()) state = Qt::Unchecked;
  if (state == row.State) return;
  row.State = state;
  if (notify) {
    const QModelIndex at = ExtensionIndex(extension);
    EmitCheckChanged(at, at);
  }
}

void TDuplicateListModel::RecountExtension(std::uint32_t extension) {
  TExtensionRow& row = FExtensions[extension];
  row.CheckedGroups = 0;
  row.UncheckedGroups = 0;
  for (const std::uint32_t group : row.Groups) {
    if (FGroups[group].State == Qt::Checked) ++row.CheckedGroups;
    if (FGroups[group].State == Qt::Unchecked) ++row.UncheckedGroups;
  }
  UpdateExtensionState(extension, false);
}

// One pass over the tables, then one notification per group and per extension: a signal per
// row would cost more than the change itself on a large result.
void TDuplicateListModel::CheckAllDuplicateFiles(bool checked) {
  if (FFiles.empty()) return;
  for (std::uint32_t group = 0; group < FGroups.size(); ++group) {
    for (const TFileRowId file : FGroups[group].Files) SetFileChecked(file, checked);
    UpdateGroupState(group, false);
  }
  for (std::uint32_t extension = 0; extension < FExtensions.size(); ++extension) {
    RecountExtension(extension);
  }
  for (std::uint32_t extension = 0; extension < FExtensions.size(); ++extension) {
    const auto& groups = FExtensions[extension].Groups;
    for (const std::uint32_t group : groups) {
      const auto count = static_cast<int>(FGroups[group].Files.size());
      if (count > 0) {
        const QModelIndex parent = GroupIndex(group);
        EmitCheckChanged(index(0, 0, parent), index(count - 1, 0, parent));
      }
    }
    if (!groups.empty()) {
      const QModelIndex parent = ExtensionIndex(extension);
      EmitCheckChanged(index(0, 0, parent), index(static_cast<int>(groups.size()) - 1, 0, parent));
    }
  }
  if (!FShownExtensions.empty()) {
    EmitCheckChanged(index(0, 0), index(static_cast<int>(FShownExtensions.size()) - 1, 0));
  }
  Q_EMIT TotalsChanged();
}

QString LinkMarkText(TLinkMark mark) {
  switch (mark) {
    case TLinkMark::lmNone:
      return {};
    case TLinkMark::lmSharedExtents:
      return QStringLiteral("Linked: shared extents");
    case TLinkMark::lmHardLink:
      return QStringLiteral("Linked: hard link");
  }
  return {};
}

// A hidden row that was checked leaves the count of what is checked and hidden; a shown one
// goes through SetFileChecked like any other uncheck.
void TDuplicateListModel::MarkLinked(TFileRowId row, TLinkMark mark) {
  if (row >= FFiles.size() || !FFiles[row].Listed) return;
  TFileRow& file = FFiles[row];
  file.Linked = mark;
  const QModelIndex at = IndexOfFileRow(row);
  if (at.isValid()) {
    const bool wasChecked = file.Checked;
    SetFileChecked(row, false);
    Q_EMIT dataChanged(at, at.siblingAtColumn(static_cast<int>(DuplicateListColumns.size()) - 1));
    if (wasChecked) UpdateGroupState(file.Group, true);
  } else if (file.Checked) {
    file.Checked = false;
    --FTotals.HiddenCheckedFiles;
  }
  Q_EMIT TotalsChanged();
}

}  // namespace brindle
