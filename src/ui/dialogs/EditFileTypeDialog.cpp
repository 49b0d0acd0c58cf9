#include "ui/dialogs/EditFileTypeDialog.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "common/TextSplit.h"
#include "ui/MetroControls.h"
#include "ui/ShellHelpers.h"
#include "ui/Theme.h"

namespace brindle {
namespace {

constexpr int kClientWidth = 563;
constexpr int kClientHeight = 416;
constexpr int kMargin = 20;
constexpr int kTreeIndent = 19;
constexpr int kMaskWidth = 20;

// The mask of a leaf node, kept beside its text so that reading the ticks back never has to
// take the text apart again.
constexpr int kMaskRole = Qt::UserRole + 1;

}  // namespace

TfrmEditfiletype::TfrmEditfiletype(QWidget* parent) : QDialog(parent) {
  auto* panel = PrepareWizardDialog(*this, QStringLiteral("frmEditfiletype"),
                                    QStringLiteral("Edit File Types"), kClientWidth, kClientHeight,
                                    QStringLiteral("pelEditfiletype"));

  MakeLabel(panel, QStringLiteral("lblTitle"), QStringLiteral("Edit File Types"), kMargin, 14, 22,
            true);
  MakeLabel(panel, QStringLiteral("lblDescription"),
            QStringLiteral("Select file extensions for duplicate files search:"), kMargin, 52, 13);

  // The tree sits on a white panel, dark text on white like a list in a light dialog; the
  // one-pixel frame keeps the tree's own focus border inside the panel.
  auto* treePanel = new QFrame(panel);
  treePanel->setObjectName(QStringLiteral("pelTree"));
  treePanel->setGeometry(kMargin, 78, kClientWidth - 2 * kMargin, 282);
  treePanel->setStyleSheet(QStringLiteral("QFrame#pelTree { background: white; }"));

  tvFiletypes = new QTreeWidget(treePanel);
  tvFiletypes->setObjectName(QStringLiteral("tvFiletypes"));
  tvFiletypes->setGeometry(1, 1, treePanel->width() - 2, treePanel->height() - 2);
  tvFiletypes->setHeaderHidden(true);
  tvFiletypes->setColumnCount(1);
  tvFiletypes->setIndentation(kTreeIndent);
  tvFiletypes->setUniformRowHeights(true);
  tvFiletypes->setFrameShape(QFrame::NoFrame);
  // The node texts pad each mask to a column of 20 characters; only a fixed-pitch font lines
  // the type names up.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  tvFiletypes->setFont(font);
  QPalette colours = tvFiletypes->palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Window, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  colours.setColor(QPalette::WindowText, Qt::black);
  colours.setColor(QPalette::Highlight, QColor(0xCC, 0xE8, 0xFF));
  colours.setColor(QPalette::HighlightedText, Qt::black);
  tvFiletypes->setPalette(colours);

  FFolderIcon =
      QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon));

  auto* ok = MakeTile(panel, QStringLiteral("btnOK"), QStringLiteral("OK"),
                      kClientWidth - kMargin - 2 * 100 - 10, 374, 100, 28);
  ok->setDefault(true);
  ok->setAutoDefault(true);
  auto* cancel = MakeTile(panel, QStringLiteral("btnCancel"), QStringLiteral("Cancel"),
                          kClientWidth - kMargin - 100, 374, 100, 28);
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmEditfiletype::FileTypeNodeText(const QString& mask, const QString& typeName) {
  if (typeName.isEmpty()) return mask;
  return mask.leftJustified(kMaskWidth, QLatin1Char(' ')) + QStringLiteral(" (") + typeName +
         QLatin1Char(')');
}

void TfrmEditfiletype::showEvent(QShowEvent* event) {
  // Built at every showing, so the ticks always come from the current mask list.
  BuildFileTypeTree();
  QDialog::showEvent(event);
}

