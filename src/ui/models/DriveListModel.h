#pragma once
// TDriveListModel: the rows of the drive page, one per volume root, in the order the drive
// list gave them. The check state of a row is the only record of whether that volume is to be
// searched. Rows are built once (FillDriveGrid) and not refreshed while the program runs.
// GUI thread only.

#include <QAbstractListModel>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace brindle {

struct TDriveRow {
  std::string Root;  // mount point or folder, as the drive list gave it
  QString Caption;   // "label (root)", "Local Disk (root)"...
  QIcon Icon;        // the drive's icon (theme icon, else our own picture)
  bool SpaceKnown = false;
  int UsedPercent = 0;  // 0 to 100; 0 when the space is unknown or the total is 0
  QString SizeText;     // "12.5 GB free of 100 GB", or "size unknown"
  bool Checked = false;
};

// The used share of a volume in whole percent, truncated: 0 when total is not positive (a
// filesystem that reports no size), clamped to 0..100.
[[nodiscard]] int UsedSpacePercent(std::int64_t freeBytes, std::int64_t totalBytes);

// "%s free of %s" with the two sizes ("0 bytes" for a size of 0), or "size unknown" when the
// space could not be read.
[[nodiscard]] QString DriveSizeText(bool known, std::int64_t freeBytes, std::int64_t totalBytes);

// A row for root: its caption, icon and space as the system reports them now.
[[nodiscard]] TDriveRow MakeDriveRow(const std::string& root);

class TDriveListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum TRole : int {
    RootRole = Qt::UserRole + 1,  // QString of the root
    UsedPercentRole,              // int
    SizeTextRole,                 // QString
    SpaceKnownRole,               // bool
  };

  explicit TDriveListModel(QObject* parent = nullptr);

  void SetRows(std::vector<TDriveRow> rows);
  [[nodiscard]] const std::vector<TDriveRow>& Rows() const { return FRows; }

  // Sets the check state of every row.
  void SetAllChecked(bool checked);
  // Checks the row of root; false when no row stands for it.
  bool CheckRoot(const std::string& root);

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<TDriveRow> FRows;
};

}  // namespace brindle
