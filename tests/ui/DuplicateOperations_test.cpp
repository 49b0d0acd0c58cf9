// Delete and Move to Folder of the duplicate list on real temporary files: the task runs in
// the background, rows go as files are done, and the questions and the summary are answered
// and recorded by the test. The progress dialog on its own at the end.

#include "ui/DuplicateOperations.h"

#include <QAbstractItemModelTester>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <thread>
#include <vector>

#include "common/DateTime.h"
#include "platform/FileOperations.h"
#include "support/FaultySysCalls.h"
#include "support/PlatformTree.h"

namespace brindle::test {
namespace {

struct TMessage {
  QString Title;
  QString Text;
  TCommonButtons Buttons;
  TTaskDialogIcon Icon = TTaskDialogIcon::tiBlank;
};

// The main window's stand-in: it counts the progress dialog's cancel requests.
class TOwnerWindow : public QWidget {
 public:
  std::atomic<int> CancelRequests{0};

  void CountCancelRequests(TfrmOperator* dialog) {
    QObject::connect(dialog, &TfrmOperator::CancelRequested, this, [this] { ++CancelRequests; });
  }
};

bool WriteBytes(const std::string& path, const std::string& content) {
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  return file.good();
}

// A result built from real files, the list over it and the operations, with every dialog
// answered by the test.
class TFixture {
 public:
  TFixture() : Root(QFile::encodeName(Dir.path()).toStdString()) {}

  std::string Path(const std::string& relative) const { return Root + "/" + relative; }

  std::string Write(const std::string& relative, const std::string& content) {
    const std::string path = Path(relative);
    if (!WriteBytes(path, content)) qWarning("cannot write %s", path.c_str());
    return path;
  }

