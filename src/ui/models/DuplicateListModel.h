#pragma once
// TDuplicateListModel: the result tree of a search (extension, group of duplicates, file) with
// its tri-state check boxes, for the QTreeView of the duplicate list page.
//
// Filling copies the duplicate map, under the search control's data lock, into one record per
// row: a file row keeps the file as the search saw it (path bytes, size, times, identity) from
// then on, so a row always means the file it shows, whatever rows are removed before it.
// Texts, fonts and icons are produced on demand when a cell is asked for.
//
// Order: extensions by key, groups by their number in the map, files in the group's own order
// (the search's order, which decides a group's first file). Sort reorders groups inside their
// extension and files inside their group by a column, and column -1 brings the search's order
// back; extension rows stay at the top level in key order. Groups are shown as "Group 1",
// "Group 2" ... afresh under each extension, by their place in the list. After filling, every
// file but the first of its group is checked.
//
// Shown rows: a filter text (see TPathFilter) hides the groups with no matching file, and a
// hidden folder hides the files directly inside it (ShowHiddenFolders brings them back). Checks,
// totals and the snapshot for a delete or move see the shown files only: a hidden file keeps its
// check, is counted as hidden, and is never acted on. A file marked never checkable cannot be
// checked by anything.
//
// Checks: a file row is checked or not; a group or extension row shows checked when every row
// below it is, unchecked when none is, partially checked otherwise; checking a parent (a click
// on a partial one arrives as checked) checks every row below it. A row left without children
// keeps the state it had.
//
// Totals (TListTotals) are kept current at a constant cost per check.
//
// Rows are removed one file at a time (RemoveFileRow), by the row's own id; extension and group
// rows stay, also when no file is left under them. A file replaced by a link keeps its row,
// unchecked, with the kind of link in its Type column (MarkLinked).
//
// Owned by the page that shows it. GUI thread only.

#include <QAbstractItemModel>
#include <QFont>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "search/ActionService.h"
#include "search/KeepPlanner.h"
#include "search/SearchTypes.h"
#include "ui/models/PathFilter.h"

namespace brindle {

class TDuplicateFileSearchControl;

struct TDuplicateListColumn {
  const char* Caption;
  int Width;  // pixels
};

inline constexpr std::array<TDuplicateListColumn, 5> DuplicateListColumns = {{
    {"Name", 180},
    {"Path", 260},
    {"Size", 80},
    {"Modified", 150},
    {"Type", 160},
}};

// Identifies a file row for as long as the model is not filled again or cleared.
using TFileRowId = std::uint32_t;

// The checked files of one group, taken from the rows as they are now: the group's file rows
// (checked or not, in order) as copies, which of them are checked, and each one's row.
struct TCheckedGroup {
  TActionGroupKey Key;               // extension and the map's group number
  TDuplicateGroup Group;             // every file still listed in the group
  std::vector<std::size_t> Targets;  // indexes into Group.Files of the checked files
  std::vector<TFileRowId> Rows;      // the row of each file of Group.Files
};

// How a file row's file was replaced by a link to the copy kept in its group, if it was.
enum class TLinkMark : std::uint8_t { lmNone, lmSharedExtents, lmHardLink };

// The Type column's text of a file row inside a reference folder, which is never checkable.
inline const QString kReferenceRowText = QStringLiteral("Reference folder: kept");

// The Type column's text of a file row: "" for lmNone, else which link the file now is.
[[nodiscard]] QString LinkMarkText(TLinkMark mark);

// What the list shows and what is checked, for the status line.
struct TListTotals {
  std::int64_t Files = 0;          // shown files
  std::int64_t Groups = 0;         // shown groups
  std::int64_t FreeableBytes = 0;  // what the extra copies of the shown groups hold
  std::int64_t CheckedFiles = 0;   // shown and checked
  std::int64_t CheckedBytes = 0;
  std::int64_t HiddenFiles = 0;         // listed but hidden by the filter or a hidden folder
  std::int64_t HiddenCheckedFiles = 0;  // of those, checked (left alone by every action)
};

class TDuplicateListModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TDuplicateListModel(QObject* parent = nullptr);

