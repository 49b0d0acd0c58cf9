/*
 * A Qt Test suite for the dialog that edits which file masks of one category are ticked. Each test
 * builds its own options with every category at its catalog default, then calls SetOptions,
 * SetEditFileTypeMode and BuildFileTypeTree in that order. It changes ticks in the tree and checks
 * what accept() writes back into the options. The anonymous-namespace helpers find nodes by
 * caption, count leaves, and remove a mask from a semicolon list. The last tests run the dialog
 * modally through exec(), EditFileTypes and the wizard's tile links.
 */
#include "ui/dialogs/EditFileTypeDialog.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "WizardTestSupport.h"
#include "common/TextSplit.h"
#include "options/DuplicateRemoveOptions.h"
#include "options/FileTypeCatalog.h"
#include "ui/FilterEditing.h"
#include "ui/ShellHelpers.h"
#include "ui/Theme.h"

using namespace brindle;
using test::WhenModalOpens;

namespace {

// Data role in which the helpers expect a leaf node to carry its mask; group nodes leave it empty,
// and that is how NodesNamed and LeafCount tell leaves from groups.
constexpr int kMaskRole = Qt::UserRole + 1;

// Enables every category and sets its list to the catalog default, so a freshly built tree starts
// with every mask ticked.
TDuplicateRemoveOptions Defaults() {
  TDuplicateRemoveOptions options;
  for (const auto mode : kAllFileTypeCategories) {
    options.EnableType(mode) = true;
    options.AvailableTypes(mode) = DefaultCategoryTypes(mode);
  }
  return options;
}

// Every node whose caption (the text of a group, the mask of a leaf) is name.
QList<QTreeWidgetItem*> NodesNamed(const QTreeWidget& tree, const QString& name) {
  QList<QTreeWidgetItem*> found;
  // The iterator needs a non-const tree, hence the const_cast; it walks in pre-order, so the
  // result follows tree order from top to bottom.
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it != nullptr; ++it) {
    const QString mask = (*it)->data(0, kMaskRole).toString();
    if ((mask.isEmpty() ? (*it)->text(0) : mask) == name) found.append(*it);
  }
  return found;
}

// Returns the first match in tree order, or null if there is none; most callers dereference the
// result at once.
QTreeWidgetItem* NodeNamed(const QTreeWidget& tree, const QString& name) {
  const auto nodes = NodesNamed(tree, name);
  return nodes.isEmpty() ? nullptr : nodes.first();
}

// Splits on ';' and drops every item exactly equal to mask, then joins the rest with ';'. For
// example, "*.bat;*.chm;*.cmd" without "*.bat" gives "*.chm;*.cmd", and "*.docx" survives removing
// "*.doc".
std::string Without(const std::string& list, const std::string& mask) {
  TStringArray items;
  SplitText(list, MakeSeparatorSet(";"), false, items);
  std::string result;
  for (const auto& item : items) {
    if (item == mask) continue;
    if (!result.empty()) result += ';';
    result += item;
  }
  return result;
}

// Counts only nodes with a mask, so groups at any depth are left out.
int LeafCount(const QTreeWidget& tree) {
  int count = 0;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it != nullptr; ++it) {
    if (!(*it)->data(0, kMaskRole).toString().isEmpty()) ++count;
  }
  return count;
}

}  // namespace

// QTest runs the private slots in declaration order, and initTestCase runs once before all of
// them.
class TEditFileTypeDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { ApplyWizardLook(*qApp); }
  void FormMatchesTheDesign();
  void EveryCategoryTreeFollowsTheCatalog();
  void UntickedMaskStaysUntickedAfterOk();
  void UntickingAGroupDropsItsMasks();
  void UntickingEverythingGivesTheEmptyString();
  void MaskInTwoListsIsWrittenOncePerTickedNode();
  void ClickOnAPartlyTickedGroupTicksItWhole();
  void UnknownMasksAreDroppedAndEmptyStringTicksNothing();
  void NodeTexts();
  void CancelEscapeAndUnbuiltTreeChangeNothing();
  void EditFileTypesRunsAFreshDialogEachTime();
  void EditLinksOfTheTilesOpenTheEditor();
};

