// The duplicate list's shown rows: sort and filter under QAbstractItemModelTester, the totals,
// and what a delete or move may take when rows are hidden.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "ui/OperationTexts.h"
#include "ui/models/DuplicateListModel.h"

namespace brindle::test {
namespace {

PFileProperties File(const std::string& path, std::int64_t size, double modified) {
  auto file = std::make_unique<TFileProperties>();
  file->FilePath = path;
  file->FileSize = size;
  file->FileModifieddatetime = modified;
  file->FileIdentity.Inode = std::hash<std::string>{}(path);
  return file;
}

// txt group 1: two files of 100 bytes; txt group 2: three of 10; jpg group 1: two of 1000.
TDuplicateFileMaps Sample() {
  TDuplicateFileMaps maps;
  auto& a = maps["txt"][1];
  a.ContentProven = true;
  a.Files.push_back(File("/home/Zed/b.txt", 100, 3));
  a.Files.push_back(File("/home/ann/a.txt", 100, 1));
  auto& b = maps["txt"][2];
  b.ContentProven = true;
  b.Files.push_back(File("/data/c.txt", 10, 2));
  b.Files.push_back(File("/home/ann/c.txt", 10, 5));
  b.Files.push_back(File("/home/Zed/\xC3\x9C.txt", 10, 4));
  auto& c = maps["jpg"][1];
  c.ContentProven = true;
  c.Files.push_back(File("/pics/p.JPG", 1000, 1));
  c.Files.push_back(File("/home/ann/p.jpg", 1000, 2));
  return maps;
}

// Every shown row as "ext|Group n|path" lines, in display order.
std::vector<std::string> Shown(const TDuplicateListModel& model) {
  std::vector<std::string> rows;
  for (int e = 0; e < model.rowCount(); ++e) {
    const QModelIndex extension = model.index(e, 0);
    for (int g = 0; g < model.rowCount(extension); ++g) {
      const QModelIndex group = model.index(g, 0, extension);
      for (int f = 0; f < model.rowCount(group); ++f) {
        rows.push_back(extension.data().toString().toStdString() + "|" +
                       group.data().toString().toStdString() + "|" +
                       model.FilePathOfIndex(model.index(f, 0, group)));
      }
    }
  }
  return rows;
}

}  // namespace

class TDuplicateListShownTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void SortAndFilter() {
    struct TCase {
      const char* Name;
      QString Filter;
      int Column;
      Qt::SortOrder Order;
      std::vector<std::string> Expected;
    };
    const std::vector<TCase> cases = {
        {"search order",
         "",
         -1,
         Qt::AscendingOrder,
         {"jpg|Group 1|/pics/p.JPG", "jpg|Group 1|/home/ann/p.jpg", "txt|Group 1|/home/Zed/b.txt",
          "txt|Group 1|/home/ann/a.txt", "txt|Group 2|/data/c.txt", "txt|Group 2|/home/ann/c.txt",
          "txt|Group 2|/home/Zed/\xC3\x9C.txt"}},
        // Groups by the space their extra copies hold; files by size, then the search's order.
        {"size descending",
         "",
         2,
         Qt::DescendingOrder,
         {"jpg|Group 1|/pics/p.JPG", "jpg|Group 1|/home/ann/p.jpg", "txt|Group 1|/home/Zed/b.txt",
          "txt|Group 1|/home/ann/a.txt", "txt|Group 2|/data/c.txt", "txt|Group 2|/home/ann/c.txt",
          "txt|Group 2|/home/Zed/\xC3\x9C.txt"}},
        {"size ascending",
         "",
         2,
         Qt::AscendingOrder,
         {"jpg|Group 1|/pics/p.JPG", "jpg|Group 1|/home/ann/p.jpg", "txt|Group 1|/data/c.txt",
          "txt|Group 1|/home/ann/c.txt", "txt|Group 1|/home/Zed/\xC3\x9C.txt",
          "txt|Group 2|/home/Zed/b.txt", "txt|Group 2|/home/ann/a.txt"}},
        // Paths ignore case: "/home/ann" before "/home/Zed".
        {"path",
         "",
         1,
         Qt::AscendingOrder,
         {"jpg|Group 1|/home/ann/p.jpg", "jpg|Group 1|/pics/p.JPG", "txt|Group 1|/data/c.txt",
          "txt|Group 1|/home/ann/c.txt", "txt|Group 1|/home/Zed/\xC3\x9C.txt",
          "txt|Group 2|/home/ann/a.txt", "txt|Group 2|/home/Zed/b.txt"}},
        {"modified descending",
         "",
         3,
         Qt::DescendingOrder,
         {"jpg|Group 1|/home/ann/p.jpg", "jpg|Group 1|/pics/p.JPG", "txt|Group 1|/home/ann/c.txt",
          "txt|Group 1|/home/Zed/\xC3\x9C.txt", "txt|Group 1|/data/c.txt",
          "txt|Group 2|/home/Zed/b.txt", "txt|Group 2|/home/ann/a.txt"}},
        // A part of the path, any case; a matching group shows all its files.
        {"part",
         "ZED/B",
         -1,
         Qt::AscendingOrder,
         {"txt|Group 1|/home/Zed/b.txt", "txt|Group 1|/home/ann/a.txt"}},
        {"glob over slashes",
         "/home*c.txt",
         -1,
         Qt::AscendingOrder,
         {"txt|Group 1|/data/c.txt", "txt|Group 1|/home/ann/c.txt",
          "txt|Group 1|/home/Zed/\xC3\x9C.txt"}},
        {"glob is whole path",
         "*.jp?",
         -1,
         Qt::AscendingOrder,
         {"jpg|Group 1|/pics/p.JPG", "jpg|Group 1|/home/ann/p.jpg"}},
        {"glob not anchored", "p.jp?", -1, Qt::AscendingOrder, {}},
        {"unicode case",
         "\xC3\xBC.TXT",
         -1,
         Qt::AscendingOrder,
         {"txt|Group 1|/data/c.txt", "txt|Group 1|/home/ann/c.txt",
          "txt|Group 1|/home/Zed/\xC3\x9C.txt"}},
        {"nothing", "absent", 1, Qt::AscendingOrder, {}},
    };
    for (const TCase& c : cases) {
      TDuplicateListModel model;
      QAbstractItemModelTester tester(&model,
                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
      model.Fill(Sample());
      model.SetFilterText(QString::fromUtf8(c.Filter.toUtf8()));
      model.sort(c.Column, c.Order);
      QVERIFY2(Shown(model) == c.Expected, c.Name);
      // The search's order comes back, and the first file of a group stays the search's first
      // whatever the sort showed on top.
      model.sort(-1);
      model.SetFilterText(QString());
      QCOMPARE(Shown(model).front(), std::string("jpg|Group 1|/pics/p.JPG"));
      const auto saved = model.SavedGroups();
      QCOMPARE(saved[1].Files.front().File->FilePath, std::string("/home/Zed/b.txt"));
      QVERIFY(!saved[1].Files.front().Checked);
    }
  }

