// The result tree model: rows, texts and checks from a duplicate map built here, under
// QAbstractItemModelTester.

#include "ui/models/DuplicateListModel.h"

#include <stdlib.h>
#include <time.h>

#include <QAbstractItemModelTester>
#include <QFont>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <initializer_list>
#include <memory>
#include <string>

#include "common/DateTime.h"
#include "ui/views/DuplicateListView.h"

namespace brindle::test {
namespace {

// The inode is the hash of the path, so each path gets its own identity and tests can recompute
// it. The default modification time is Unix second 1'700'000'000.
PFileProperties File(const std::string& path, std::int64_t size = 10,
                     TDateTime modified = UnixToDateTime(1'700'000'000)) {
  auto file = std::make_unique<TFileProperties>();
  file->FilePath = path;
  file->FileSize = size;
  file->FileModifieddatetime = modified;
  file->FileIdentity.Inode = std::hash<std::string>{}(path);
  return file;
}

void AddGroup(TDuplicateFileMaps& maps, const std::string& extension, std::int32_t number,
              std::initializer_list<const char*> paths, bool proven = true) {
  // Indexing creates the group if it is absent; a second call with the same extension and number
  // appends to the same group.
  TDuplicateGroup& group = maps[extension][number];
  group.ContentProven = proven;
  for (const char* path : paths) group.Files.push_back(File(path));
}

Qt::CheckState StateOf(const QModelIndex& index) {
  return index.data(Qt::CheckStateRole).value<Qt::CheckState>();
}

// txt: groups 7 (3 files) and 2 (2 files); mp3: group 5 (2 files).
TDuplicateFileMaps SampleMaps() {
  TDuplicateFileMaps maps;
  AddGroup(maps, "txt", 7, {"/d/a.txt", "/e/a.txt", "/f/a.txt"});
  AddGroup(maps, "txt", 2, {"/d/b.txt", "/e/b.txt"});
  AddGroup(maps, "mp3", 5, {"/m/x.mp3", "/n/x.mp3"}, false);
  return maps;
}

}  // namespace

class TDuplicateListModelTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // TZ is forced to UTC so the Modified text compared below does not depend on the machine's time
  // zone.
  void initTestCase() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }

