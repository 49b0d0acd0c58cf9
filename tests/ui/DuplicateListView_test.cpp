// The duplicate list's view: held still while rows go and given back as it was, as often as
// the user deletes or moves, without anything left behind on it.

#include "ui/views/DuplicateListView.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <memory>
#include <string>

#include "platform/FileOperations.h"
#include "ui/DuplicateOperations.h"
#include "ui/models/DuplicateListModel.h"

namespace brindle::test {
namespace {

// Groups 1..count of "txt", each a kept copy and one checked copy, as real files in root.
TDuplicateFileMaps WriteGroups(const std::string& root, int count) {
  TDuplicateFileMaps maps;
  for (int number = 1; number <= count; ++number) {
    TDuplicateGroup& group = maps["txt"][number];
    group.ContentProven = true;
    for (const char* folder : {"keep", "copy"}) {
      const std::string dir = root + "/" + folder + std::to_string(number);
      QDir().mkpath(QString::fromStdString(dir));
      const std::string path = dir + "/f.txt";
      std::ofstream(path, std::ios::binary) << "group " << number;
      auto file = std::make_unique<TFileProperties>();
      file->FilePath = path;
      if (!QueryFileIdentity(path, file->FileIdentity)) qWarning("no identity: %s", path.c_str());
      file->FileSize = file->FileIdentity.Size;
      group.Files.push_back(std::move(file));
    }
  }
  return maps;
}

qsizetype SelectionModels(const QTreeView& view) {
  return view.findChildren<QItemSelectionModel*>().size();
}

bool EveryGroupOpen(const QTreeView& view, const TDuplicateListModel& model) {
  const QModelIndex extension = model.index(0, 0);
  if (!view.isExpanded(extension)) return false;
  for (int group = 0; group < model.rowCount(extension); ++group) {
    if (!view.isExpanded(model.index(group, 0, extension))) return false;
  }
  return true;
}

}  // namespace

class TDuplicateListViewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each freeze detaches the view behind a picture; its end shows the model again as it was:
  // columns, open rows, the current row while it is listed, and the same selection models.
  void FreezeGivesTheViewBack() {
    QTemporaryDir dir;
    TDuplicateListModel model;
    QWidget panel;
    panel.resize(800, 300);
    QTreeView* view = CreateDuplicateListView(&panel, &model);
    model.Fill(WriteGroups(QFile::encodeName(dir.path()).toStdString(), 4));
    panel.show();
    view->header()->resizeSection(1, 333);
    const QModelIndex extension = model.index(0, 0);
    view->setCurrentIndex(model.index(1, 0, model.index(3, 0, extension)));
    const std::int64_t current = model.FileRowOfIndex(view->currentIndex());
    QVERIFY(current >= 0);
    const qsizetype selectionModels = SelectionModels(*view);

    for (int group = 0; group < 4; ++group) {
      {
        TListViewFreeze freeze(view, &model);
        QVERIFY(view->model() == nullptr);
        auto* picture = panel.findChild<QLabel*>(QStringLiteral("DuplicateFileListPicture"));
        QVERIFY(picture != nullptr && picture->isVisible());
        // The last round takes the current row itself.
        QVERIFY(model.RemoveFileRow(static_cast<TFileRowId>(
            model.FileRowOfIndex(model.index(1, 0, model.index(group, 0, extension))))));
      }
      QVERIFY(view->model() == &model);
      QVERIFY(view->selectionModel()->model() == &model);
      QVERIFY(panel.findChild<QLabel*>(QStringLiteral("DuplicateFileListPicture")) == nullptr);
      QCOMPARE(view->header()->sectionSize(1), 333);
      QVERIFY(EveryGroupOpen(*view, model));
      QCOMPARE(model.FileRowOfIndex(view->currentIndex()), group < 3 ? current : -1);
      QCOMPARE(SelectionModels(*view), selectionModels);
    }
  }

  // Deletes and moves, one after another, leave the view holding what it held before.
  void RunsLeaveNoSelectionModelBehind() {
    QTemporaryDir dir;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    TDuplicateListModel model;
    QWidget window;
    QTreeView* view = CreateDuplicateListView(&window, &model);
    constexpr int kRuns = 4;
    model.Fill(WriteGroups(root, kRuns));
    window.show();
    int messages = 0;
    TDuplicateOperations operations(
        model, &window,
        [&messages](const QString&, const QString&, TCommonButtons, TTaskDialogIcon) {
          ++messages;
          return kModalResultOk;
        });
    operations.SetListView(view);
    operations.SetDeleteQuestionHandler([](const TDeleteQuestion&) {
      return TDeleteAnswer{kModalResultYes, kRadioDeleteCompletely};
    });
    operations.SetFolderPicker([&target](const QString&) { return target; });
    const qsizetype selectionModels = SelectionModels(*view);

    const QModelIndex extension = model.index(0, 0);
    for (int run = 0; run < kRuns; ++run) {
      model.CheckAllDuplicateFiles(false);
      QVERIFY(model.setData(model.index(1, 0, model.index(run, 0, extension)), Qt::Checked,
                            Qt::CheckStateRole));
      QSignalSpy ended(&operations, &TDuplicateOperations::OperationEnded);
      if (run % 2 == 0) {
        operations.btnDupDeleteClick();
      } else {
        operations.btnDupMovetoClick();
      }
      QVERIFY(ended.count() == 1 || ended.wait(20'000));
      QCOMPARE(operations.LastReport().Tally.Done, 1);
      QCOMPARE(SelectionModels(*view), selectionModels);
    }
    QCOMPARE(messages, 0);
    QVERIFY(view->model() == &model);
  }
};

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TDuplicateListViewTest)
#include "DuplicateListView_test.moc"