  void TotalsFollowChecksAndHiding() {
    TDuplicateListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &TDuplicateListModel::TotalsChanged);
    model.Fill(Sample());
    TListTotals t = model.Totals();
    QCOMPARE(t.Files, 7);
    QCOMPARE(t.Groups, 3);
    QCOMPARE(t.FreeableBytes, 1000 + 100 + 20);
    QCOMPARE(t.CheckedFiles, 4);  // all but each group's first
    QCOMPARE(t.CheckedBytes, 1000 + 100 + 10 + 10);
    QCOMPARE(TotalsText(t),
             QStringLiteral("7 duplicate files in 3 groups, 1.09 KB can be freed; 4 checked "
                            "(1.09 KB)"));

    const QModelIndex jpgSecond = model.index(1, 0, model.index(0, 0, model.index(0, 0)));
    QVERIFY(model.setData(jpgSecond, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(model.Totals().CheckedFiles, 3);
    QCOMPARE(model.Totals().CheckedBytes, 120);
    QVERIFY(changed.count() >= 2);

    // Hiding /home/ann hides three files; the checked one of them stays checked but unseen.
    model.HideFolder("/home/ann");
    t = model.Totals();
    QCOMPARE(t.Files, 4);
    QCOMPARE(t.HiddenFiles, 3);
    QCOMPARE(t.HiddenCheckedFiles, 2);  // a.txt and c.txt (p.jpg was cleared above)
    QVERIFY(TotalsText(t).endsWith(QStringLiteral(", 3 hidden")));
    model.CheckAllDuplicateFiles(true);
    QCOMPARE(model.Totals().CheckedFiles, 4);
    QCOMPARE(model.Totals().HiddenCheckedFiles, 2);
    model.ShowHiddenFolders();
    QCOMPARE(model.Totals().HiddenFiles, 0);
    QCOMPARE(model.Totals().CheckedFiles, 6);  // p.jpg stayed unchecked while it was hidden
  }

  // A delete or move takes the shown checked files only; hidden ones stay in their group as
  // copies to keep. A file never checkable is never a target.
  void HiddenCheckedRowsAreLeftAlone() {
    TDuplicateListModel model;
    model.Fill(Sample());
    model.CheckAllDuplicateFiles(true);
    model.SetFilterText(QStringLiteral("/home/"));  // every group has a file below /home/
    model.HideFolder("/data");
    const std::vector<TCheckedGroup> snapshot = model.CheckedSnapshot();
    std::vector<std::string> targets;
    for (const TCheckedGroup& group : snapshot) {
      for (const std::size_t t : group.Targets) targets.push_back(group.Group.Files[t]->FilePath);
    }
    const std::vector<std::string> expected = {"/pics/p.JPG",     "/home/ann/p.jpg",
                                               "/home/Zed/b.txt", "/home/ann/a.txt",
                                               "/home/ann/c.txt", "/home/Zed/\xC3\x9C.txt"};
    QVERIFY(targets == expected);
    QCOMPARE(snapshot.back().Group.Files.size(), std::size_t{3});  // /data/c.txt kept in it
    QCOMPARE(model.Totals().HiddenCheckedFiles, 1);

    model.ShowHiddenFolders();
    model.SetFilterText(QString());
    const QModelIndex first = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
    model.SetNeverCheckable(static_cast<TFileRowId>(model.FileRowOfIndex(first)));
    QVERIFY(!(model.flags(first) & Qt::ItemIsUserCheckable));
    QVERIFY(!model.setData(first, Qt::Checked, Qt::CheckStateRole));
    model.CheckAllDuplicateFiles(true);
    QCOMPARE(first.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    QCOMPARE(model.CheckedSnapshot().front().Targets, std::vector<std::size_t>{1});
  }

  void RowActionsOnFolders() {
    TDuplicateListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.Fill(Sample());
    model.CheckAllDuplicateFiles(false);
    QCOMPARE(model.CheckFolder("/home/ann", true), 3);
    QCOMPARE(model.Totals().CheckedFiles, 3);
    QCOMPARE(model.CheckFolder("/home", true), 0);  // only files directly inside
    const QModelIndex txt2 = model.index(1, 0, model.index(1, 0));
    model.KeepOnly(model.index(2, 0, txt2));
    std::vector<bool> checks;
    for (int f = 0; f < 3; ++f) {
      checks.push_back(model.index(f, 0, txt2).data(Qt::CheckStateRole).value<Qt::CheckState>() ==
                       Qt::Checked);
    }
    QVERIFY((checks == std::vector<bool>{true, true, false}));
  }
};

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TDuplicateListShownTest)
#include "DuplicateListShown_test.moc"
