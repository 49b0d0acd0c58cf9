// "Select by Rule...": the dialog's preview, Apply and Cancel, reference rows that nothing can
// check, and the remembered rules, which a new page reads but never applies.

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "options/WizardSettings.h"
#include "support/TempTree.h"
#include "ui/dialogs/SelectByRuleDialog.h"
#include "ui/models/DuplicateListModel.h"
#include "ui/pages/DuplicateListPage.h"

namespace brindle::test {
namespace {

// Every message the page would show fails the test; the 0 only satisfies the handler's signature,
// since qFail records the failure without leaving this function.
int NoMessage(const QString&, const QString&, TCommonButtons, TTaskDialogIcon) {
  QTest::qFail("no message expected", __FILE__, __LINE__);
  return 0;
}

// One group of three 100-byte files (master/a, copies/b newest, copies/deep/c) and one of two
// 10-byte files (copies/d, copies/e newest), all below the tree.
TDuplicateFileMaps Sample(const TTempTree& tree) {
  TDuplicateFileMaps maps;
  // Adds one file row; the inode is derived from the path's hash, so the files get distinct
  // identities without asking the file system.
  const auto add = [&](TDuplicateGroup& group, const char* name, std::int64_t size, double time) {
    auto file = std::make_unique<TFileProperties>();
    file->FilePath = tree.Path(name);
    file->FileSize = size;
    file->FileModifieddatetime = time;
    file->FileIdentity.Inode = std::hash<std::string>{}(file->FilePath);
    group.Files.push_back(std::move(file));
  };
  // Groups are keyed by extension, then by group number; both groups are marked content-proven.
  auto& one = maps["txt"][1];
  one.ContentProven = true;
  add(one, "master/a.txt", 100, 1);
  add(one, "copies/b.txt", 100, 3);
  add(one, "copies/deep/c.txt", 100, 2);
  auto& two = maps["txt"][2];
  two.ContentProven = true;
  add(two, "copies/d.txt", 10, 1);
  add(two, "copies/e.txt", 10, 5);
  return maps;
}

// Each file row's check, in display order.
std::vector<bool> Checks(const TDuplicateListModel& model) {
  std::vector<bool> checks;
  // Only extension row 0 is walked, which is enough because Sample puts every group under "txt".
  const QModelIndex extension = model.index(0, 0);
  for (int g = 0; g < model.rowCount(extension); ++g) {
    const QModelIndex group = model.index(g, 0, extension);
    for (int f = 0; f < model.rowCount(group); ++f) {
      checks.push_back(model.index(f, 0, group).data(Qt::CheckStateRole).value<Qt::CheckState>() ==
                       Qt::Checked);
    }
  }
  return checks;
}

}  // namespace

class TSelectByRuleTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TTempTree> FTree;
  TDuplicateFileMaps FMaps;

 private Q_SLOTS:
  // QtTest runs init before each test slot, so every test gets a fresh tree and fresh maps.
  void init() {
    FTree = std::make_unique<TTempTree>();
    for (const char* name :
         {"master/a.txt", "copies/b.txt", "copies/deep/c.txt", "copies/d.txt", "copies/e.txt"}) {
      // The files are written so that the folders exist on disk; a reference folder that does not
      // exist is refused, as the last dialog step shows.
      FTree->WriteFile(name, "x");
    }
    FMaps = Sample(*FTree);
  }

