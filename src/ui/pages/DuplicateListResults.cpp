// The list page's saved results: export to JSON or CSV and opening a saved result. The file's
// format and every check of what is read are the engine's (search/ResultsFile.h); opened rows
// are proven again before any action (the operations do that for an opened list).

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "search/ResultsFile.h"
#include "ui/MetroControls.h"
#include "ui/models/DuplicateListModel.h"
#include "ui/pages/DuplicateListPage.h"

namespace brindle {
namespace {

// The two titles serve as both the dialogs' captions and the captions of their error boxes, so an
// open failure and an export failure each name the action that failed.
const QString kOpenTitle = QStringLiteral("Open Saved Results");
const QString kExportTitle = QStringLiteral("Export Results");
// The save dialog hands back the chosen filter's text, and ExportResults compares it with
// kCsvFilter, so these strings must match the dialog's filter list exactly.
const QString kJsonFilter = QStringLiteral("Results (*.json)");
const QString kCsvFilter = QStringLiteral("Spreadsheet (*.csv)");

}  // namespace

// The page's own message hook is used when one is set; otherwise a task dialog is shown on the
// window. Both show one OK button with an error icon.
void TDuplicateListPage::ShowError(const QString& title, const QString& text) {
  if (FShowMessage) {
    FShowMessage(title, text, {TCommonButton::cbOK}, TTaskDialogIcon::tiError);
  } else {
    RunTaskDialog(window(), title, text, {TCommonButton::cbOK}, TTaskDialogIcon::tiError);
  }
}

bool TDuplicateListPage::OpenResultsFile(const QString& path) {
  TOpenedResults results;
  std::string error;
  // The path goes to the engine in the file-system encoding from QFile::encodeName. On failure
  // nothing is filled, the model keeps its rows, and the box reads "\"name.json\" cannot be
  // opened: <engine error>.".
  if (!ReadResultsFile(QFile::encodeName(path).toStdString(), results, error)) {
    const QString text = QStringLiteral("\"%1\" cannot be opened: %2.")
                             .arg(QFileInfo(path).fileName(), QString::fromStdString(error));
    ShowError(kOpenTitle, text);
    return false;
  }
  // Opened checks come from the file and not from a rule, so the check source, the shared folder
  // places and the operations' reference folders of any earlier plan are cleared.
  FModel->FillOpened(results.Maps, results.Checks);
  ResetCheckSource();
  UpdateStatus();
  return true;
}

bool TDuplicateListPage::OpenResultsDialog() {
  const QString path = QFileDialog::getOpenFileName(window(), kOpenTitle, QString(), kJsonFilter,
                                                    nullptr, QFileDialog::DontUseNativeDialog);
  // A cancelled dialog gives an empty path and returns false without any error box.
  return !path.isEmpty() && OpenResultsFile(path);
}

// Each saved group is copied into the engine's group type with its files and their checks. Returns
// an empty string on success and the engine's error text otherwise.
QString TDuplicateListPage::WriteResults(const QString& path) const {
  std::vector<TResultsFileGroup> groups;
  for (const auto& saved : FModel->SavedGroups()) {
    TResultsFileGroup& group = groups.emplace_back();
    group.Extension = saved.Extension;
    group.Number = saved.Number;
    group.ContentProven = saved.ContentProven;
    for (const auto& file : saved.Files) group.Files.emplace_back(file.File, file.Checked);
  }
  const std::string target = QFile::encodeName(path).toStdString();
  std::string error;
  // The format follows the path's ending alone, ignoring case: "out.CSV" is written as CSV, and
  // any other ending is written as JSON.
  const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
  const bool written =
      csv ? WriteResultsCsv(target, groups, error) : WriteResultsFile(target, groups, error);
  return written ? QString() : QString::fromStdString(error);
}

void TDuplicateListPage::ExportResults() {
  QString filter = kJsonFilter;
  QString path = QFileDialog::getSaveFileName(window(), kExportTitle, QString(),
                                              kJsonFilter + QStringLiteral(";;") + kCsvFilter,
                                              &filter, QFileDialog::DontUseNativeDialog);
  if (path.isEmpty()) return;
  // The filter's ending is added only when the name has no suffix. A typed "x.csv" under the JSON
  // filter stays CSV, and "x.txt" is kept as it is and written as JSON.
  const QString ending = filter == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".json");
  if (QFileInfo(path).suffix().isEmpty()) path += ending;
  const QString error = WriteResults(path);
  if (!error.isEmpty()) {
    ShowError(
        kExportTitle,
        QStringLiteral("\"%1\" could not be written: %2.").arg(QFileInfo(path).fileName(), error));
  }
}

}  // namespace brindle