  // Rebuilds the rows from the control's duplicate map, read under its data lock.
  void FillDuplicateListView(TDuplicateFileSearchControl& control);
  // Rebuilds the rows from a map (the caller keeps it from changing meanwhile).
  void Fill(const TDuplicateFileMaps& maps);
  // Removes every row (a new search clears the map the rows came from).
  void Clear();

  // Checks (true) or clears every file row; parents follow.
  void CheckAllDuplicateFiles(bool checked);
  // True when any file row is checked. Group and extension rows do not count: one whose files
  // are all gone starts nothing.
  [[nodiscard]] bool HasCheckedFiles() const { return FCheckedFiles > 0; }
  [[nodiscard]] std::int64_t CheckedFileCount() const { return FCheckedFiles; }

  // The groups that have a shown checked file, in display order; hidden files stay in their
  // group as copies to keep, never as targets.
  [[nodiscard]] std::vector<TCheckedGroup> CheckedSnapshot() const;

  [[nodiscard]] const TListTotals& Totals() const { return FTotals; }

  // Sorts by a column (see the class comment); -1 restores the search's order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  [[nodiscard]] int SortColumn() const { return FSortColumn; }
  [[nodiscard]] Qt::SortOrder SortOrder() const { return FSortOrder; }
  // Shows only the groups with a file matching text; "" shows every group.
  void SetFilterText(const QString& text);
  [[nodiscard]] const QString& FilterText() const { return FFilter.Text(); }
  // Hides the files directly inside folder (bytes, no trailing slash).
  void HideFolder(const std::string& folder);
  void ShowHiddenFolders();
  [[nodiscard]] bool HasHiddenFolders() const { return !FHiddenFolders.empty(); }

  // Checks or clears every shown file directly inside folder; returns how many changed.
  std::int64_t CheckFolder(const std::string& folder, bool checked);
  // Checks the other shown files of the row's group and clears this one.
  void KeepOnly(const QModelIndex& fileIndex);
  // A file that nothing may check (a reference copy); clears its check.
  void SetNeverCheckable(TFileRowId row);
  [[nodiscard]] bool NeverCheckable(TFileRowId row) const {
    return row < FFiles.size() && FFiles[row].NeverCheckable;
  }

  // What applying planner would do: every listed file of every group planned, in the search's
  // order (a sorted view never decides which copy stays). Hidden files count as they are planned.
  [[nodiscard]] TKeepTotals PlanTotals(TKeepPlanner& planner) const;
  // Applies planner to every group: extra copies checked, the kept file cleared, files in a
  // reference folder cleared and never checkable (a file no longer in one can be checked
  // again). Hidden files keep their checks, as with every other change of checks.
  void ApplyKeepPlan(TKeepPlanner& planner);
  // The file of that row is now a link of the given kind: its check is cleared and its Type
  // column says so. A row no longer listed is left alone.
  void MarkLinked(TFileRowId row, TLinkMark mark);
  [[nodiscard]] TLinkMark LinkMarkOf(TFileRowId row) const {
    return row < FFiles.size() ? FFiles[row].Linked : TLinkMark::lmNone;
  }

  // The whole listing in the search's order, with each file's check, for saving.
  struct TSavedFile {
    const TFileProperties* File = nullptr;
    bool Checked = false;
  };
  struct TSavedGroup {
    std::string Extension;
    std::int32_t Number = 0;
    bool ContentProven = false;
    std::vector<TSavedFile> Files;
  };
  [[nodiscard]] std::vector<TSavedGroup> SavedGroups() const;
  // Fills from opened results: files checked as given (checks[i][j] for group i, file j), and
  // every group marked not proven until its files are read again.
  void FillOpened(const TDuplicateFileMaps& maps,
                  const std::map<std::pair<std::string, std::int32_t>, std::vector<bool>>& checks);
  [[nodiscard]] bool Opened() const { return FOpened; }

 Q_SIGNALS:
  void TotalsChanged();

 public:
  // Removes the row of that file; false (nothing changed) when it is no longer listed.
  bool RemoveFileRow(TFileRowId row);