  // The files must exist: the group records them as the search would have seen them.
  void AddGroup(const std::string& extension, std::int32_t number,
                std::initializer_list<std::string> paths, bool proven = true) {
    TDuplicateGroup& group = Maps[extension][number];
    group.ContentProven = proven;
    for (const std::string& path : paths) {
      auto file = std::make_unique<TFileProperties>();
      file->FilePath = path;
      if (!QueryFileIdentity(path, file->FileIdentity)) qWarning("no identity: %s", path.c_str());
      file->FileSize = file->FileIdentity.Size;
      file->FileModifieddatetime = UnixToDateTime(file->FileIdentity.ModifiedNs / 1'000'000'000);
      group.Files.push_back(std::move(file));
    }
  }

  void Start() {
    Model.Fill(Maps);
    Ops = std::make_unique<TDuplicateOperations>(
        Model, &Window,
        [this](const QString& title, const QString& text, TCommonButtons buttons,
               TTaskDialogIcon icon) {
          Messages.push_back({title, text, buttons, icon});
          if (!buttons.Contains(TCommonButton::cbYes)) return kModalResultOk;
          if (Replies.empty()) return kModalResultYes;
          const int reply = Replies.front();
          Replies.pop_front();
          return reply;
        });
    Ops->SetDeleteQuestionHandler([this](const TDeleteQuestion& question) {
      DeleteQuestions.push_back(question);
      return DeleteAnswer;
    });
    Ops->SetFolderPicker([this](const QString& instruction) {
      PickerInstruction = instruction;
      return Folder;
    });
  }

  // Runs a click; when it started a task, waits for its end. False when the end never came.
  bool Run(void (TDuplicateOperations::*click)()) {
    QSignalSpy ended(Ops.get(), &TDuplicateOperations::OperationEnded);
    (Ops.get()->*click)();
    if (Ops->Running()) {
      if (!Ops->OperatorDialog() || !Ops->OperatorDialog()->isVisible()) return false;
      if (Window.isEnabled()) return false;
      Window.CountCancelRequests(Ops->OperatorDialog());
      Token = &Ops->OperatorTask()->CancellationToken();
      if (!ended.wait(20'000)) return false;
    }
    return !Ops->Running() && Window.isEnabled() && Ops->OperatorDialog() == nullptr;
  }
  bool Delete(int radio = kRadioDeleteCompletely) {
    DeleteAnswer = {kModalResultYes, radio};
    return Run(&TDuplicateOperations::btnDupDeleteClick);
  }
  bool Move(const std::string& folder) {
    Folder = QFile::decodeName(QByteArray::fromStdString(folder));
    return Run(&TDuplicateOperations::btnDupMovetoClick);
  }

  // Every file row that shows path (a file can sit in two groups).
  std::vector<QModelIndex> RowsOf(const std::string& path) const {
    std::vector<QModelIndex> rows;
    for (int e = 0; e < Model.rowCount(); ++e) {
      const QModelIndex extension = Model.index(e, 0);
      for (int g = 0; g < Model.rowCount(extension); ++g) {
        const QModelIndex group = Model.index(g, 0, extension);
        for (int f = 0; f < Model.rowCount(group); ++f) {
          const QModelIndex file = Model.index(f, 0, group);
          if (Model.FilePathOfIndex(file) == path) rows.push_back(file);
        }
      }
    }
    return rows;
  }
  // The check of the first row that shows path; nothing when no row shows it.
  std::optional<bool> RowChecked(const std::string& path) const {
    const std::vector<QModelIndex> rows = RowsOf(path);
    if (rows.empty()) return std::nullopt;
    return rows.front().data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
  }
  void SetChecked(const std::string& path, bool checked) {
    for (const QModelIndex& file : RowsOf(path)) {
      (void)Model.setData(file, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
  }

  // From the task's thread, just before the system call named: has the GUI thread run step
  // and holds the task there until it has been told to stop (at most ten seconds).
  void StopDuring(TFaultySysCalls& calls, TCall call, std::function<void()> step) {
    calls.Before(call, 1, [this, step = std::move(step)] {
      QMetaObject::invokeMethod(&Window, step, Qt::QueuedConnection);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < until) {
        const TCancellationToken* token = Token.load();
        if (token != nullptr && token->IsSignalled()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }

  QTemporaryDir Dir;
  std::string Root;
  TDuplicateFileMaps Maps;
  TDuplicateListModel Model;
  TOwnerWindow Window;
  std::unique_ptr<TDuplicateOperations> Ops;
  std::vector<TMessage> Messages;
  std::deque<int> Replies;
  std::vector<TDeleteQuestion> DeleteQuestions;
  TDeleteAnswer DeleteAnswer;
  QString Folder;
  QString PickerInstruction;
  std::atomic<const TCancellationToken*> Token{nullptr};
};

}  // namespace

class TDuplicateOperationsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Default checks: every file but the first of each group goes; the rows stay for the first.
  void DeleteCompletely() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same"),
               c = t.Write("3/a.txt", "same");
    const auto x = t.Write("1/x.mp3", "tune"), y = t.Write("2/x.mp3", "tune");
    t.AddGroup("txt", 1, {a, b, c});
    t.AddGroup("mp3", 4, {x, y});
    t.Start();
    QAbstractItemModelTester tester(&t.Model,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(t.Delete());

    QCOMPARE(t.DeleteQuestions.size(), std::size_t{1});
    const TDeleteQuestion& question = t.DeleteQuestions[0];
    QCOMPARE(question.Title, QStringLiteral("Delete Files"));
    QCOMPARE(question.Instruction, QStringLiteral("Delete selected duplicate files"));
    QCOMPARE(question.Content,
             QStringLiteral("Attention: the selected files will be removed completely."));
    QCOMPARE(question.Radios.size(), std::size_t{2});
    QCOMPARE(question.Radios[1].second, QStringLiteral("Delete to recycle bin"));
    QCOMPARE(question.DefaultRadio, kRadioDeleteCompletely);

    QVERIFY(PathExists(a) && PathExists(x));
    QVERIFY(!PathExists(b) && !PathExists(c) && !PathExists(y));
    QCOMPARE(t.RowChecked(a), std::optional<bool>(false));
    QCOMPARE(t.RowChecked(b), std::nullopt);
    QCOMPARE(t.Model.rowCount(t.Model.index(0, 0, t.Model.index(1, 0))), 1);
    QVERIFY(t.Messages.empty());  // nothing left undone, nothing to tell
    QCOMPARE(t.Ops->LastReport().Tally.Done, 3);
  }

  void DeleteToTrash() {
    TFixture t;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const std::string data = t.Path("data");
    QDir().mkpath(QString::fromStdString(data));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data));
    const auto a = t.Write("1/b.txt", "same"), b = t.Write("2/b.txt", "same");
    t.AddGroup("txt", 1, {a, b});
    t.Start();
    const bool ran = t.Delete(kRadioDeleteToRecycleBin);
    if (oldData.isNull()) {
      qunsetenv("XDG_DATA_HOME");
    } else {
      qputenv("XDG_DATA_HOME", oldData);
    }
    QVERIFY(ran);
    QVERIFY(PathExists(a) && !PathExists(b));
    QCOMPARE(ReadFile(data + "/Trash/files/b.txt"), std::string("same"));
    const std::string info = ReadFile(data + "/Trash/info/b.txt.trashinfo");
    QVERIFY(info.rfind("[Trash Info]\n", 0) == 0);
    QVERIFY(info.find("Path=") != std::string::npos);
    QVERIFY(info.find("DeletionDate=") != std::string::npos);
  }

  void MoveAvoidsEveryTakenName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");  // names already in the target; "dir:" a folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << "a.txt" << QStringList{} << "a.txt";
    QTest::newRow("a.txt and a_1.txt taken")
        << "a.txt" << QStringList{"a.txt", "a_1.txt"} << "a_2.txt";
    QTest::newRow("no extension") << "README" << QStringList{"README"} << "README_1";
    QTest::newRow("two dots") << "x.tar.gz" << QStringList{"x.tar.gz"} << "x.tar_1.gz";
  }
  void MoveAvoidsEveryTakenName() {
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    TFixture t;
    const std::string file = name.toStdString();
    const auto keep = t.Write("keep/" + file, "content"),
               source = t.Write("src/" + file, "content");
    const std::string target = t.Path("target");
    QDir().mkpath(QString::fromStdString(target));
    for (const QString& other : taken) (void)t.Write("target/" + other.toStdString(), "other");
    t.AddGroup("x", 1, {keep, source});
    t.Start();
    QVERIFY(t.Move(target));
    QCOMPARE(t.PickerInstruction, QStringLiteral("Please select a folder"));
    QVERIFY(!PathExists(source));
    QCOMPARE(ReadFile(target + "/" + expected.toStdString()), std::string("content"));
    for (const QString& other : taken) {
      QCOMPARE(ReadFile(target + "/" + other.toStdString()), std::string("other"));
    }
    QCOMPARE(t.RowChecked(source), std::nullopt);
  }

  // A folder that has the file's name is in the way: the move takes the next number, and
  // the folder stays as it was.
  void MoveWithAFolderInTheWay() {
    TFixture t;
    const auto keep = t.Write("keep/a.txt", "content"), source = t.Write("src/a.txt", "content");
    const std::string target = t.Path("target");
    QDir().mkpath(QString::fromStdString(target + "/a.txt"));
    t.AddGroup("txt", 1, {keep, source});
    t.Start();
    QVERIFY(t.Move(target));
    QVERIFY(!PathExists(source));
    QCOMPARE(ReadFile(target + "/a_1.txt"), std::string("content"));
    QVERIFY(QFileInfo(QString::fromStdString(target + "/a.txt")).isDir());
    QCOMPARE(t.RowChecked(source), std::nullopt);
  }

  void MoveAcrossFilesystems() {
    TTinyTmpfs tmpfs("4M");
    if (!tmpfs.Mounted()) QSKIP("mounting a tmpfs is not allowed here");
    TFixture t;
    const auto keep = t.Write("1/song.mp3", std::string(100'000, 's'));
    const auto source = t.Write("2/song.mp3", std::string(100'000, 's'));
    t.AddGroup("mp3", 1, {keep, source});
    t.Start();
    QVERIFY(t.Move(tmpfs.Root()));
    QVERIFY(!PathExists(source));
    QCOMPARE(ReadFile(tmpfs.Root() + "/song.mp3"), std::string(100'000, 's'));
    QCOMPARE(ListFolder(tmpfs.Root()), std::vector<std::string>{"song.mp3"});
  }

  // Files changed or a kept copy gone since the search: skipped, rows stay checked, and the
  // summary tells how many and why.
  void ChangedSinceTheSearch() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same");
    const auto k = t.Write("1/k.txt", "keep"), l = t.Write("2/k.txt", "keep"),
               m = t.Write("3/k.txt", "keep");
    t.AddGroup("txt", 1, {a, b});
    t.AddGroup("txt", 2, {k, l, m});
    t.Start();
    QVERIFY(WriteBytes(b, "different now"));
    QVERIFY(QFile::remove(QString::fromStdString(k)));  // the copy to keep of group 2
    QVERIFY(t.Delete());
    QVERIFY(PathExists(b) && PathExists(l) && PathExists(m));
    QCOMPARE(t.RowChecked(b), std::optional<bool>(true));
    QCOMPARE(t.RowChecked(l), std::optional<bool>(true));
    QCOMPARE(t.Messages.size(), std::size_t{1});
    const QString text = t.Messages[0].Text;
    QCOMPARE(t.Messages[0].Title, QStringLiteral("Delete Files"));
    QVERIFY2(text.startsWith(QStringLiteral("0 files removed. 3 files were left")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("1 file: changed since the search")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("2 files: the copy to keep is missing or changed")),
             qPrintable(text));
  }

  // A, B, C, D with C unticked to keep it and D far below: B and D go, A and C stay.
  void RowsActOnTheirOwnFile() {
    TFixture t;
    std::vector<std::string> files;
    for (const char* folder : {"A", "B", "C", "D"})
      files.push_back(t.Write(std::string(folder) + "/f.txt", "same"));
    t.AddGroup("txt", 1, {files[0], files[1], files[2], files[3]});
    t.Start();
    t.SetChecked(files[2], false);
    QVERIFY(t.Delete());
    QVERIFY(PathExists(files[0]) && PathExists(files[2]));
    QVERIFY(!PathExists(files[1]) && !PathExists(files[3]));
    QCOMPARE(t.RowChecked(files[2]), std::optional<bool>(false));
    QVERIFY(t.Messages.empty());
  }

  // The second file fails: the batch goes on, that row stays checked, the cause is told.
  void FailureInTheMiddle() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same"),
               c = t.Write("3/a.txt", "same"), d = t.Write("4/a.txt", "same");
    t.AddGroup("txt", 1, {a, b, c, d});
    t.Start();
    TFaultySysCalls calls;
    calls.FailOn(TCall::UnlinkAt, 2, EACCES);
    QVERIFY(t.Delete());
    QVERIFY(PathExists(a) && !PathExists(b) && PathExists(c) && !PathExists(d));
    QCOMPARE(t.RowChecked(c), std::optional<bool>(true));
    QCOMPARE(t.RowChecked(b), std::nullopt);
    QCOMPARE(t.Messages.size(), std::size_t{1});
    QVERIFY2(t.Messages[0].Text.contains(QStringLiteral("Permission denied")),
             qPrintable(t.Messages[0].Text));
    QCOMPARE(t.Ops->LastReport().Tally.NotActedOn(), 1);
  }

  // Cancel finishes the file in hand and stops before the next; while the task runs, Delete
  // and Move do nothing.
  void CancelAfterTheFirstFile() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same"),
               c = t.Write("3/a.txt", "same");
    t.AddGroup("txt", 1, {a, b, c});
    t.Start();
    TFaultySysCalls calls;
    std::size_t questionsWhileRunning = 0;
    t.StopDuring(calls, TCall::UnlinkAt, [&t, &questionsWhileRunning] {
      t.Ops->btnDupDeleteClick();
      t.Ops->btnDupMovetoClick();
      questionsWhileRunning = t.DeleteQuestions.size() + t.Messages.size();
      QTest::mouseClick(t.Ops->OperatorDialog()->findChild<QPushButton*>("btnCancel"),
                        Qt::LeftButton);
    });
    QVERIFY(t.Delete());
    QCOMPARE(questionsWhileRunning, std::size_t{1});  // the confirmation that started it
    QCOMPARE(t.Window.CancelRequests.load(), 1);
    QVERIFY(!PathExists(b) && PathExists(c));
    QCOMPARE(t.RowChecked(c), std::optional<bool>(true));
    QCOMPARE(t.Ops->LastReport().Tally.Cancelled, 1);
    QVERIFY(t.Messages.empty());  // a cancel is the user's own choice
  }

  // Closing the progress dialog (or Escape) asks to cancel; the dialog stays until the end.
  void ClosingTheDialogCancels() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same"),
               c = t.Write("3/a.txt", "same");
    t.AddGroup("txt", 1, {a, b, c});
    t.Start();
    TFaultySysCalls calls;
    bool stayed = false;
    t.StopDuring(calls, TCall::UnlinkAt, [&t, &stayed] {
      TfrmOperator* dialog = t.Ops->OperatorDialog();
      dialog->close();
      QTest::keyClick(dialog, Qt::Key_Escape);
      stayed = dialog->isVisible();
    });
    QVERIFY(t.Delete());
    QVERIFY(stayed);
    QVERIFY(t.Window.CancelRequests.load() >= 1);
    QVERIFY(!PathExists(b) && PathExists(c));
  }

  // Closing the main window during a run cancels and waits for the file in hand.
  void ClosingTheWindowWaits() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same"),
               c = t.Write("3/a.txt", "same");
    t.AddGroup("txt", 1, {a, b, c});
    t.Start();
    t.Window.show();
    TFaultySysCalls calls;
    bool finishedAtClose = false;
    t.StopDuring(calls, TCall::UnlinkAt, [&t, &finishedAtClose] {
      const TTaskPtr task = t.Ops->OperatorTask();
      t.Window.close();
      finishedAtClose = task != nullptr && task->Finished();
    });
    QVERIFY(t.Delete());
    QVERIFY(finishedAtClose);
    QVERIFY(!PathExists(b) && PathExists(c));
  }

  // A cancel asked for while nothing runs is not kept for the next run.
  void CancelWithNothingRunning() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same");
    t.AddGroup("txt", 1, {a, b});
    t.Start();
    t.Ops->CancelOperation();
    QVERIFY(t.Delete());
    QVERIFY(PathExists(a) && !PathExists(b));
    QCOMPARE(t.Ops->LastReport().Tally.Cancelled, 0);
  }

  // Nothing checked, No, a cancelled picker, a folder that vanished: nothing changes.
  void NothingHappens() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same");
    t.AddGroup("txt", 1, {a, b});
    t.Start();

    t.DeleteAnswer = {kModalResultNo, kRadioDeleteCompletely};
    QVERIFY(t.Run(&TDuplicateOperations::btnDupDeleteClick));
    t.Folder.clear();
    QVERIFY(t.Run(&TDuplicateOperations::btnDupMovetoClick));
    QVERIFY(t.Messages.empty());
    QVERIFY(PathExists(b));
    QCOMPARE(t.RowChecked(b), std::optional<bool>(true));

    // The folder goes while the user answers the question about a group with every file
    // checked.
    t.Model.CheckAllDuplicateFiles(true);
    const std::string target = t.Path("target");
    QDir().mkpath(QString::fromStdString(target));
    t.Ops->SetMessageHandler([&t, target](const QString& title, const QString& text,
                                          TCommonButtons buttons, TTaskDialogIcon icon) {
      t.Messages.push_back({title, text, buttons, icon});
      QDir(QString::fromStdString(target)).removeRecursively();
      return buttons.Contains(TCommonButton::cbYes) ? kModalResultYes : kModalResultOk;
    });
    QVERIFY(t.Move(target));
    QCOMPARE(t.Messages.size(), std::size_t{2});
    QCOMPARE(t.Messages[1].Text,
             QStringLiteral("The target folder no longer exists. No file was moved."));
    QVERIFY(PathExists(a) && PathExists(b));

    t.Model.CheckAllDuplicateFiles(false);
    t.Messages.clear();
    QVERIFY(t.Delete());
    QVERIFY(t.Move(target));
    QCOMPARE(t.Messages.size(), std::size_t{2});
    QCOMPARE(t.Messages[0].Title, QStringLiteral("Delete Files"));
    QCOMPARE(t.Messages[1].Title, QStringLiteral("Move to Folder"));
    for (const TMessage& message : t.Messages) {
      QCOMPARE(message.Text, QStringLiteral("No file is selected!"));
      QCOMPARE(message.Icon, TTaskDialogIcon::tiWarning);
    }
  }

  // A group with every file checked loses every copy only after one more Yes.
  void EmptyingAGroupNeedsConsent() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same");
    t.AddGroup("txt", 1, {a, b});
    t.Start();
    t.Model.CheckAllDuplicateFiles(true);
    t.Replies = {kModalResultNo};
    QVERIFY(t.Delete());
    QCOMPARE(t.Messages.size(), std::size_t{1});
    QVERIFY2(t.Messages[0].Text.startsWith(QStringLiteral("Every file is selected in 1 group")),
             qPrintable(t.Messages[0].Text));
    QVERIFY(PathExists(a) && PathExists(b));
    QCOMPARE(t.RowChecked(a), std::optional<bool>(true));

    t.Replies = {kModalResultYes};
    QVERIFY(t.Delete());
    QVERIFY(!PathExists(a) && !PathExists(b));
    QCOMPARE(t.Model.rowCount(t.Model.index(0, 0, t.Model.index(0, 0))), 0);
  }

  // Groups found by name or size alone: the confirmation says how many checked files are not
  // proven identical, and Yes is the consent to act on them.
  void UnprovenGroupsAreSaidAndConsented() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "one"), b = t.Write("2/a.txt", "two"),
               c = t.Write("3/a.txt", "three");
    t.AddGroup("txt", 1, {a, b, c}, false);
    t.Start();
    t.Replies = {kModalResultNo};  // the move's question
    const std::string target = t.Path("target");
    QDir().mkpath(QString::fromStdString(target));
    QVERIFY(t.Move(target));
    QCOMPARE(t.Messages.size(), std::size_t{1});
    QVERIFY2(t.Messages[0].Text.startsWith(QStringLiteral(
                 "2 of the selected files were found by name or size only: they are not proven "
                 "identical to the file kept in their group.")),
             qPrintable(t.Messages[0].Text));
    QVERIFY(PathExists(b) && PathExists(c));

