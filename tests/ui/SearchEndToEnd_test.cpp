// A real search through the window, on a small temporary tree given as the only drive.

#include <QLabel>
#include <QTest>

#include "WizardTestSupport.h"
#include "search/DuplicateFileSearchControl.h"
#include "ui/BarChart.h"
#include "ui/dialogs/ReferenceFoldersDialog.h"
#include "ui/models/DuplicateListModel.h"
#include "ui/pages/DuplicateListPage.h"
#include "ui/pages/ProgressPage.h"
#include "ui/pages/SearchOptionPage.h"

namespace brindle::test {

class TSearchEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void SearchFindsTheGroupsAndEnds();
  void SearchOfAnUnreadableRootSaysWhatWasPassedOver();
  void ReferenceFolderOutsideTheDriveIsSearchedAndKept();
};

// Three files share "the same words" and two photos share 5000 'p' bytes, while lonely.txt and
// other.jpg match nothing. That makes 2 groups holding 3 + 2 = 5 files, one group per extension.
void TSearchEndToEndTest::SearchFindsTheGroupsAndEnds() {
  TWizardFixture fixture;
  fixture.WriteFile(QStringLiteral("notes.txt"), "the same words\n");
  fixture.WriteFile(QStringLiteral("copy/notes.txt"), "the same words\n");
  fixture.WriteFile(QStringLiteral("other.txt"), "the same words\n");
  fixture.WriteFile(QStringLiteral("lonely.txt"), "different words\n");
  fixture.WriteFile(QStringLiteral("photo.jpg"), QByteArray(5000, 'p'));
  fixture.WriteFile(QStringLiteral("album/photo copy.jpg"), QByteArray(5000, 'p'));
  fixture.WriteFile(QStringLiteral("album/other.jpg"), QByteArray(5000, 'q'));
  auto window = fixture.MakeWindow();
  // Three clicks on Next lead from the welcome page past the drive and type pages to the search
  // options.
  for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
  QCOMPARE(ActivePage(*window), QStringLiteral("tabSearchOptions"));
  Click(*window, "btnExecuteSearch");
  QCOMPARE(ActivePage(*window), QStringLiteral("tabSearch"));
  // The search runs off the GUI thread. The test polls Busy for up to 30 s while events keep being
  // processed, and the labels are read only after it ends.
  QTRY_VERIFY_WITH_TIMEOUT(!window->SearchControl().Busy(), 30000);

  QVERIFY(fixture.Messages.empty());
  QCOMPARE(LabelText(*window, "lblFindedGroup"),
           QStringLiteral("Find 2 group of duplicate files..."));
  QCOMPARE(LabelText(*window, "lblCompleteRate"), QStringLiteral(" 100% completed"));
  QCOMPARE(LabelText(*window, "lblPending"), QStringLiteral("Pending:  0 Item(s)"));
  // Only the prefix is compared, since the seconds depend on how long the search took.
  QVERIFY(LabelText(*window, "lblElapsetime").startsWith(QStringLiteral("Elapse Time: 00:00:")));
  QCOMPARE(LabelText(*window, "lblSearchNote"), QString());
  QStringList labels;
  for (const auto& bar : window->ProgressPage()->Chart()->Bars()) {
    labels << QStringLiteral("%1=%2").arg(bar.Label).arg(bar.Value);
  }
  labels.sort();
  QCOMPARE(labels, (QStringList{QStringLiteral("jpg=1"), QStringLiteral("txt=1")}));
  // The ended state: Stop gone, Previous, Search and Details usable.
  QVERIFY(Find(*window, "btnStopSearch")->isHidden());
  for (const char* name : {"btnPrev", "btnExecuteSearch", "btnDupDetails"}) {
    QVERIFY2(!Find(*window, name)->isHidden() && Find(*window, name)->isEnabled(), name);
  }
  QVERIFY(!window->ProgressPage()->Animating());

  // The duplicate maps are read between LockDatas and UnLockDatas. Each extension holds numbered
  // groups, and the file lists of all of them are summed.
  window->SearchControl().LockDatas();
  std::size_t files = 0;
  for (const auto& [extension, groups] : window->SearchControl().GetDuplicateFileMaps()) {
    for (const auto& [number, group] : groups) files += group.Files.size();
  }
  window->SearchControl().UnLockDatas();
  QCOMPARE(files, std::size_t{5});
  Click(*window, "btnDupDetails");
  QCOMPARE(ActivePage(*window), QStringLiteral("tabDetails"));
}

