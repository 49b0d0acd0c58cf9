// The drive page: its model (checked by QAbstractItemModelTester), the space texts, the card
// clicks and the three queries.

#include "ui/pages/DrivePage.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include "ui/models/DriveListModel.h"

namespace brindle::test {

class TDrivePageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void UsedSpacePercent_data();
  void UsedSpacePercent();
  void DriveSizeText_data();
  void DriveSizeText();
  void ModelPassesTheModelTester();
  void RowsForRealAndMissingRoots();
  void CardsToggleOnClickAndQueriesFollow();
};

// 1 byte free of 1000 is 99.9 percent used and must come out as 99, so the value is truncated, not
// rounded. A zero total, negative sizes and more free than total all give 0 rather than a value
// outside 0 to 100.
void TDrivePageTest::UsedSpacePercent_data() {
  QTest::addColumn<qint64>("freeBytes");
  QTest::addColumn<qint64>("totalBytes");
  QTest::addColumn<int>("percent");
  QTest::newRow("99.9 is truncated") << qint64{1} << qint64{1000} << 99;
  QTest::newRow("empty volume") << qint64{100} << qint64{100} << 0;
  QTest::newRow("full volume") << qint64{0} << qint64{100} << 100;
  QTest::newRow("no size reported") << qint64{0} << qint64{0} << 0;
  QTest::newRow("unreadable") << qint64{-1} << qint64{-1} << 0;
  QTest::newRow("more free than total") << qint64{200} << qint64{100} << 0;
}

void TDrivePageTest::UsedSpacePercent() {
  QFETCH(qint64, freeBytes);
  QFETCH(qint64, totalBytes);
  QFETCH(int, percent);
  QCOMPARE(brindle::UsedSpacePercent(freeBytes, totalBytes), percent);
}

// 1536 bytes is 1.5 KB and 3221225472 is 3 GB. 1024 bytes and 1073741824 bytes (1024 MB) show that
// a value of exactly 1024 stays in its unit instead of moving up. When the space is not known, the
// text is fixed whatever numbers are passed.
void TDrivePageTest::DriveSizeText_data() {
  QTest::addColumn<bool>("known");
  QTest::addColumn<qint64>("freeBytes");
  QTest::addColumn<qint64>("totalBytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("sizes") << true << qint64{1536} << qint64{3221225472} << "1.5 KB free of 3 GB";
  QTest::newRow("zero prints a digit")
      << true << qint64{0} << qint64{0} << "0 bytes free of 0 bytes";
  QTest::newRow("thresholds") << true << qint64{1024} << qint64{1073741824}
                              << "1024 bytes free of 1024 MB";
  QTest::newRow("unreadable") << false << qint64{-1} << qint64{-1} << "size unknown";
}

void TDrivePageTest::DriveSizeText() {
  QFETCH(bool, known);
  QFETCH(qint64, freeBytes);
  QFETCH(qint64, totalBytes);
  QFETCH(QString, text);
  QCOMPARE(brindle::DriveSizeText(known, freeBytes, totalBytes), text);
}

// The tester checks every notification the model sends, so SetRows, setData and the check-all
// calls are each checked for consistency. setData accepts only the check-state role, and CheckRoot
// checks the row with that root, returning false for an unknown root.
void TDrivePageTest::ModelPassesTheModelTester() {
  TDriveListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  std::vector<TDriveRow> rows(3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].Root = "/volume" + std::to_string(i);
    rows[i].Caption = QStringLiteral("Local Disk (/volume%1)").arg(i);
  }
  model.SetRows(rows);
  QVERIFY(model.setData(model.index(1), Qt::Checked, Qt::CheckStateRole));
  QVERIFY(!model.setData(model.index(1), QStringLiteral("x"), Qt::EditRole));
  model.SetAllChecked(true);
  model.SetAllChecked(false);
  QVERIFY(model.CheckRoot("/volume2"));
  QVERIFY(!model.CheckRoot("/elsewhere"));
  QCOMPARE(model.data(model.index(2), Qt::CheckStateRole).toInt(), int{Qt::Checked});
  QCOMPARE(model.data(model.index(2), TDriveListModel::RootRole).toString(),
           QStringLiteral("/volume2"));
  // Resetting to no rows must also satisfy the tester.
  model.SetRows({});
  QCOMPARE(model.rowCount(), 0);
}

void TDrivePageTest::RowsForRealAndMissingRoots() {
  QTemporaryDir folder;
  // An existing folder gets its space read; the row starts unchecked and its caption contains the
  // path.
  const TDriveRow real = MakeDriveRow(folder.path().toStdString());
  QVERIFY(real.SpaceKnown);
  QVERIFY(real.SizeText.contains(QStringLiteral(" free of ")));
  QVERIFY(real.Caption.contains(folder.path()));
  QVERIFY(real.UsedPercent >= 0 && real.UsedPercent <= 100);
  QVERIFY(!real.Checked);

  // A path that does not exist gives the fixed unknown text and a zero percent rather than an
  // error.
  const TDriveRow missing = MakeDriveRow(folder.filePath(QStringLiteral("gone")).toStdString());
  QVERIFY(!missing.SpaceKnown);
  QCOMPARE(missing.SizeText, QStringLiteral("size unknown"));
  QCOMPARE(missing.UsedPercent, 0);
}

void TDrivePageTest::CardsToggleOnClickAndQueriesFollow() {
  QTemporaryDir folder;
  std::vector<std::string> roots;
  for (const char* name : {"a", "b", "c", "d"}) {
    QDir(folder.path()).mkdir(QString::fromLatin1(name));
    roots.push_back(folder.filePath(QString::fromLatin1(name)).toStdString());
  }
  // This root is also never created on disk.
  roots.push_back(folder.filePath(QStringLiteral("with;semicolon")).toStdString());
  TDrivePage page;
  // Cards only have real rectangles once the page is shown and laid out, so the grid is filled
  // after the page is exposed.
  page.resize(902, 558);
  page.show();
  QVERIFY(QTest::qWaitForWindowExposed(&page));
  page.FillDriveGrid(roots);
  QCOMPARE(page.DriveCount(), 4);  // a root holding ";" cannot be listed
  QVERIFY(!page.IsAnyDriveChecked());

  auto* grid = page.findChild<QListView*>(QStringLiteral("gridDrive"));
  // Rows 3 and then 1 are clicked, yet the selection comes back in row order, roots[1] before
  // roots[3]; a second click on row 1 unchecks it again.
  for (int row : {3, 1}) {
    const QRect card = grid->visualRect(page.Model()->index(row));
    QVERIFY(!card.isEmpty());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, card.center());
  }
  QVERIFY(page.IsAnyDriveChecked());
  QCOMPARE(page.GetSelectedDrives(), (std::vector<std::string>{roots[1], roots[3]}));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualRect(page.Model()->index(1)).center());
  QCOMPARE(page.GetSelectedDrives(), std::vector<std::string>{roots[3]});

  // Select-all checks only the four listed roots.
  page.findChild<QAbstractButton*>(QStringLiteral("btnAllDrv"))->click();
  QCOMPARE(page.GetSelectedDrives().size(), std::size_t{4});
  page.findChild<QAbstractButton*>(QStringLiteral("btnClearDrv"))->click();
  QVERIFY(!page.IsAnyDriveChecked());
  // Grabbing forces the grid to paint, so the card drawing runs at least once.
  QVERIFY(!grid->grab().isNull());
}

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TDrivePageTest)
#include "DrivePage_test.moc"
