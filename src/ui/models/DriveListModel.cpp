/*
 * Builds the rows of the drive page from what the platform reports for each root and serves them
 * to Qt views as a flat, checkable list. MakeDriveRow gathers the caption, icon and space through
 * the platform calls, then derives the percent and size text with UsedSpacePercent and
 * DriveSizeText. After that the model leaves each row as built except for its check state. SetRows
 * swaps all rows in one reset, while SetAllChecked, CheckRoot and setData change only checks and
 * announce them as CheckStateRole changes.
 */
#include "ui/models/DriveListModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/FileSizeText.h"
#include "platform/DriveInfo.h"
#include "ui/Pictures.h"

namespace brindle {
namespace {

// The size text of the drive page: as everywhere else, except that nothing at all prints "0
// bytes" rather than a lone " bytes".
QString SizeText(std::int64_t size) {
  if (size == 0) return QStringLiteral("0 bytes");
  return QString::fromStdString(FormatFileSize(size));
}

QIcon DriveIcon(bool removable) {
  const QString themeName =
      removable ? QStringLiteral("drive-removable-media") : QStringLiteral("drive-harddisk");
  QIcon icon = QIcon::fromTheme(themeName);
  if (icon.isNull()) {
    // When the theme has no such icon, the program's own picture is used; if that is missing too,
    // the row keeps a null icon and data() hands that to the view.
    const QPixmap picture = LoadPicture(QStringLiteral("seldrive"), 32);
    if (!picture.isNull()) icon = QIcon(picture);
  }
  return icon;
}

}  // namespace

int UsedSpacePercent(std::int64_t freeBytes, std::int64_t totalBytes) {
  if (totalBytes <= 0) return 0;
  // Worked in double so that neither the subtraction nor the multiplication can overflow 64 bits.
  // With free 1 and total 3 this gives 66.67, which truncates to 66. A free size above the total
  // gives a negative share, which the clamp turns into 0.
  const double used = (static_cast<double>(totalBytes) - static_cast<double>(freeBytes)) /
                      static_cast<double>(totalBytes) * 100.0;
  return std::clamp(static_cast<int>(std::trunc(used)), 0, 100);
}

QString DriveSizeText(bool known, std::int64_t freeBytes, std::int64_t totalBytes) {
  if (!known || freeBytes < 0 || totalBytes < 0) return QStringLiteral("size unknown");
  return QStringLiteral("%1 free of %2").arg(SizeText(freeBytes), SizeText(totalBytes));
}

TDriveRow MakeDriveRow(const std::string& root) {
  TDriveRow row;
  row.Root = root;
  row.Caption = QString::fromStdString(GetDriveCaption(root));
  if (row.Caption.isEmpty()) row.Caption = QString::fromStdString(root);
  row.Icon = DriveIcon(IsRemovableDrive(root));
  std::int64_t freeBytes = -1;
  std::int64_t totalBytes = -1;
  // Both sizes start at -1, and the space counts as known only if the call succeeds and neither
  // size is negative. Any other outcome gives percent 0 and "size unknown".
  row.SpaceKnown = GetDiskSpace(root, freeBytes, totalBytes) && freeBytes >= 0 && totalBytes >= 0;
  row.UsedPercent = row.SpaceKnown ? UsedSpacePercent(freeBytes, totalBytes) : 0;
  row.SizeText = DriveSizeText(row.SpaceKnown, freeBytes, totalBytes);
  return row;
}

TDriveListModel::TDriveListModel(QObject* parent) : QAbstractListModel(parent) {}

void TDriveListModel::SetRows(std::vector<TDriveRow> rows) {
  beginResetModel();
  FRows = std::move(rows);
  endResetModel();
}

void TDriveListModel::SetAllChecked(bool checked) {
  if (FRows.empty()) return;
  for (auto& row : FRows) row.Checked = checked;
  // One signal covers all rows. The empty check above is needed because an empty list would make
  // the last index index(-1), which is invalid.
  Q_EMIT dataChanged(index(0), index(static_cast<int>(FRows.size()) - 1), {Qt::CheckStateRole});
}

// Only the first row whose root matches is checked. This never clears a check.
bool TDriveListModel::CheckRoot(const std::string& root) {
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    if (FRows[i].Root != root) continue;
    FRows[i].Checked = true;
    const QModelIndex changed = index(static_cast<int>(i));
    Q_EMIT dataChanged(changed, changed, {Qt::CheckStateRole});
    return true;
  }
  return false;
}

int TDriveListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

QVariant TDriveListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const TDriveRow& row = FRows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return row.Caption;
    case Qt::DecorationRole:
      return row.Icon;
    case Qt::CheckStateRole:
      return row.Checked ? Qt::Checked : Qt::Unchecked;
    case RootRole:
      return QString::fromStdString(row.Root);
    case UsedPercentRole:
      return row.UsedPercent;
    case SizeTextRole:
      return row.SizeText;
    case SpaceKnownRole:
      return row.SpaceKnown;
    default:
      return {};
  }
}

bool TDriveListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole) return false;
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return false;
  }
  TDriveRow& row = FRows[static_cast<std::size_t>(index.row())];
  // Any value other than Qt::Checked clears the row, including PartiallyChecked or a non-number.
  // Setting the state a row already has returns true and sends no signal.
  const bool checked = value.toInt() == Qt::Checked;
  if (row.Checked == checked) return true;
  row.Checked = checked;
  Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags TDriveListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

}  // namespace brindle