void TEditFileTypeDialogTest::FormMatchesTheDesign() {
  TfrmEditfiletype dialog;
  QCOMPARE(dialog.objectName(), QStringLiteral("frmEditfiletype"));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit File Types"));
  QCOMPARE(dialog.size(), QSize(563, 416));
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("btnOK"));
  auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"));
  QVERIFY(ok != nullptr && cancel != nullptr);
  QCOMPARE(ok->text(), QStringLiteral("OK"));
  QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
  QVERIFY(ok->isDefault());
  QCOMPARE(dialog.Tree()->objectName(), QStringLiteral("tvFiletypes"));
  QCOMPARE(dialog.Tree()->indentation(), 19);

  // Everything lies inside the dialog and nothing overlaps the buttons.
  TDuplicateRemoveOptions options = Defaults();
  // Options are set before show() so the dialog has a list to build its tree from.
  dialog.SetOptions(&options);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  for (const QWidget* child : dialog.findChildren<QWidget*>()) {
    // Only visible widgets that share the OK button's parent are checked; widgets nested deeper
    // are not.
    if (!child->isVisible() || child->parentWidget() != ok->parentWidget()) continue;
    QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->objectName()));
    // The panel named here is exempt from the overlap check, as are the two buttons themselves.
    if (child != ok && child != cancel && child->objectName() != QLatin1String("pelEditfiletype")) {
      QVERIFY2(!child->geometry().intersects(ok->geometry()), qPrintable(child->objectName()));
    }
  }
  // Screenshots are taken only when the variable is set and non-empty. The documents tree is
  // rebuilt with "*.doc" removed, so it shows partly ticked groups. The music tree is scrolled to
  // "*.mp3".
  if (const QByteArray folder = qgetenv("BRINDLE_SCREENSHOT_DIR"); !folder.isEmpty()) {
    dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmDocuments);
    options.AvailableDocumentsTypes = Without(options.AvailableDocumentsTypes, "*.doc");
    dialog.BuildFileTypeTree();
    dialog.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("EditFileTypeDialog.png"));
    dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmMusic);
    dialog.BuildFileTypeTree();
    dialog.Tree()->scrollToItem(NodeNamed(*dialog.Tree(), QStringLiteral("*.mp3")));
    dialog.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("EditFileTypeMusic.png"));
  }
}

// For each category: one expanded, ticked root named after the category, one leaf per catalog row,
// and a read-back that equals the default string exactly, order and separators included.
void TEditFileTypeDialogTest::EveryCategoryTreeFollowsTheCatalog() {
  TDuplicateRemoveOptions options = Defaults();
  for (const auto mode : kAllFileTypeCategories) {
    TfrmEditfiletype dialog;
    dialog.SetOptions(&options);
    dialog.SetEditFileTypeMode(mode);
    dialog.BuildFileTypeTree();
    const QTreeWidget& tree = *dialog.Tree();
    const QString name = QString::fromUtf8(FileTypeCategoryName(mode).data());
    QCOMPARE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    QCOMPARE(root->text(0), name);
    QCOMPARE(root->checkState(0), Qt::Checked);
    QVERIFY2(tree.isExpanded(tree.model()->index(0, 0)), qPrintable(name));
    QCOMPARE(LeafCount(tree), static_cast<int>(CategoryRows(mode).size()));
    // The defaults tick every mask, and OK gives them back as they were.
    QCOMPARE(dialog.GetCheckedFileTypes(), DefaultCategoryTypes(mode));
  }

  // The nesting: Documents holds ten groups, the first with eleven sub-groups; Videos holds
  // two groups and then its own 70 masks.
  TfrmEditfiletype documents;
  // These fixed counts mirror the catalog, so changing its rows means changing these numbers.
  documents.SetOptions(&options);
  documents.SetEditFileTypeMode(TEditFiletypeMode::sfmDocuments);
  documents.BuildFileTypeTree();
  QTreeWidgetItem* root = documents.Tree()->topLevelItem(0);
  QCOMPARE(root->childCount(), 10);
  QCOMPARE(root->child(0)->text(0), QStringLiteral("Microsoft Office"));
  QCOMPARE(root->child(0)->childCount(), 11);
  QCOMPARE(root->child(0)->child(1)->text(0), QStringLiteral("Microsoft Word"));
  QCOMPARE(root->child(0)->child(1)->childCount(), 11);
  QCOMPARE(root->child(9)->text(0), QStringLiteral("Other"));
  QCOMPARE(root->child(9)->childCount(), 38);
  QVERIFY(!root->icon(0).isNull());  // the folder icon
  QVERIFY(!root->child(0)->child(1)->icon(0).isNull());

  TfrmEditfiletype videos;
  videos.SetOptions(&options);
  videos.SetEditFileTypeMode(TEditFiletypeMode::sfmVideo);
  videos.BuildFileTypeTree();
  root = videos.Tree()->topLevelItem(0);
  // 72 children are the two groups plus 70 masks, so the first mask, "*.3gp", sits at index 2.
  QCOMPARE(root->childCount(), 72);
  QCOMPARE(root->child(0)->text(0), QStringLiteral("DVD Video"));
  QCOMPARE(root->child(0)->childCount(), 3);
  QCOMPARE(root->child(1)->text(0), QStringLiteral("Blu-RAY"));
  QCOMPARE(root->child(1)->childCount(), 5);
  QCOMPARE(root->child(2)->data(0, kMaskRole).toString(), QStringLiteral("*.3gp"));
}