// The second root exists when the window lists it but is removed before the search. The search
// must still find the a/b pair and name the missing path in the note.
void TSearchEndToEndTest::SearchOfAnUnreadableRootSaysWhatWasPassedOver() {
  TWizardFixture fixture;
  fixture.WriteFile(QStringLiteral("a.txt"), "same\n");
  fixture.WriteFile(QStringLiteral("b.txt"), "same\n");
  const std::string missing = fixture.FolderPath(QStringLiteral("unplugged")).toStdString();
  QDir().mkpath(QString::fromStdString(missing));
  auto window = fixture.MakeWindow({}, {fixture.Drive(), missing});
  QDir(QString::fromStdString(missing)).removeRecursively();  // gone after it was listed
  Click(*window, "btnNext");
  // btnAllDrv checks both roots, so the vanished one is part of the search.
  Click(*window, "btnAllDrv");
  for (int i = 0; i < 2; ++i) Click(*window, "btnNext");
  Click(*window, "btnExecuteSearch");
  QTRY_VERIFY_WITH_TIMEOUT(!window->SearchControl().Busy(), 30000);
  QCOMPARE(LabelText(*window, "lblFindedGroup"),
           QStringLiteral("Find 1 group of duplicate files..."));
  const QString note = LabelText(*window, "lblSearchNote");
  QVERIFY2(note.startsWith(QStringLiteral("Passed over: ")), qPrintable(note));
  QVERIFY2(note.contains(QString::fromStdString(missing)), qPrintable(note));
}

// The reference folder is chosen on the search-option page, lies beside the drive, and its
// file turns up as a kept row that nothing checks; the group without one keeps the search's
// own checks.
void TSearchEndToEndTest::ReferenceFolderOutsideTheDriveIsSearchedAndKept() {
  TWizardFixture fixture;
  fixture.WriteFile(QStringLiteral("report.txt"), "the kept words\n");
  fixture.WriteFile(QStringLiteral("old/report.txt"), "the kept words\n");
  fixture.WriteFile(QStringLiteral("a.txt"), "other words\n");
  fixture.WriteFile(QStringLiteral("b/a.txt"), "other words\n");
  const QString master = fixture.FolderPath(QStringLiteral("master"));
  QDir().mkpath(master);
  {
    QFile file(master + QStringLiteral("/report.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the kept words\n");
  }
  auto window = fixture.MakeWindow();
  for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
  TSearchOptionPage* page = window->SearchOptionPage();
  auto* line = Find<QLabel>(*page, "lblReferenceFolders");
  QVERIFY(!line->isHidden() && !Find(*page, "btnEditReferenceFolders")->isHidden());
  QCOMPARE(line->text(), QStringLiteral("Reference folders: none"));

  // The edit control is a label, so emitting its linkActivated is what opens the reference folder
  // dialog.
  Q_EMIT Find<QLabel>(*page, "btnEditReferenceFolders")->linkActivated(QString());
  auto* dialog = window->findChild<TfrmReferenceFolders*>();
  QVERIFY(dialog != nullptr && dialog->isVisible());
  // The picker is replaced, so clicking Add takes the master folder without showing a file dialog.
  dialog->SetFolderPicker([&] { return master; });
  Click(*dialog, "btnAddReferenceFolder");
  Click(*dialog, "btnOkReferenceFolders");
  QCOMPARE(page->ReferenceFolders(), QStringList{master});
  QVERIFY(line->text().startsWith(QStringLiteral("Reference folders: ")));
  // The line's text may be shortened, but the tooltip carries the full folder path.
  QCOMPARE(line->toolTip(), master);

  Click(*window, "btnExecuteSearch");
  QTRY_VERIFY_WITH_TIMEOUT(!window->SearchControl().Busy(), 30000);
  QVERIFY(fixture.Messages.empty());
  Click(*window, "btnDupDetails");
  auto* list = Find<TDuplicateListPage>(*window, "tabDetails");
  TDuplicateListModel& model = list->Model();
  const std::string masterFile = (master + QStringLiteral("/report.txt")).toStdString();
  // Walks every file row: how many are checked, and checks the master's one on the way.
  const auto checkedRows = [&] {
    int references = 0;
    int checked = 0;
    // Every file is .txt, so the first extension row holds both groups.
    const QModelIndex extension = model.index(0, 0);
    for (int g = 0; g < model.rowCount(extension); ++g) {
      const QModelIndex group = model.index(g, 0, extension);
      for (int f = 0; f < model.rowCount(group); ++f) {
        const QModelIndex row = model.index(f, 0, group);
        const bool isChecked = row.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        checked += isChecked ? 1 : 0;
        if (model.FilePathOfIndex(row) != masterFile) continue;
        ++references;
        if (model.index(f, 4, group).data().toString() != kReferenceRowText) return -1;
        if ((model.flags(row) & Qt::ItemIsUserCheckable) || isChecked) return -1;
        if (model.setData(row, Qt::Checked, Qt::CheckStateRole)) return -1;
      }
    }
    return references == 1 ? checked : -1;
  };
  QCOMPARE(model.rowCount(model.index(0, 0)), 2);
  // Both drive copies of the master's file, and the second file of the other pair.
  QCOMPARE(checkedRows(), 3);
  // Checking all duplicates adds the first a.txt copy, giving 2 + 2. The master's row stays
  // unchecked.
  model.CheckAllDuplicateFiles(true);
  QCOMPARE(checkedRows(), 4);

  // The folder is the one remembered list: a new window's page shows it.
  window.reset();
  auto next = fixture.MakeWindow();
  QCOMPARE(next->SearchOptionPage()->ReferenceFolders(), QStringList{master});
}

}  // namespace brindle::test

// QTEST_MAIN creates the application that the window and the search need, then runs each test
// slot.
QTEST_MAIN(brindle::test::TSearchEndToEndTest)
#include "SearchEndToEnd_test.moc"
