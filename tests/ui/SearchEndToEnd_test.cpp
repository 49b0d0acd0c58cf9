// A real search through the window, on a small temporary tree given as the only drive.

#include <QLabel>
#include <QTest>

#include "WizardTestSupport.h"
#include "search/DuplicateFileSearchControl.h"
#include "ui/BarChart.h"
#include "ui/pages/ProgressPage.h"

namespace brindle::test {

class TSearchEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void SearchFindsTheGroupsAndEnds();
  void SearchOfAnUnreadableRootSaysWhatWasPassedOver();
};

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
  for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
  QCOMPARE(ActivePage(*window), QStringLiteral("tabSearchOptions"));
  Click(*window, "btnExecuteSearch");
  QCOMPARE(ActivePage(*window), QStringLiteral("tabSearch"));
  QTRY_VERIFY_WITH_TIMEOUT(!window->SearchControl().Busy(), 30000);

  QVERIFY(fixture.Messages.empty());
  QCOMPARE(LabelText(*window, "lblFindedGroup"),
           QStringLiteral("Find 2 group of duplicate files..."));
  QCOMPARE(LabelText(*window, "lblCompleteRate"), QStringLiteral(" 100% completed"));
  QCOMPARE(LabelText(*window, "lblPending"), QStringLiteral("Pending:  0 Item(s)"));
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

void TSearchEndToEndTest::SearchOfAnUnreadableRootSaysWhatWasPassedOver() {
  TWizardFixture fixture;
  fixture.WriteFile(QStringLiteral("a.txt"), "same\n");
  fixture.WriteFile(QStringLiteral("b.txt"), "same\n");
  const std::string missing = fixture.FolderPath(QStringLiteral("unplugged")).toStdString();
  QDir().mkpath(QString::fromStdString(missing));
  auto window = fixture.MakeWindow({}, {fixture.Drive(), missing});
  QDir(QString::fromStdString(missing)).removeRecursively();  // gone after it was listed
  Click(*window, "btnNext");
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

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TSearchEndToEndTest)
#include "SearchEndToEnd_test.moc"