    QVERIFY(t.Delete());
    QVERIFY(t.DeleteQuestions.back().Content.endsWith(
        QStringLiteral("not proven identical to the file kept in their group.")));
    QVERIFY(PathExists(a) && !PathExists(b) && !PathExists(c));
  }

  void ProgressDialog() {
    TOwnerWindow owner;
    TfrmOperator dialog(&owner);
    owner.CountCancelRequests(&dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Action"));
    QCOMPARE(dialog.size(), QSize(540, 265));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    auto* pages = dialog.findChild<QStackedWidget*>(QStringLiteral("nbOper"));
    QVERIFY(pages != nullptr);
    const struct {
      TProcessMode Mode;
      const char* Caption;
      const char* Page;
    } modes[] = {{TProcessMode::pmMovetoFolder, "Move to Folder", "tabMoveTo"},
                 {TProcessMode::pmDelete, "Delete Files", "tabDelete"},
                 {TProcessMode::pmCompression, "Compress Files", "tabCompress"},
                 {TProcessMode::pmReplaceWithLinks, "Replace with Links", "tabLink"}};
    for (const auto& mode : modes) {
      dialog.SetProcessMode(mode.Mode);
      QCOMPARE(dialog.windowTitle(), QString::fromLatin1(mode.Caption));
      QCOMPARE(pages->currentWidget()->objectName(), QString::fromLatin1(mode.Page));
    }
    for (const char* label : {"lblFromfile", "lblTofile", "lblDeletefile", "lblCompressFile"}) {
      QVERIFY(dialog.findChild<QLabel*>(label)->text().isEmpty());
    }
    dialog.SetProcessMode(TProcessMode::pmMovetoFolder);
    dialog.SetOriginalFile(QStringLiteral("/src/a.txt"));
    dialog.SetDestMoveFile(QStringLiteral("/dst/a_2.txt"));
    QCOMPARE(dialog.findChild<QLabel*>("lblFromfile")->text(), QStringLiteral("/src/a.txt"));
    QCOMPARE(dialog.findChild<QLabel*>("lblDeletefile")->text(), QStringLiteral("/src/a.txt"));
    QCOMPARE(dialog.findChild<QLabel*>("lblTofile")->text(), QStringLiteral("/dst/a_2.txt"));

    owner.show();
    owner.setEnabled(false);
    dialog.ShowOverOwner();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    QCOMPARE(owner.CancelRequests.load(), 2);
    QVERIFY(dialog.isVisible());
    dialog.CloseAfterTask();
    QVERIFY(!dialog.isVisible());
    QVERIFY(owner.isEnabled());
  }
};

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TDuplicateOperationsTest)
#include "DuplicateOperations_test.moc"