  // The file a row stands for; nullptr for other rows and invalid indexes.
  [[nodiscard]] const TFileProperties* FileOfIndex(const QModelIndex& index) const;
  // The path of a file row as bytes; "" for other rows.
  [[nodiscard]] std::string FilePathOfIndex(const QModelIndex& index) const;
  // The index of a listed file row (column 0); invalid when it is no longer listed.
  [[nodiscard]] QModelIndex IndexOfFileRow(TFileRowId row) const;
  // The row id of a file row's index; -1 for other rows.
  [[nodiscard]] std::int64_t FileRowOfIndex(const QModelIndex& index) const;

  // Lets Qt drop its table of persistent indexes, which keeps the size it once grew to and
  // slows every row removal. A reset that changes no row: call it only while no view shows the
  // model (a view would lose its open rows and its place).
  void ReleaseIndexes();

  // QAbstractItemModel
  [[nodiscard]] QModelIndex index(int row, int column,
                                  const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  enum class TLevel : std::uint8_t { lvExtension, lvGroup, lvFile };

  struct TFileRow {
    TFileProperties File;
    std::uint32_t Group = 0;
    std::uint32_t Row = 0;  // position among the group's shown files
    bool Checked = false;
    bool Listed = true;
    bool Shown = true;
    bool NeverCheckable = false;
    TLinkMark Linked = TLinkMark::lmNone;
  };
  struct TGroupRow {
    std::int32_t Number = 0;
    bool ContentProven = false;
    bool Shown = true;
    std::uint32_t Extension = 0;
    std::uint32_t Row = 0;             // position among the extension's shown groups
    std::vector<TFileRowId> AllFiles;  // listed files, in the search's order
    std::vector<TFileRowId> Files;     // shown files, in the list's order
    std::uint32_t CheckedFiles = 0;    // shown and checked
    std::int64_t ExtraBytes = 0;       // listed sizes but the largest
    Qt::CheckState State = Qt::Unchecked;
  };
  struct TExtensionRow {
    std::string Key;
    std::uint32_t Row = 0;                 // position among the shown extensions
    std::vector<std::uint32_t> AllGroups;  // in the map's group order
    std::vector<std::uint32_t> Groups;     // shown, in the list's order
    std::uint32_t CheckedGroups = 0;
    std::uint32_t UncheckedGroups = 0;
    Qt::CheckState State = Qt::Unchecked;
    mutable QString FileType;
    mutable bool FileTypeKnown = false;
  };

  [[nodiscard]] static quintptr Tag(TLevel level, std::uint32_t item);
  [[nodiscard]] static TLevel LevelOf(const QModelIndex& index);
  [[nodiscard]] static std::uint32_t ItemOf(const QModelIndex& index);
  [[nodiscard]] QModelIndex GroupIndex(std::uint32_t group, int column = 0) const;
  [[nodiscard]] QModelIndex ExtensionIndex(std::uint32_t extension, int column = 0) const;

  [[nodiscard]] QString DisplayText(TLevel level, std::uint32_t item, int column) const;
  [[nodiscard]] QVariant CheckState(TLevel level, std::uint32_t item) const;

  void SetFileChecked(TFileRowId file, bool checked);
  void SetGroupChecked(std::uint32_t group, bool checked);
  // Recomputes a group's state from its files (a group without files keeps its state) and its
  // extension's counts; emits dataChanged for the rows whose state changed.
  void UpdateGroupState(std::uint32_t group, bool notify);
  void UpdateExtensionState(std::uint32_t extension, bool notify);
  void RecountExtension(std::uint32_t extension);
  void EmitCheckChanged(const QModelIndex& first, const QModelIndex& last);
  // Builds the shown lists from the filter, the hidden folders and the sort, then the states and
  // the totals; inside a model reset.
  void RebuildShown();
  void SortShown();
  void CountGroup(TGroupRow& group);
  [[nodiscard]] bool FileVisible(const TFileRow& file) const;
  [[nodiscard]] std::int64_t GroupExtraBytes(const TGroupRow& group) const;

  std::vector<TExtensionRow> FExtensions;
  std::vector<TGroupRow> FGroups;
  std::vector<TFileRow> FFiles;
  std::vector<std::uint32_t> FShownExtensions;
  std::int64_t FCheckedFiles = 0;  // shown and checked
  TListTotals FTotals;
  TPathFilter FFilter;
  std::set<std::string> FHiddenFolders;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  bool FOpened = false;
  QFont FBoldFont;
};

}  // namespace brindle