// Unticking one leaf makes both its group and the root partly ticked, and OK writes the list back
// without that mask.
void TEditFileTypeDialogTest::UntickedMaskStaysUntickedAfterOk() {
  TDuplicateRemoveOptions options = Defaults();
  const std::string before = options.AvailableDocumentsTypes;
  {
    TfrmEditfiletype dialog;
    dialog.SetOptions(&options);
    dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmDocuments);
    dialog.BuildFileTypeTree();
    NodeNamed(*dialog.Tree(), QStringLiteral("*.doc"))->setCheckState(0, Qt::Unchecked);
    QCOMPARE(NodeNamed(*dialog.Tree(), QStringLiteral("Microsoft Word"))->checkState(0),
             Qt::PartiallyChecked);
    QCOMPARE(dialog.Tree()->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
    dialog.accept();
  }
  QCOMPARE(options.AvailableDocumentsTypes, Without(before, "*.doc"));
  // "*.docx" must survive, which shows the removal matched the whole mask and not a prefix.
  QVERIFY(options.AvailableDocumentsTypes.find("*.docx") != std::string::npos);

  // A new dialog built from the written options shows the same ticks, so the state survives a
  // round trip.
  TfrmEditfiletype again;
  again.SetOptions(&options);
  again.SetEditFileTypeMode(TEditFiletypeMode::sfmDocuments);
  again.BuildFileTypeTree();
  QCOMPARE(NodeNamed(*again.Tree(), QStringLiteral("*.doc"))->checkState(0), Qt::Unchecked);
  QCOMPARE(NodeNamed(*again.Tree(), QStringLiteral("*.docx"))->checkState(0), Qt::Checked);
}

// Unticking a group unticks all its children, and OK removes exactly its three masks from the
// default list.
void TEditFileTypeDialogTest::UntickingAGroupDropsItsMasks() {
  TDuplicateRemoveOptions options = Defaults();
  TfrmEditfiletype dialog;
  dialog.SetOptions(&options);
  dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmVideo);
  dialog.BuildFileTypeTree();
  QTreeWidgetItem* dvd = NodeNamed(*dialog.Tree(), QStringLiteral("DVD Video"));
  dvd->setCheckState(0, Qt::Unchecked);
  for (int i = 0; i < dvd->childCount(); ++i) QCOMPARE(dvd->child(i)->checkState(0), Qt::Unchecked);
  dialog.accept();
  std::string expected = DefaultCategoryTypes(TEditFiletypeMode::sfmVideo);
  for (const char* mask : {"*.bup", "*.ifo", "*.vob"}) expected = Without(expected, mask);
  QCOMPARE(options.AvailableVideosTypes, expected);
  // Ticking the group again ticks every mask of it.
  dvd->setCheckState(0, Qt::Checked);
  QCOMPARE(dialog.GetCheckedFileTypes(), DefaultCategoryTypes(TEditFiletypeMode::sfmVideo));
}