  void RowsAndTexts() {
    TDuplicateListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Fill(SampleMaps());

    // Extension rows come in key order, mp3 before txt, even though txt was added first.
    QCOMPARE(model.rowCount(), 2);
    const QModelIndex mp3 = model.index(0, 0);
    const QModelIndex txt = model.index(1, 0);
    QCOMPARE(mp3.data().toString(), QStringLiteral("mp3"));
    QCOMPARE(txt.data().toString(), QStringLiteral("txt"));
    QVERIFY(txt.data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model.index(0, 0, txt).data(Qt::FontRole).isValid());

    // Groups numbered afresh under each extension, in the map's group order (2 before 7).
    QCOMPARE(model.rowCount(txt), 2);
    QCOMPARE(model.index(0, 0, mp3).data().toString(), QStringLiteral("Group 1"));
    QCOMPARE(model.index(0, 0, txt).data().toString(), QStringLiteral("Group 1"));
    QCOMPARE(model.index(1, 0, txt).data().toString(), QStringLiteral("Group 2"));
    const QModelIndex group2 = model.index(1, 0, txt);
    QCOMPARE(model.rowCount(group2), 3);
    // Row 1 of the three-file group is /e/a.txt: its name, full path, size text and UTC
    // modification time appear in columns 0 to 3.
    const QModelIndex file = model.index(1, 0, group2);
    QCOMPARE(file.data().toString(), QStringLiteral("a.txt"));
    QCOMPARE(file.siblingAtColumn(1).data().toString(), QStringLiteral("/e/a.txt"));
    QCOMPARE(file.siblingAtColumn(2).data().toString(), QStringLiteral("10 bytes"));
    QCOMPARE(file.siblingAtColumn(3).data().toString(), QStringLiteral("2023/11/14 22:13:20"));
    // The Type column is empty for files, and group rows show nothing beyond column 0;
    // FilePathOfIndex returns an empty string for anything that is not a file row.
    QCOMPARE(file.siblingAtColumn(4).data().toString(), QString());
    QCOMPARE(group2.siblingAtColumn(1).data().toString(), QString());
    QCOMPARE(model.FilePathOfIndex(file), std::string("/e/a.txt"));
    QCOMPARE(model.FilePathOfIndex(group2), std::string());

    const QStringList captions = {"Name", "Path", "Size", "Modified", "Type"};
    for (int column = 0; column < captions.size(); ++column) {
      QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
               captions[column]);
    }
  }

  // Every file but the first of each group is checked; parents show mixed.
  void Preselection() {
    TDuplicateListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Fill(SampleMaps());
    const QModelIndex txt = model.index(1, 0);
    for (int g = 0; g < model.rowCount(txt); ++g) {
      const QModelIndex group = model.index(g, 0, txt);
      QCOMPARE(StateOf(group), Qt::PartiallyChecked);
      QCOMPARE(StateOf(model.index(0, 0, group)), Qt::Unchecked);
      for (int f = 1; f < model.rowCount(group); ++f) {
        QCOMPARE(StateOf(model.index(f, 0, group)), Qt::Checked);
      }
    }
    QCOMPARE(StateOf(txt), Qt::PartiallyChecked);
    // Four files are checked: two of group 7's three, one of group 2's two, and one of mp3's two.
    QCOMPARE(model.CheckedFileCount(), 4);
    QVERIFY(model.HasCheckedFiles());
  }

  // Checks follow children up and push down; a click on a mixed parent checks everything.
  void TriState() {
    TDuplicateListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Fill(SampleMaps());
    const QModelIndex txt = model.index(1, 0);
    const QModelIndex group1 = model.index(0, 0, txt);  // 2 files
    const QModelIndex group2 = model.index(1, 0, txt);  // 3 files

    // Checking the one unchecked file of the two-file group makes that group Checked. txt stays
    // mixed because the other group's first file is still unchecked.
    QVERIFY(model.setData(model.index(0, 0, group1), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(StateOf(group1), Qt::Checked);
    QCOMPARE(StateOf(txt), Qt::PartiallyChecked);

    // Checking a group pushes the check down to all three files, and with both groups full, txt
    // becomes Checked.
    QVERIFY(model.setData(group2, Qt::Checked, Qt::CheckStateRole));
    for (int f = 0; f < 3; ++f) QCOMPARE(StateOf(model.index(f, 0, group2)), Qt::Checked);
    QCOMPARE(StateOf(txt), Qt::Checked);

    QVERIFY(model.setData(model.index(2, 0, group2), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(StateOf(group2), Qt::PartiallyChecked);
    QCOMPARE(StateOf(txt), Qt::PartiallyChecked);

    // Setting PartiallyChecked on a parent acts like a click on a mixed parent and checks its
    // whole subtree.
    QVERIFY(model.setData(txt, Qt::PartiallyChecked, Qt::CheckStateRole));
    QCOMPARE(StateOf(group2), Qt::Checked);
    QCOMPARE(StateOf(model.index(2, 0, group2)), Qt::Checked);

    // Unchecking txt clears everything below it. Only mp3's one preselected file stays checked, so
    // the count is 1.
    QVERIFY(model.setData(txt, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(StateOf(group1), Qt::Unchecked);
    QCOMPARE(StateOf(model.index(1, 0, group2)), Qt::Unchecked);
    QCOMPARE(StateOf(txt), Qt::Unchecked);
    QCOMPARE(StateOf(model.index(0, 0)), Qt::PartiallyChecked);  // mp3 untouched
    QCOMPARE(model.CheckedFileCount(), 1);
  }

  void SelectAllAndClearAll() {
    TDuplicateListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Fill(SampleMaps());
    // 7 is every file: 3 + 2 + 2.
    model.CheckAllDuplicateFiles(true);
    QCOMPARE(model.CheckedFileCount(), 7);
    for (int e = 0; e < 2; ++e) {
      const QModelIndex extension = model.index(e, 0);
      QCOMPARE(StateOf(extension), Qt::Checked);
      for (int g = 0; g < model.rowCount(extension); ++g) {
        QCOMPARE(StateOf(model.index(g, 0, extension)), Qt::Checked);
      }
    }
    model.CheckAllDuplicateFiles(false);
    QVERIFY(!model.HasCheckedFiles());
    QCOMPARE(StateOf(model.index(1, 0)), Qt::Unchecked);
    QCOMPARE(StateOf(model.index(0, 0, model.index(1, 0))), Qt::Unchecked);
  }

  void EmptyTree() {
    TDuplicateListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!model.HasCheckedFiles());
    // Filling with an empty map and checking all with no rows leave no checked files and an empty
    // snapshot.
    model.Fill({});
    QCOMPARE(model.rowCount(), 0);
    model.CheckAllDuplicateFiles(true);
    QVERIFY(!model.HasCheckedFiles());
    QVERIFY(model.CheckedSnapshot().empty());
  }

  // A group whose files are all gone stays, keeps its tick, and counts for nothing.
  void GroupLeftWithoutFiles() {
    TDuplicateListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    TDuplicateFileMaps maps;
    AddGroup(maps, "txt", 1, {"/a/1.txt", "/b/1.txt"});
    model.Fill(maps);
    model.CheckAllDuplicateFiles(true);
    const QModelIndex group = model.index(0, 0, model.index(0, 0));
    // Only the one group has checked files, so the snapshot has one entry whose Rows name both
    // files. Each removal succeeds once; removing the same row again returns false.
    const auto snapshot = model.CheckedSnapshot();
    QCOMPARE(snapshot.size(), std::size_t{1});
    for (const TFileRowId row : snapshot[0].Rows) QVERIFY(model.RemoveFileRow(row));
    QVERIFY(!model.RemoveFileRow(snapshot[0].Rows[0]));
    QCOMPARE(model.rowCount(group), 0);
    QCOMPARE(group.data().toString(), QStringLiteral("Group 1"));
    // The emptied group keeps its Checked state but adds no checked files and no snapshot entry.
    QCOMPARE(StateOf(group), Qt::Checked);
    QVERIFY(!model.HasCheckedFiles());
    QVERIFY(model.CheckedSnapshot().empty());
  }

  // Rows keep their own file: removing a row never makes a later row stand for another file.
  void RowsKeepTheirFile() {
    TDuplicateListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    TDuplicateFileMaps maps;
    AddGroup(maps, "txt", 1, {"/A.txt", "/B.txt", "/C.txt", "/D.txt"});
    model.Fill(maps);
    const QModelIndex group = model.index(0, 0, model.index(0, 0));
    // A is the preselected keeper, so unchecking C leaves B and D checked, and Targets are indices
    // 1 and 3.
    QVERIFY(model.setData(model.index(2, 0, group), Qt::Unchecked, Qt::CheckStateRole));  // keep C
    const auto before = model.CheckedSnapshot();
    QCOMPARE(before[0].Targets, (std::vector<std::size_t>{1, 3}));
    QVERIFY(model.RemoveFileRow(before[0].Rows[1]));  // B done

    // After B is removed, C and D move up a row but keep their own check states, and D's row id
    // still resolves to D's new position.
    QCOMPARE(model.rowCount(group), 3);
    QCOMPARE(model.index(1, 0, group).data().toString(), QStringLiteral("C.txt"));
    QCOMPARE(StateOf(model.index(1, 0, group)), Qt::Unchecked);
    QCOMPARE(model.index(2, 0, group).data().toString(), QStringLiteral("D.txt"));
    QCOMPARE(StateOf(model.index(2, 0, group)), Qt::Checked);
    QCOMPARE(model.IndexOfFileRow(before[0].Rows[3]), model.index(2, 0, group));

    // The fresh snapshot has three files, with D at index 2 as the only target.
    const auto after = model.CheckedSnapshot();
    QCOMPARE(after[0].Group.Files.size(), std::size_t{3});
    QCOMPARE(after[0].Targets, (std::vector<std::size_t>{2}));
    QCOMPARE(after[0].Group.Files[2]->FilePath, std::string("/D.txt"));
    QCOMPARE(after[0].Key.Extension, std::string("txt"));
    QCOMPARE(after[0].Key.Number, 1);
  }

  // The snapshot says which groups were proven and carries the search's identity.
  void SnapshotCarriesRecords() {
    TDuplicateListModel model;
    model.Fill(SampleMaps());
    // Preselection leaves a checked file in every group, giving three entries in key order: mp3
    // group 5, then txt groups 2 and 7. The last entry's second file is /e/a.txt, whose inode is
    // the hash of its path.
    const auto snapshot = model.CheckedSnapshot();
    QCOMPARE(snapshot.size(), std::size_t{3});
    QCOMPARE(snapshot[0].Key.Extension, std::string("mp3"));
    QVERIFY(!snapshot[0].Group.ContentProven);
    QVERIFY(snapshot[1].Group.ContentProven);
    QCOMPARE(snapshot[1].Key.Number, 2);
    QCOMPARE(snapshot[2].Group.Files[1]->FileIdentity.Inode, std::hash<std::string>{}("/e/a.txt"));
  }

  // A new search clears the rows; the view shows the whole tree open after a filling.
  void ViewOpensEveryRow() {
    TDuplicateListModel model;
    QWidget panel;
    // The view is created before Fill and must itself expand the new rows once filling ends.
    QTreeView* view = CreateDuplicateListView(&panel, &model);
    model.Fill(SampleMaps());
    const QModelIndex txt = model.index(1, 0);
    QVERIFY(view->isExpanded(txt));
    QVERIFY(view->isExpanded(model.index(1, 0, txt)));
    QCOMPARE(view->header()->sectionSize(1), 260);
    QVERIFY(!view->isSortingEnabled());
    // Clear empties the model, as a new search does.
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
  }
};

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TDuplicateListModelTest)
#include "DuplicateListModel_test.moc"
