#pragma once
// TDuplicateListModel: the result tree of a search (extension, group of duplicates, file) with
// its tri-state check boxes, for the QTreeView of the duplicate list page.
//
// Filling copies the duplicate map, under the search control's data lock, into one record per
// row: a file row keeps the file as the search saw it (path bytes, size, times, identity) from
// then on, so a row always means the file it shows, whatever rows are removed before it.
// Texts, fonts and icons are produced on demand when a cell is asked for.
//
// Order: extensions by key, groups by their number in the map, files in the group's own order.
// Nothing sorts the rows afterwards. Groups are shown as "Group 1", "Group 2" ... afresh under
// each extension. After filling, every file but the first of its group is checked.
//
// Checks: a file row is checked or not; a group or extension row shows checked when every row
// below it is, unchecked when none is, partially checked otherwise; checking a parent (a click
// on a partial one arrives as checked) checks every row below it. A row left without children
// keeps the state it had.
//
// Rows are removed one file at a time (RemoveFileRow), by the row's own id; extension and group
// rows stay, also when no file is left under them.
//
// Owned by the page that shows it. GUI thread only.

#include <QAbstractItemModel>
#include <QFont>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "search/ActionService.h"
#include "search/SearchTypes.h"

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

  // The groups that have a checked file, in display order.
  [[nodiscard]] std::vector<TCheckedGroup> CheckedSnapshot() const;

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
    std::uint32_t Row = 0;  // position among the group's listed files
    bool Checked = false;
    bool Listed = true;
  };
  struct TGroupRow {
    std::int32_t Number = 0;
    bool ContentProven = false;
    std::uint32_t Extension = 0;
    std::uint32_t Row = 0;
    std::vector<TFileRowId> Files;  // listed files, in order
    std::uint32_t CheckedFiles = 0;
    Qt::CheckState State = Qt::Unchecked;
  };
  struct TExtensionRow {
    std::string Key;
    std::vector<std::uint32_t> Groups;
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

  std::vector<TExtensionRow> FExtensions;
  std::vector<TGroupRow> FGroups;
  std::vector<TFileRow> FFiles;
  std::int64_t FCheckedFiles = 0;
  QFont FBoldFont;
};

}  // namespace brindle
