#pragma once
// TDrivePage (tabSelectDrive): the volumes as cards in gridDrive, each with a check box, and
// the Select All / Clear All tiles. The check states are the only record of the chosen
// volumes while the window runs; the page loads them from and saves them to SelectedDrive,
// and Next leaves it only when some volume is listed and checked. GUI thread only.

#include <string>
#include <vector>

#include "ui/pages/WizardPage.h"

class QListView;
class QPushButton;

namespace brindle {

class TDriveListModel;

// Roots joined by ";", the form of SelectedDrive.
[[nodiscard]] std::string JoinDriveRoots(const std::vector<std::string>& roots);

class TDrivePage : public TWizardPage {
  Q_OBJECT

 public:
  explicit TDrivePage(QWidget* parent = nullptr);

  // One unchecked row per root, in the given order; roots holding ";" (which a list of roots
  // joined by ";" could not carry) are left out.
  void FillDriveGrid(const std::vector<std::string>& roots);
  void CheckAllDrives(bool checked);
  // Checks the row of root; false when no row stands for it.
  bool CheckDrive(const std::string& root);
  [[nodiscard]] bool IsAnyDriveChecked() const;
  // The roots of the checked rows, in row order.
  [[nodiscard]] std::vector<std::string> GetSelectedDrives() const;
  // Every listed root, in row order.
  [[nodiscard]] std::vector<std::string> ListedDrives() const;
  [[nodiscard]] int DriveCount() const;

  [[nodiscard]] TDriveListModel* Model() const { return FModel; }

  // Checks the rows of the roots in SelectedDrive (rows are never cleared here). A saved root
  // that no row stands for now (an unplugged disk) is remembered, and SaveOptions keeps it in
  // the string, so that it is checked again when it comes back.
  void LoadOptions(const TDuplicateRemoveOptions& options) override;
  void SaveOptions(TDuplicateRemoveOptions& options) const override;
  // "No available drives found..." with no row, "Please select a disk drive!" with none checked.
  [[nodiscard]] TPageCheck CheckNext() const override;

 private:
  TDriveListModel* FModel = nullptr;
  QListView* FGrid = nullptr;
  std::vector<std::string> FUnlistedDrives;
};

}  // namespace brindle
