// Checks from a keep plan (search/KeepPlanner.h) over every group of TDuplicateListModel. The
// plan sees each group's listed files in the search's order, never the order a sort shows, so
// the same rule keeps the same file whatever the view looks like. One pass over the tables and
// one notification per group, as CheckAllDuplicateFiles does: a million rows re-checked must
// not cost a signal each.

#include <vector>

#include "ui/models/DuplicateListModel.h"

namespace brindle {
namespace {

void ListedFiles(const std::vector<TFileRowId>& rows, const auto& files,
                 std::vector<const TFileProperties*>& out) {
  out.clear();
  for (const TFileRowId f : rows) out.push_back(&files[f].File);
}

}  // namespace

TKeepTotals TDuplicateListModel::PlanTotals(TKeepPlanner& planner) const {
  TKeepTotals totals;
  std::vector<const TFileProperties*> files;
  std::vector<TKeepMark> marks;
  for (const TGroupRow& group : FGroups) {
    if (group.AllFiles.empty()) continue;
    ListedFiles(group.AllFiles, FFiles, files);
    planner.PlanGroup(files, marks);
    totals.Add(files, marks);
  }
  return totals;
}

void TDuplicateListModel::ApplyKeepPlan(TKeepPlanner& planner) {
  std::vector<const TFileProperties*> files;
  std::vector<TKeepMark> marks;
  for (std::uint32_t g = 0; g < FGroups.size(); ++g) {
    const std::vector<TFileRowId>& rows = FGroups[g].AllFiles;
    if (rows.empty()) continue;
    ListedFiles(rows, FFiles, files);
    planner.PlanGroup(files, marks);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      TFileRow& file = FFiles[rows[i]];
      switch (marks[i]) {
        case TKeepMark::kmExtraCopy:
          file.NeverCheckable = false;
          SetFileChecked(rows[i], true);
          break;
        case TKeepMark::kmKept:
          file.NeverCheckable = false;
          SetFileChecked(rows[i], false);
          break;
        case TKeepMark::kmReference:
          SetFileChecked(rows[i], false);
          file.NeverCheckable = true;
          if (file.Checked) {  // hidden and checked: it can never be a target again
            file.Checked = false;
            --FTotals.HiddenCheckedFiles;
          }
          break;
      }
    }
    UpdateGroupState(g, false);
  }
  for (std::uint32_t extension = 0; extension < FExtensions.size(); ++extension) {
    RecountExtension(extension);
  }
  // Every column of the file rows: the Type column says which of them are reference copies.
  const int lastColumn = static_cast<int>(DuplicateListColumns.size()) - 1;
  for (const std::uint32_t e : FShownExtensions) {
    const auto& groups = FExtensions[e].Groups;
    for (const std::uint32_t group : groups) {
      const auto count = static_cast<int>(FGroups[group].Files.size());
      if (count > 0) {
        const QModelIndex parent = GroupIndex(group);
        Q_EMIT dataChanged(index(0, 0, parent), index(count - 1, lastColumn, parent));
      }
    }
    if (!groups.empty()) {
      const QModelIndex parent = ExtensionIndex(e);
      EmitCheckChanged(index(0, 0, parent), index(static_cast<int>(groups.size()) - 1, 0, parent));
    }
  }
  if (!FShownExtensions.empty()) {
    EmitCheckChanged(index(0, 0), index(static_cast<int>(FShownExtensions.size()) - 1, 0));
  }
  Q_EMIT TotalsChanged();
}

}  // namespace brindle