// Unticking the root clears every leaf and writes an empty string. Rebuilding from that empty
// string ticks nothing, so empty does not mean "all".
void TEditFileTypeDialogTest::UntickingEverythingGivesTheEmptyString() {
  TDuplicateRemoveOptions options = Defaults();
  TfrmEditfiletype dialog;
  dialog.SetOptions(&options);
  dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmDocuments);
  dialog.BuildFileTypeTree();
  dialog.Tree()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  dialog.accept();
  QCOMPARE(options.AvailableDocumentsTypes, std::string());
  dialog.BuildFileTypeTree();
  QCOMPARE(dialog.Tree()->topLevelItem(0)->checkState(0), Qt::Unchecked);
  QCOMPARE(NodeNamed(*dialog.Tree(), QStringLiteral("Microsoft Office"))->checkState(0),
           Qt::Unchecked);
}

// "*.dot" is a leaf under both "Microsoft Word" and "Other". The read-back writes one entry per
// ticked node, so the count goes from 2 to 1 when the first node is unticked.
void TEditFileTypeDialogTest::MaskInTwoListsIsWrittenOncePerTickedNode() {
  TDuplicateRemoveOptions options = Defaults();
  const std::string everything = options.AvailableDocumentsTypes;
  TfrmEditfiletype dialog;
  dialog.SetOptions(&options);
  dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmDocuments);
  dialog.BuildFileTypeTree();
  const auto dots = NodesNamed(*dialog.Tree(), QStringLiteral("*.dot"));
  QCOMPARE(dots.size(), 2);
  QCOMPARE(dots[0]->parent()->text(0), QStringLiteral("Microsoft Word"));
  QCOMPARE(dots[1]->parent()->text(0), QStringLiteral("Other"));

  const auto count = [](const std::string& list) {
    TStringArray items;
    SplitText(list, MakeSeparatorSet(";"), false, items);
    return std::count(items.begin(), items.end(), std::string("*.dot"));
  };
  QCOMPARE(count(dialog.GetCheckedFileTypes()), 2);
  dots[0]->setCheckState(0, Qt::Unchecked);
  QCOMPARE(count(dialog.GetCheckedFileTypes()), 1);
  dialog.accept();
  QCOMPARE(count(options.AvailableDocumentsTypes), 1);

  // One "*.dot" in the list ticks both nodes: each node asks the same question.
  dialog.BuildFileTypeTree();
  for (QTreeWidgetItem* dot : NodesNamed(*dialog.Tree(), QStringLiteral("*.dot")))
    QCOMPARE(dot->checkState(0), Qt::Checked);
  QCOMPARE(dialog.GetCheckedFileTypes(), everything);
}

// With only two masks stored, the root starts partly ticked. No BuildFileTypeTree call is made
// here: the test relies on show() building the tree.
void TEditFileTypeDialogTest::ClickOnAPartlyTickedGroupTicksItWhole() {
  TDuplicateRemoveOptions options = Defaults();
  options.AvailableExecutableTypes = "*.bat;*.chm";
  TfrmEditfiletype dialog;
  dialog.SetOptions(&options);
  dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmExecutable);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QTreeWidget* tree = dialog.Tree();
  QTreeWidgetItem* root = tree->topLevelItem(0);
  QCOMPARE(root->checkState(0), Qt::PartiallyChecked);

  // Click the root's check box the way a user does.
  QStyleOptionViewItem option;
  // The style gives the check indicator's rectangle inside the root's row, so the click lands
  // where a user would click.
  option.initFrom(tree->viewport());
  option.rect = tree->visualItemRect(root);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  option.state |= QStyle::State_Enabled;
  const QRect box =
      tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
  // From partly ticked, the first click ticks everything and the second unticks everything.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
  QCOMPARE(root->checkState(0), Qt::Checked);
  QCOMPARE(dialog.GetCheckedFileTypes(), DefaultCategoryTypes(TEditFiletypeMode::sfmExecutable));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
  QCOMPARE(root->checkState(0), Qt::Unchecked);
  QCOMPARE(dialog.GetCheckedFileTypes(), std::string());
}

