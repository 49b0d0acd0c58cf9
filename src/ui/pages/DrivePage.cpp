/*
 * Builds the drive page: a wrapping, left-to-right list of cards over TDriveListModel, drawn by
 * TDriveCardDelegate, and two tiles that check or clear every row. The model's rows and their
 * checks hold the page's state, together with FUnlistedDrives. LoadOptions splits SelectedDrive on
 * ";" and checks the matching rows. SaveOptions joins the checked roots, and the saved roots that
 * no row showed, back into it.
 */
#include "ui/pages/DrivePage.h"

#include <QListView>
#include <QPushButton>
#include <algorithm>

#include "common/TextSplit.h"
#include "options/DuplicateRemoveOptions.h"
#include "ui/MetroControls.h"
#include "ui/models/DriveListModel.h"
#include "ui/pages/DriveCardDelegate.h"

namespace brindle {

// The separator goes only between roots: {} gives "", {"C:\\", "D:\\"} gives "C:\\;D:\\".
std::string JoinDriveRoots(const std::vector<std::string>& roots) {
  std::string joined;
  for (const auto& root : roots) {
    if (!joined.empty()) joined += ';';
    joined += root;
  }
  return joined;
}

TDrivePage::TDrivePage(QWidget* parent)
    : TWizardPage(QStringLiteral("tabSelectDrive"), QStringLiteral("Select Drives"),
                  QStringLiteral("Select drives to search (NTFS file format only)"), parent) {
  MakeLabel(this, QStringLiteral("lblAvailableDrives"), QStringLiteral("Available Drives:"), 40,
            122, 13);

  FModel = new TDriveListModel(this);
  FGrid = new QListView(this);
  FGrid->setObjectName(QStringLiteral("gridDrive"));
  FGrid->setGeometry(40, 144, 830, 345);
  FGrid->setModel(FModel);
  // Parented to the grid, so the delegate is deleted with it.
  FGrid->setItemDelegate(new TDriveCardDelegate(FGrid));
  // Cards flow left to right and wrap, like slides; the model makes no widget per row.
  FGrid->setViewMode(QListView::ListMode);
  FGrid->setFlow(QListView::LeftToRight);
  FGrid->setWrapping(true);
  FGrid->setResizeMode(QListView::Adjust);
  FGrid->setUniformItemSizes(true);
  FGrid->setSpacing(5);
  // No selection and no editors: a row's check changes only through the delegate's click and key
  // handling, or the tiles.
  FGrid->setSelectionMode(QAbstractItemView::NoSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tracking moves without a button held, so the delegate's hover color follows the pointer.
  FGrid->setMouseTracking(true);
  FGrid->setFrameShape(QFrame::NoFrame);
  FGrid->setStyleSheet(QStringLiteral("QListView#gridDrive { background: #3c3c3c; }"));

  auto* selectAll =
      MakeTile(this, QStringLiteral("btnAllDrv"), QStringLiteral("Select All"), 654, 510);
  auto* clearAll =
      MakeTile(this, QStringLiteral("btnClearDrv"), QStringLiteral("Clear All"), 765, 510);
  connect(selectAll, &QPushButton::clicked, this, [this] { CheckAllDrives(true); });
  connect(clearAll, &QPushButton::clicked, this, [this] { CheckAllDrives(false); });
}

void TDrivePage::FillDriveGrid(const std::vector<std::string>& roots) {
  std::vector<TDriveRow> rows;
  rows.reserve(roots.size());
  for (const auto& root : roots) {
    // Empty roots are skipped, as are roots holding ";", which would split into two on the next
    // save.
    if (root.empty() || root.find(';') != std::string::npos) continue;
    rows.push_back(MakeDriveRow(root));
  }
  FModel->SetRows(std::move(rows));
}

void TDrivePage::CheckAllDrives(bool checked) {
  FModel->SetAllChecked(checked);
}

bool TDrivePage::CheckDrive(const std::string& root) {
  return FModel->CheckRoot(root);
}

bool TDrivePage::IsAnyDriveChecked() const {
  for (const auto& row : FModel->Rows()) {
    if (row.Checked) return true;
  }
  return false;
}

std::vector<std::string> TDrivePage::GetSelectedDrives() const {
  std::vector<std::string> roots;
  for (const auto& row : FModel->Rows()) {
    if (row.Checked) roots.push_back(row.Root);
  }
  return roots;
}

std::vector<std::string> TDrivePage::ListedDrives() const {
  std::vector<std::string> roots;
  for (const auto& row : FModel->Rows()) roots.push_back(row.Root);
  return roots;
}

int TDrivePage::DriveCount() const {
  return FModel->rowCount();
}

void TDrivePage::LoadOptions(const TDuplicateRemoveOptions& options) {
  TStringArray roots;
  SplitText(options.SelectedDrive, MakeSeparatorSet(";"), true, roots);
  // Cleared on each load, so only the unlisted roots of the latest string are carried.
  FUnlistedDrives.clear();
  for (const auto& root : roots) {
    if (!CheckDrive(root)) FUnlistedDrives.push_back(root);
  }
}

void TDrivePage::SaveOptions(TDuplicateRemoveOptions& options) const {
  std::vector<std::string> roots = GetSelectedDrives();
  const std::vector<std::string> listed = ListedDrives();
  // Example: the saved "C:\\;E:\\" with E absent checks C and remembers E. If the user then
  // unchecks C, the save gives "E:\\". A root that is listed again is left to its row's check, and
  // one already present is not added twice.
  for (const auto& root : FUnlistedDrives) {
    if (std::find(listed.begin(), listed.end(), root) == listed.end() &&
        std::find(roots.begin(), roots.end(), root) == roots.end()) {
      roots.push_back(root);
    }
  }
  options.SelectedDrive = JoinDriveRoots(roots);
}

TPageCheck TDrivePage::CheckNext() const {
  // Tested before the checks, so with no rows the warning about missing drives is shown rather
  // than the request to select one.
  if (DriveCount() == 0) {
    return {QStringLiteral("No available drives found. Please make sure your disk drives are "
                           "NTFS format!"),
            TTaskDialogIcon::tiWarning};
  }
  if (!IsAnyDriveChecked()) {
    return {QStringLiteral("Please select a disk drive!"), TTaskDialogIcon::tiInformation};
  }
  return {};
}

}  // namespace brindle