  void ReferenceRowsAreNeverChecked() {
    TDuplicateListPage page(NoMessage);
    TDuplicateListModel& model = page.Model();
    model.Fill(FMaps);
    // After Fill, the first file of each group is unchecked and the others are checked.
    QVERIFY((Checks(model) == std::vector<bool>{false, true, true, false, true}));
    QString error;
    // With master as the reference folder, a stays unchecked and both copies in group one are
    // checked, while group two keeps its newest file, e (time 5), and checks d.
    QVERIFY(page.ApplyRules({QStringLiteral("newest")},
                            {QString::fromStdString(FTree->Path("master"))}, error));
    QVERIFY((Checks(model) == std::vector<bool>{false, true, true, true, false}));
    const QModelIndex extension = model.index(0, 0);
    const QModelIndex group = model.index(0, 0, extension);
    const QModelIndex reference = model.index(0, 0, group);
    QVERIFY(!(model.flags(reference) & Qt::ItemIsUserCheckable));
    QCOMPARE(model.index(0, 4, group).data().toString(), kReferenceRowText);
    // The group reads as Checked although its reference row is not, so its state follows only the
    // rows that can be checked.
    QCOMPARE(group.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

    // Neither a click, Select All, the group row nor the extension row checks it; the group
    // row still clears its other files.
    QVERIFY(!model.setData(reference, Qt::Checked, Qt::CheckStateRole));
    model.CheckAllDuplicateFiles(true);
    QVERIFY(model.setData(group, Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(model.setData(group, Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.setData(extension, Qt::Checked, Qt::CheckStateRole));
    QVERIFY((Checks(model) == std::vector<bool>{false, true, true, true, true}));
    // Targets holds the indices within group one of its checked files, b and c; the reference
    // row's index 0 is not among them.
    QCOMPARE(model.CheckedSnapshot().front().Targets, (std::vector<std::size_t>{1, 2}));
    QVERIFY(page.CheckSource().contains(QStringLiteral("newest")));
    QVERIFY(page.StatusText().contains(page.CheckSource()));

    // Without the folder the row can be checked again.
    QVERIFY(page.ApplyRules({QStringLiteral("shortest-path")}, {}, error));
    QVERIFY(model.flags(reference) & Qt::ItemIsUserCheckable);
    QVERIFY((Checks(model) == std::vector<bool>{true, false, true, false, true}));
  }

  void DialogPreviewsAppliesAndCancels() {
    const std::string settingsPath =
        FTree->Path("settings/" + std::string(kWizardSettingsFileName));
    TDuplicateListPage page(NoMessage);
    // An empty string returned means the settings path was taken without error.
    QCOMPARE(page.SetWizardSettingsPath(settingsPath), std::string());
    TDuplicateListModel& model = page.Model();
    model.Fill(FMaps);
    // This is the baseline that every Cancel below must leave untouched.
    const std::vector<bool> searchChecks = Checks(model);
    const QString master = QString::fromStdString(FTree->Path("master"));

    const QString copies = QString::fromStdString(FTree->Path("copies"));
    struct TStep {
      QStringList Rules;
      QStringList Folders;
      QString Preview;  // "" for a refused rule or folder: Apply disabled
    };
    // With no rule, b, c and e are checked (100 + 100 + 10 = 210 bytes in 2 groups). With copies
    // as the reference folder, b, c, d and e are all references, so only a is checked: 1 file, 1
    // group, 100 bytes. The three refused steps are an unbalanced pattern, an unknown rule and a
    // folder that does not exist.
    const TStep steps[] = {
        {{}, {}, RulePreviewLine(3, 2, 210)},
        {{QStringLiteral("newest")}, {master}, RulePreviewLine(3, 2, 210)},
        {{QStringLiteral("newest")}, {copies}, RulePreviewLine(1, 1, 100)},
        {{QStringLiteral("name:[a")}, {}, QString()},
        {{QStringLiteral("bogus")}, {}, QString()},
        {{}, {QString::fromStdString(FTree->Path("missing"))}, QString()},
    };
    for (const TStep& step : steps) {
      page.SelectByRule();
      auto* dialog = page.findChild<TfrmSelectByRule*>();
      QVERIFY(dialog != nullptr);
      QVERIFY(dialog->isVisible());
      dialog->SetRules(step.Rules);
      dialog->SetReferenceFolders(step.Folders);
      auto* apply = dialog->findChild<QPushButton*>(QStringLiteral("btnApplyRule"));
      QCOMPARE(apply->isEnabled(), !step.Preview.isEmpty());
      if (!step.Preview.isEmpty()) QCOMPARE(dialog->PreviewText(), step.Preview);
      dialog->findChild<QPushButton*>(QStringLiteral("btnCancelRule"))->click();
      QTest::qWait(0);  // the dialog deletes itself
      QVERIFY(page.findChild<TfrmSelectByRule*>() == nullptr);
      QVERIFY(Checks(model) == searchChecks);  // Cancel changes nothing
    }

    page.SelectByRule();
    auto* dialog = page.findChild<TfrmSelectByRule*>();
    dialog->SetRules({QStringLiteral("newest")});
    // The picker is replaced so that AddReferenceFolder returns master without showing a folder
    // dialog.
    dialog->SetFolderPicker([&] { return master; });
    dialog->AddReferenceFolder();
    QCOMPARE(dialog->PreviewText(), RulePreviewLine(3, 2, 210));
    dialog->findChild<QPushButton*>(QStringLiteral("btnApplyRule"))->click();
    // Apply gives the same checks as ApplyRules with the same rule and folder.
    QVERIFY((Checks(model) == std::vector<bool>{false, true, true, true, false}));
    QVERIFY(page.CheckSource().contains(QStringLiteral("newest")));

    // Remembered, reopened with the dialog, never applied to a new page's list.
    TDuplicateListPage next(NoMessage);
    // The new page reads the settings file that the Apply above wrote.
    QCOMPARE(next.SetWizardSettingsPath(settingsPath), std::string());
    QCOMPARE(next.RememberedRules(), QStringList{QStringLiteral("newest")});
    QCOMPARE(next.RememberedReferenceFolders(), QStringList{master});
    next.Model().Fill(FMaps);
    QVERIFY(Checks(next.Model()) == searchChecks);
    next.SelectByRule();
    QCOMPARE(next.findChild<TfrmSelectByRule*>()->Rules(), QStringList{QStringLiteral("newest")});
  }
};

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TSelectByRuleTest)
#include "SelectByRule_test.moc"
