// "Select by Rule..." on the duplicate list page: the dialog, its preview, applying a plan to
// every group, remembering the rules and reference folders in the wizard's settings file, and
// marking the rows of the reference folders chosen before a search.

#include <QFile>
#include <utility>
#include <vector>

#include "options/WizardSettings.h"
#include "platform/FolderPlace.h"
#include "search/KeepPlanner.h"
#include "search/KeepRules.h"
#include "ui/DuplicateOperations.h"
#include "ui/models/DuplicateListModel.h"
#include "ui/pages/DuplicateListPage.h"

namespace brindle {
namespace {

// Converts each text to file-system bytes with QFile::encodeName, keeping the order, because the
// rule parser, the planner and the settings file work on bytes.
std::vector<std::string> Bytes(const QStringList& texts) {
  std::vector<std::string> bytes;
  bytes.reserve(static_cast<std::size_t>(texts.size()));
  for (const QString& text : texts) bytes.push_back(QFile::encodeName(text).toStdString());
  return bytes;
}

// The reverse of Bytes: each byte string is decoded with QFile::decodeName.
QStringList Texts(const std::vector<std::string>& bytes) {
  QStringList texts;
  for (const std::string& b : bytes)
    texts.push_back(QFile::decodeName(QByteArray::fromStdString(b)));
  return texts;
}

}  // namespace

// Forgets where the current checks came from: the status text, the shared folder places and the
// operations' reference folders. After this, no folder is treated as a reference.
void TDuplicateListPage::ResetCheckSource() {
  FCheckSource.clear();
  FPlaces.reset();
  FOperations->SetReferenceFolders(nullptr);
}

// Loads the settings once to fill the remembered rules and folders. Any load warning is returned
// to the caller, not shown. The path is kept so that SaveRemembered writes to the same file.
std::string TDuplicateListPage::SetWizardSettingsPath(std::string path) {
  FSettingsPath = std::move(path);
  TWizardSettings settings;
  std::string warning = settings.Load(FSettingsPath);
  FRememberedRules = Texts(settings.Values(kKeepRuleKey));
  FRememberedFolders = Texts(settings.Values(kReferenceFolderKey));
  return warning;
}

// Parses the rules and builds the planner exactly as ApplyPlan does, but only asks the model for
// totals, so no check changes. A parse error or a planner failure returns {false, message}.
TRulePreview TDuplicateListPage::PreviewRules(const QStringList& rules,
                                              const QStringList& folders) {
  TKeepRuleChain chain;
  std::string error;
  if (!ParseKeepRuleChain(Bytes(rules), chain, error)) {
    return {false, QString::fromStdString(error)};
  }
  // The folder places are made on first use and shared by every later planner until
  // ResetCheckSource drops them.
  if (FPlaces == nullptr) FPlaces = std::make_shared<TFolderPlaces>();
  const std::unique_ptr<TKeepPlanner> planner =
      TKeepPlanner::Create(chain, Bytes(folders), FPlaces, error);
  if (planner == nullptr) return {false, QString::fromStdString(error)};
  const TKeepTotals totals = FModel->PlanTotals(*planner);
  return {true,
          RulePreviewLine(totals.ExtraCopies, totals.GroupsWithExtraCopies, totals.ExtraBytes)};
}

// Parsing and creating the planner come first, so a failure at either returns before the
// operations, the status text or the model change.
bool TDuplicateListPage::ApplyPlan(const QStringList& rules, const QStringList& folders,
                                   QString& error) {
  TKeepRuleChain chain;
  std::string problem;
  if (!ParseKeepRuleChain(Bytes(rules), chain, problem)) {
    error = QString::fromStdString(problem);
    return false;
  }
  if (FPlaces == nullptr) FPlaces = std::make_shared<TFolderPlaces>();
  const std::unique_ptr<TKeepPlanner> planner =
      TKeepPlanner::Create(chain, Bytes(folders), FPlaces, problem);
  if (planner == nullptr) {
    error = QString::fromStdString(problem);
    return false;
  }
  // With no folders the operations get null, so none of the files is held as a reference file.
  FOperations->SetReferenceFolders(folders.isEmpty() ? nullptr : planner->ReferenceFolders());
  // For example, rules "a", "b" with two folders give "Checked by rule: a, b + 2 reference". An
  // empty rule list reads "first".
  const QString chainText =
      rules.isEmpty() ? QStringLiteral("first") : rules.join(QStringLiteral(", "));
  FCheckSource = QStringLiteral("Checked by rule: %1").arg(chainText);
  if (!folders.isEmpty()) FCheckSource += QStringLiteral(" + %1 reference").arg(folders.size());
  FModel->ApplyKeepPlan(*planner);  // its TotalsChanged shows the new source
  return true;
}

bool TDuplicateListPage::ApplyRules(const QStringList& rules, const QStringList& folders,
                                    QString& error) {
  if (!ApplyPlan(rules, folders, error)) return false;
  // The comparison is made before the lists are overwritten, so ReferenceFoldersRemembered fires
  // only when the folders differ. Nothing is remembered when the plan fails.
  const bool foldersChanged = folders != FRememberedFolders;
  FRememberedRules = rules;
  FRememberedFolders = folders;
  SaveRemembered(QStringLiteral("The rules were applied but could not be remembered: %1"));
  if (foldersChanged) Q_EMIT ReferenceFoldersRemembered(FRememberedFolders);
  return true;
}

// Only remembers and saves the folders; no plan is applied to the list.
void TDuplicateListPage::RememberReferenceFolders(const QStringList& folders) {
  FRememberedFolders = folders;
  SaveRemembered(QStringLiteral("The reference folders could not be remembered: %1"));
}

void TDuplicateListPage::SaveRemembered(const QString& failure) {
  // With no settings path, nothing is saved and nothing is shown.
  if (FSettingsPath.empty()) return;
  TWizardSettings settings;
  (void)settings.Load(FSettingsPath);  // keeps the other settings of the file
  settings.SetValues(kKeepRuleKey, Bytes(FRememberedRules));
  settings.SetValues(kReferenceFolderKey, Bytes(FRememberedFolders));
  // Save returns an empty string on success. Otherwise its message fills the %1 of the caller's
  // failure text.
  const std::string saveError = settings.Save(FSettingsPath);
  if (!saveError.empty()) {
    ShowError(QStringLiteral("Select by Rule"), failure.arg(QString::fromStdString(saveError)));
  }
}

// The search's own checks stay in every group without a reference file (an empty chain keeps
// the first file); the groups with some keep those and check the rest.
void TDuplicateListPage::MarkReferenceRows(const QStringList& folders) {
  // With no folders there is nothing to mark, and the search's own checks are left as they are.
  if (folders.isEmpty()) return;
  QString error;
  if (!ApplyPlan({}, folders, error)) {
    ShowError(QStringLiteral("Reference folders"), error);
    UpdateStatus();
  }
}

// The dialog's preview calls PreviewRules for each rule set it asks about. Because open() returns
// at once, the chosen rules arrive through accepted, and the dialog deletes itself on close.
void TDuplicateListPage::SelectByRule() {
  auto* dialog = new TfrmSelectByRule(
      [this](const QStringList& rules, const QStringList& folders) {
        return PreviewRules(rules, folders);
      },
      this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->SetRules(FRememberedRules);
  dialog->SetReferenceFolders(FRememberedFolders);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    QString error;
    if (!ApplyRules(dialog->Rules(), dialog->ReferenceFolders(), error)) {
      ShowError(QStringLiteral("Select by Rule"), error);
    }
  });
  dialog->open();
}

}  // namespace brindle
