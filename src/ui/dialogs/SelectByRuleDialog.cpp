/*
 * Edits an ordered list of keep-rules and a list of reference folders, and runs the preview
 * function after each change. UpdatePreview passes both lists, in display order, to FPreview,
 * shows the text it returns and enables Apply only when its Good is set. Every path that changes a
 * list (SetRules, SetReferenceFolders, Add, Remove, Up, Down, folder add and remove) ends in
 * UpdatePreview, as does the constructor. Rules are kept as text: a choice ending in ':' carries
 * the argument field's text after it. The caller reads Rules and ReferenceFolders back after
 * Apply.
 */
#include "ui/dialogs/SelectByRuleDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "common/FileSizeText.h"
#include "ui/Theme.h"

namespace brindle {
namespace {

// The rules offered, as their text forms; the last two take the argument field's text.
const char* const kRuleChoices[] = {"newest",       "oldest",     "shortest-path",
                                    "longest-path", "shallowest", "deepest",
                                    "first",        "name:",      "in:"};

// Item texts top to bottom, the order the rules apply in.
QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text());
  return texts;
}

// Auto-default is off so that pressing Enter does not fire whichever small button has focus.
QPushButton* SmallButton(const QString& caption, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// Builds the preview sentence from counts; for 12 files in 5 groups it reads "12 files in 5 groups
// will be checked, ... can be freed", with the bytes written by FormatFileSize.
QString RulePreviewLine(std::int64_t files, std::int64_t groups, std::int64_t bytes) {
  return QStringLiteral("%1 files in %2 groups will be checked, %3 can be freed")
      .arg(files)
      .arg(groups)
      .arg(QString::fromStdString(FormatFileSize(bytes)));
}

TfrmSelectByRule::TfrmSelectByRule(TPreviewFunction preview, QWidget* parent)
    : QDialog(parent), FPreview(std::move(preview)) {
  setObjectName(QStringLiteral("frmSelectByRule"));
  setWindowTitle(QStringLiteral("Select by Rule"));
  setPalette(WizardPalette());
  auto* layout = new QVBoxLayout(this);

  layout->addWidget(new QLabel(
      QStringLiteral("Keep one file of each group: each rule narrows the files left, in order; "
                     "ties go to the first path."),
      this));
  lstRules = new QListWidget(this);
  lstRules->setObjectName(QStringLiteral("lstRules"));
  layout->addWidget(lstRules);
  auto* ruleRow = new QHBoxLayout;
  cmbRule = new QComboBox(this);
  cmbRule->setObjectName(QStringLiteral("cmbRule"));
  // The drop-down offers the choices in kRuleChoices order.
  for (const char* choice : kRuleChoices) cmbRule->addItem(QString::fromLatin1(choice));
  edtRuleArgument = new QLineEdit(this);
  edtRuleArgument->setObjectName(QStringLiteral("edtRuleArgument"));
  edtRuleArgument->setPlaceholderText(QStringLiteral("pattern (name:) or folder (in:)"));
  auto* add = SmallButton(QStringLiteral("Add"), QStringLiteral("btnAddRule"), this);
  auto* remove = SmallButton(QStringLiteral("Remove"), QStringLiteral("btnRemoveRule"), this);
  auto* up = SmallButton(QStringLiteral("Up"), QStringLiteral("btnRuleUp"), this);
  auto* down = SmallButton(QStringLiteral("Down"), QStringLiteral("btnRuleDown"), this);
  ruleRow->addWidget(cmbRule);
  ruleRow->addWidget(edtRuleArgument, 1);
  for (QPushButton* button : {add, remove, up, down}) ruleRow->addWidget(button);
  layout->addLayout(ruleRow);

  layout->addWidget(new QLabel(
      QStringLiteral("Reference folders: their files are always kept and never checked."), this));
  lstReferenceFolders = new QListWidget(this);
  lstReferenceFolders->setObjectName(QStringLiteral("lstReferenceFolders"));
  layout->addWidget(lstReferenceFolders);
  auto* folderRow = new QHBoxLayout;
  auto* addFolder =
      SmallButton(QStringLiteral("Add Folder..."), QStringLiteral("btnAddReferenceFolder"), this);
  auto* removeFolder =
      SmallButton(QStringLiteral("Remove"), QStringLiteral("btnRemoveReferenceFolder"), this);
  folderRow->addWidget(addFolder);
  folderRow->addWidget(removeFolder);
  folderRow->addStretch(1);
  layout->addLayout(folderRow);

  lblPreview = new QLabel(this);
  lblPreview->setObjectName(QStringLiteral("lblRulePreview"));
  lblPreview->setWordWrap(true);
  layout->addWidget(lblPreview);
  auto* buttons = new QDialogButtonBox(this);
  btnApply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
  btnApply->setObjectName(QStringLiteral("btnApplyRule"));
  buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancelRule"));
  layout->addWidget(buttons);
  resize(560, 460);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(add, &QPushButton::clicked, this, &TfrmSelectByRule::AddRule);
  // Deleting a null current item does nothing; the preview is run again either way.
  connect(remove, &QPushButton::clicked, this, [this] {
    delete lstRules->currentItem();
    UpdatePreview();
  });
  connect(up, &QPushButton::clicked, this, [this] { MoveSelectedRule(-1); });
  connect(down, &QPushButton::clicked, this, [this] { MoveSelectedRule(1); });
  connect(addFolder, &QPushButton::clicked, this, &TfrmSelectByRule::AddReferenceFolder);
  connect(removeFolder, &QPushButton::clicked, this, [this] {
    delete lstReferenceFolders->currentItem();
    UpdatePreview();
  });
  // The default folder picker, used by AddReferenceFolder until SetFolderPicker replaces it.
  FFolderPicker = [this] {
    return QFileDialog::getExistingDirectory(
        this, QStringLiteral("Choose a reference folder"), QDir::homePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  };
  // Fills the label and sets Apply for the empty lists before any caller sets them.
  UpdatePreview();
}

void TfrmSelectByRule::SetRules(const QStringList& rules) {
  lstRules->clear();
  lstRules->addItems(rules);
  // The preview follows the new list at once, so Apply matches it before the dialog is shown.
  UpdatePreview();
}

void TfrmSelectByRule::SetReferenceFolders(const QStringList& folders) {
  lstReferenceFolders->clear();
  lstReferenceFolders->addItems(folders);
  UpdatePreview();
}

QStringList TfrmSelectByRule::Rules() const {
  return Texts(lstRules);
}

QStringList TfrmSelectByRule::ReferenceFolders() const {
  return Texts(lstReferenceFolders);
}

QString TfrmSelectByRule::PreviewText() const {
  return lblPreview->text();
}

// A choice ending in ':' takes the argument: "name:" with "*.tmp" gives "name:*.tmp", and an empty
// field gives a bare "name:". Other choices ignore the field.
QString TfrmSelectByRule::RuleFromControls() const {
  QString rule = cmbRule->currentText();
  if (rule.endsWith(QLatin1Char(':'))) rule += edtRuleArgument->text();
  return rule;
}

void TfrmSelectByRule::AddRule() {
  // Inserts after the current row, or at the end when none is current: with rows 0 to 2 and row 0
  // current, the new rule goes to row 1. Selecting it lets repeated Adds stay in the order they
  // were made.
  const int at = lstRules->currentRow() < 0 ? lstRules->count() : lstRules->currentRow() + 1;
  lstRules->insertItem(at, RuleFromControls());
  lstRules->setCurrentRow(at);
  UpdatePreview();
}

void TfrmSelectByRule::AddReferenceFolder() {
  const QString folder = FFolderPicker ? FFolderPicker() : QString();
  if (folder.isEmpty()) return;
  // A folder already listed is not added again, yet the preview still runs.
  if (lstReferenceFolders->findItems(folder, Qt::MatchExactly).isEmpty()) {
    lstReferenceFolders->addItem(folder);
  }
  UpdatePreview();
}

// step is -1 for Up and 1 for Down. With 3 rules and row 2 current, Down gives to = 3, out of
// range, so nothing moves; likewise Up on row 0. takeItem and insertItem move the same item object
// and keep its text.
void TfrmSelectByRule::MoveSelectedRule(int step) {
  const int from = lstRules->currentRow();
  const int to = from + step;
  if (from < 0 || to < 0 || to >= lstRules->count()) return;
  lstRules->insertItem(to, lstRules->takeItem(from));
  lstRules->setCurrentRow(to);
  UpdatePreview();
}

void TfrmSelectByRule::UpdatePreview() {
  // The preview function gets both lists exactly as shown, rules in their order of use.
  const TRulePreview preview = FPreview ? FPreview(Rules(), ReferenceFolders()) : TRulePreview{};
  lblPreview->setText(preview.Text);
  btnApply->setEnabled(preview.Good);
}

}  // namespace brindle