void TEditFileTypeDialogTest::UnknownMasksAreDroppedAndEmptyStringTicksNothing() {
  struct TCase {
    const char* Stored;
    const char* AfterOk;
  };
  // Each case maps a stored list to what OK writes back. The written list comes only from ticked
  // catalog nodes, so unknown masks, other letter case, empty items and a trailing space all drop
  // out. Order follows the catalog: "*.sys;*.bat" becomes "*.bat;*.sys".
  const TCase cases[] = {
      {"*.xyz;*.bat;*.BAT;;*.exe", "*.bat;*.exe"},  // unknown, other case and empty items
      {"*.sys;*.bat", "*.bat;*.sys"},               // back in catalog order
      {"", ""},
      {";", ""},
      {"bat;.exe;*.exe ", ""},  // no match without the exact mask
  };
  for (const TCase& c : cases) {
    TDuplicateRemoveOptions options = Defaults();
    options.AvailableExecutableTypes = c.Stored;
    TfrmEditfiletype dialog;
    dialog.SetOptions(&options);
    dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmExecutable);
    dialog.BuildFileTypeTree();
    dialog.accept();
    QCOMPARE(options.AvailableExecutableTypes, std::string(c.AfterOk));
  }
}

void TEditFileTypeDialogTest::NodeTexts() {
  // An empty type name gives the bare mask. Otherwise the mask is padded to 20 columns: "*.mp3" is
  // 5 characters plus 15 spaces, then " (MP3 audio)".
  QCOMPARE(TfrmEditfiletype::FileTypeNodeText(QStringLiteral("*.pas"), QString()),
           QStringLiteral("*.pas"));
  QCOMPARE(
      TfrmEditfiletype::FileTypeNodeText(QStringLiteral("*.mp3"), QStringLiteral("MP3 audio")),
      QStringLiteral("*.mp3") + QString(15, QLatin1Char(' ')) + QStringLiteral(" (MP3 audio)"));
  // A mask longer than the column is not cut.
  const QString longMask = QStringLiteral("*.abcdefghijklmnopqrstu");
  // This mask is 23 characters long, so it gets no padding, only " (T)".
  QCOMPARE(TfrmEditfiletype::FileTypeNodeText(longMask, QStringLiteral("T")),
           longMask + QStringLiteral(" (T)"));

  // In the tree each mask gets the type name the MIME database has for it, if any.
  TDuplicateRemoveOptions options = Defaults();
  TfrmEditfiletype dialog;
  dialog.SetOptions(&options);
  dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmMusic);
  dialog.BuildFileTypeTree();
  // The expected text is built from GetFileTypeName at run time, so the test does not depend on
  // which names the machine's MIME database holds.
  for (const char* mask : {"*.mp3", "*.669", "*.b4s"}) {
    const QString name = QString::fromLatin1(mask);
    QCOMPARE(NodeNamed(*dialog.Tree(), name)->text(0),
             TfrmEditfiletype::FileTypeNodeText(name, GetFileTypeName(name)));
  }
}