void TfrmEditfiletype::BuildFileTypeTree() {
  tvFiletypes->clear();
  FTreeBuilt = false;
  if (FOptions == nullptr) return;
  const std::string selection = FOptions->AvailableTypes(FEditFileTypeMode);
  const TFileTypeNode& category = FileTypeCategory(FEditFileTypeMode);

  // Groups are built detached and added whole: Qt then works out each group's tick from its
  // masks once, instead of after every single mask.
  auto* root = new QTreeWidgetItem(QStringList(ToQString(category.Caption)));
  root->setIcon(0, FFolderIcon);
  root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                 Qt::ItemIsAutoTristate);
  for (const TFileTypeNode& group : category.Groups) AddGroup(root, group, selection);
  for (const std::string_view entry : category.Rows) {
    SetFileTypeNodeState(AddFileTypeNode(root, entry), entry, selection);
  }
  tvFiletypes->addTopLevelItem(root);
  if (tvFiletypes->topLevelItemCount() > 0) tvFiletypes->expandAll();
  FTreeBuilt = true;
}

void TfrmEditfiletype::AddGroup(QTreeWidgetItem* parent, const TFileTypeNode& node,
                                const std::string& selection) {
  auto* group = new QTreeWidgetItem(QStringList(ToQString(node.Caption)));
  group->setIcon(0, FFolderIcon);
  group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                  Qt::ItemIsAutoTristate);
  for (const TFileTypeNode& child : node.Groups) AddGroup(group, child, selection);
  for (const std::string_view entry : node.Rows) {
    SetFileTypeNodeState(AddFileTypeNode(group, entry), entry, selection);
  }
  parent->addChild(group);
}

QTreeWidgetItem* TfrmEditfiletype::AddFileTypeNode(QTreeWidgetItem* parent,
                                                   std::string_view entry) {
  const QString mask = QString::fromStdString(ExtractFileMask(entry));
  auto* node = new QTreeWidgetItem(parent);
  node->setText(0, FileTypeNodeText(mask, GetFileTypeName(mask)));
  node->setData(0, kMaskRole, mask);
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                 Qt::ItemNeverHasChildren);
  if (const QIcon icon = GetFileIcon(mask); !icon.isNull()) node->setIcon(0, icon);
  return node;
}

// Exact and case-sensitive, as the search compares masks: a list edited by hand to "*.DOC"
// does not tick "*.doc", and OK then drops it.
void TfrmEditfiletype::SetFileTypeNodeState(QTreeWidgetItem* node, std::string_view entry,
                                            const std::string& selection) {
  const std::string mask = ExtractFileMask(entry);
  TStringArray items;
  SplitText(selection, MakeSeparatorSet(";"), false, items);
  const bool ticked = std::find(items.begin(), items.end(), mask) != items.end();
  node->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

std::string TfrmEditfiletype::GetCheckedFileTypes() const {
  std::string masks;
  // Tree order is catalog order: root, then depth first as built. Only mask nodes carry a mask.
  for (QTreeWidgetItemIterator it(tvFiletypes); *it != nullptr; ++it) {
    const QTreeWidgetItem* node = *it;
    const QString mask = node->data(0, kMaskRole).toString();
    if (mask.isEmpty() || node->checkState(0) != Qt::Checked) continue;
    masks += ';';
    masks += mask.toStdString();
  }
  if (!masks.empty()) masks.erase(0, 1);
  return masks;
}

void TfrmEditfiletype::SaveFileTypes() {
  // A dialog closed before its tree was ever built has no ticks to give: writing them back
  // would empty the list.
  if (FOptions == nullptr || !FTreeBuilt) return;
  FOptions->AvailableTypes(FEditFileTypeMode) = GetCheckedFileTypes();
}

void TfrmEditfiletype::done(int result) {
  if (result == QDialog::Accepted) SaveFileTypes();
  QDialog::done(result);
}

}  // namespace brindle