void TEditFileTypeDialogTest::CancelEscapeAndUnbuiltTreeChangeNothing() {
  TDuplicateRemoveOptions options = Defaults();
  const std::string before = options.AvailableImagesTypes;
  {
    TfrmEditfiletype dialog;
    dialog.SetOptions(&options);
    dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmImages);
    // The callback receives the dialog opened by exec(); it unticks the root and then cancels, and
    // the options must not change.
    WhenModalOpens([](QWidget* modal) {
      auto* shown = qobject_cast<TfrmEditfiletype*>(modal);
      shown->Tree()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
      QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("btnCancel")),
                        Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
  }
  QCOMPARE(options.AvailableImagesTypes, before);
  {
    TfrmEditfiletype dialog;
    dialog.SetOptions(&options);
    dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmImages);
    // The same edit is rejected with Escape instead of the Cancel button.
    WhenModalOpens([](QWidget* modal) {
      qobject_cast<TfrmEditfiletype*>(modal)->Tree()->topLevelItem(0)->setCheckState(0,
                                                                                     Qt::Unchecked);
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
  }
  QCOMPARE(options.AvailableImagesTypes, before);
  {
    // OK on a dialog whose tree was never built has no ticks to write.
    TfrmEditfiletype dialog;
    dialog.SetOptions(&options);
    dialog.SetEditFileTypeMode(TEditFiletypeMode::sfmImages);
    dialog.accept();
  }
  QCOMPARE(options.AvailableImagesTypes, before);
}

void TEditFileTypeDialogTest::EditFileTypesRunsAFreshDialogEachTime() {
  TDuplicateRemoveOptions options = Defaults();
  QWidget window;
  // Both runs untick "*.bat". Only the OK run must change the options; for Cancel, the check
  // compares with the original list and ignores expected.
  for (const auto& [answer, expected] :
       {std::pair{QStringLiteral("btnOK"), std::string("*.chm;*.cmd")},
        std::pair{QStringLiteral("btnCancel"), std::string("*.chm;*.cmd")}}) {
    options.AvailableExecutableTypes = "*.bat;*.chm;*.cmd";
    // The init-capture copies the structured binding into the lambda.
    WhenModalOpens([answer = answer](QWidget* modal) {
      auto* shown = qobject_cast<TfrmEditfiletype*>(modal);
      QVERIFY(shown != nullptr);
      NodeNamed(*shown->Tree(), QStringLiteral("*.bat"))->setCheckState(0, Qt::Unchecked);
      QTest::mouseClick(shown->findChild<QPushButton*>(answer), Qt::LeftButton);
    });
    // EditFileTypes returns true only when the dialog was accepted.
    const bool accepted = EditFileTypes(&window, options, TEditFiletypeMode::sfmExecutable);
    QCOMPARE(accepted, answer == QLatin1String("btnOK"));
    QCOMPARE(options.AvailableExecutableTypes,
             accepted ? expected : std::string("*.bat;*.chm;*.cmd"));
    // Pending events are handled first, so any deferred deletion has run before the check that no
    // dialog is left under the window.
    QCoreApplication::processEvents();
    QVERIFY(window.findChildren<TfrmEditfiletype*>().isEmpty());
  }
}

// Each category tile's link must open the editor in its own mode. Unticking that category's first
// catalog mask and pressing OK must remove just that mask from the window's options.
void TEditFileTypeDialogTest::EditLinksOfTheTilesOpenTheEditor() {
  test::TWizardFixture fixture;
  auto window = fixture.MakeWindow();
  const std::pair<const char*, TEditFiletypeMode> links[] = {
      {"btnExecutable", TEditFiletypeMode::sfmExecutable},
      {"btnDocuments", TEditFiletypeMode::sfmDocuments},
      {"btnImages", TEditFiletypeMode::sfmImages},
      {"btnMusic", TEditFiletypeMode::sfmMusic},
      {"btnVideos", TEditFiletypeMode::sfmVideo},
      {"btnPhone", TEditFiletypeMode::sfmPhone},
      {"btnConsole", TEditFiletypeMode::sfmConsole},
      {"btnArchive", TEditFiletypeMode::sfmArchive},
  };
  for (const auto& [name, mode] : links) {
    auto* link = test::Find<QLabel>(*window, name);
    QVERIFY2(link != nullptr && link->isEnabled(), name);
    const std::string before = window->Options().AvailableTypes(mode);
    // The mask of the category's first catalog row is the one unticked in the dialog.
    const QString first = QString::fromStdString(ExtractFileMask(CategoryRows(mode).front()));
    QString root;
    WhenModalOpens([&root, first](QWidget* modal) {
      auto* shown = qobject_cast<TfrmEditfiletype*>(modal);
      root = shown->Tree()->topLevelItem(0)->text(0);
      // The first match is used because a mask can sit under more than one group.
      NodesNamed(*shown->Tree(), first).first()->setCheckState(0, Qt::Unchecked);
      QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // The signal is emitted directly rather than by clicking the label.
    Q_EMIT link->linkActivated(QStringLiteral("#"));
    QCOMPARE(root, QString::fromUtf8(FileTypeCategoryName(mode).data()));
    QCOMPARE(window->Options().AvailableTypes(mode), Without(before, first.toStdString()));
  }
}

// QTEST_MAIN supplies main() and the application object. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TEditFileTypeDialogTest)
#include "EditFileTypeDialog_test.moc"
