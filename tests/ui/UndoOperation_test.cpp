// The journal through the wizard: a delete to the recycle bin undone from the list's
// operations on real temporary files (a taken place skipped and named), and runs whose journal
// cannot be written still acting and saying so.

#include "ui/UndoOperation.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "common/DateTime.h"
#include "platform/FileOperations.h"
#include "ui/DuplicateOperations.h"
#include "ui/RunJournal.h"
#include "ui/dialogs/OperatorDialog.h"

namespace brindle::test {
namespace {

struct TMessage {
  QString Title;
  QString Text;
};

bool WriteBytes(const std::string& path, const std::string& content) {
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  return file.good();
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool Exists(const std::string& path) {
  return QFileInfo::exists(QString::fromStdString(path));
}

// Points the journal at a folder for the life of the object.
class TDataHome {
 public:
  explicit TDataHome(const QString& folder) : FOld(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
  }
  ~TDataHome() { qputenv("XDG_DATA_HOME", FOld); }

 private:
  QByteArray FOld;
};

// Real files in one group each, the list over them, its operations and the undo, with every
// dialog answered Yes and recorded.
class TFixture {
 public:
  TFixture() : Root(QFile::encodeName(Files.path()).toStdString()), Home(Data.path()) {}

  std::string Write(const std::string& relative, const std::string& content) {
    const std::string path = Root + "/" + relative;
    if (!WriteBytes(path, content)) qWarning("cannot write %s", path.c_str());
    return path;
  }

  void AddGroup(std::int32_t number, std::initializer_list<std::string> paths) {
    TDuplicateGroup& group = Maps[".txt"][number];
    group.ContentProven = true;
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
    auto answer = [this](const QString& title, const QString& text, TCommonButtons,
                         TTaskDialogIcon) {
      Messages.push_back({title, text});
      return kModalResultYes;
    };
    Ops = std::make_unique<TDuplicateOperations>(Model, &Window, answer);
    Ops->SetDeleteQuestionHandler([this](const TDeleteQuestion& question) {
      Questions.push_back(question);
      return TDeleteAnswer{kModalResultYes, Radio};
    });
    Ops->SetFolderPicker([this](const QString&) { return Folder; });
    Undo = std::make_unique<TUndoOperation>(&Window, answer);
  }

  bool Act(void (TDuplicateOperations::*click)()) {
    QSignalSpy ended(Ops.get(), &TDuplicateOperations::OperationEnded);
    (Ops.get()->*click)();
    return ended.count() > 0 || ended.wait(20'000);
  }

  // Starts an undo; true when it ran with the progress dialog over the disabled window and
  // ended with the window usable again.
  bool RunUndo(void (TUndoOperation::*click)()) {
    QSignalSpy ended(Undo.get(), &TUndoOperation::UndoEnded);
    (Undo.get()->*click)();
    if (!Undo->Running()) return false;
    if (Undo->OperatorDialog() == nullptr || !Undo->OperatorDialog()->isVisible()) return false;
    if (Window.isEnabled()) return false;
    if (!ended.wait(20'000)) return false;
    return !Undo->Running() && Window.isEnabled();
  }

  QTemporaryDir Files;
  QTemporaryDir Data;
  std::string Root;
  TDataHome Home;
  TDuplicateFileMaps Maps;
  TDuplicateListModel Model;
  QWidget Window;
  std::unique_ptr<TDuplicateOperations> Ops;
  std::unique_ptr<TUndoOperation> Undo;
  std::vector<TMessage> Messages;
  std::vector<TDeleteQuestion> Questions;
  int Radio = kRadioDeleteToRecycleBin;
  QString Folder;
};

}  // namespace

class TUndoOperationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void UndoOfTrashRestoresTheFiles() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "first"), b = t.Write("2/a.txt", "first");
    const auto c = t.Write("1/c.txt", "second"), d = t.Write("2/c.txt", "second");
    t.AddGroup(1, {a, b});
    t.AddGroup(2, {c, d});
    t.Start();
    QVERIFY(t.Act(&TDuplicateOperations::btnDupDeleteClick));
    QCOMPARE(t.Questions.size(), 1u);
    QVERIFY(t.Questions[0].Amount.contains(CompleteDeleteLine()));
    QVERIFY(!Exists(b) && !Exists(d));
    // Somebody puts a new file where one of them was: the undo leaves it and names the path.
    QVERIFY(WriteBytes(d, "new"));

    QVERIFY(t.RunUndo(&TUndoOperation::UndoLast));
    QCOMPARE(ReadBytes(b), std::string("first"));
    QCOMPARE(ReadBytes(d), std::string("new"));
    QCOMPARE(t.Undo->LastReport().Restored, 1);
    QCOMPARE(t.Undo->LastReport().NotRestored, 1);
    QVERIFY(!t.Messages.empty());
    const QString summary = t.Messages.back().Text;
    QVERIFY2(summary.contains(QString::fromStdString(d)), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("1 file restored")), qPrintable(summary));

    // The run is partly undone now; the history offers it again, and the undo itself cannot
    // be undone.
    std::vector<TJournalRun> shown;
    t.Undo->SetHistoryPicker([&](const std::vector<TJournalRun>& runs) {
      shown = runs;
      return runs.empty() ? 0 : runs.front().Id;
    });
    const std::size_t before = t.Messages.size();
    t.Undo->ShowHistory();
    QVERIFY(!t.Undo->Running());
    QCOMPARE(shown.size(), 2u);
    QCOMPARE(shown[0].Action, TJournalAction::jaUndo);
    QCOMPARE(RunUndoneText(shown[1]), QStringLiteral("partly undone"));
    QCOMPARE(t.Messages.size(), before + 1);
    QCOMPARE(t.Messages.back().Text, QStringLiteral("An undo cannot itself be undone."));
  }

  void CompleteDeleteCannotBeUndone() {
    TFixture t;
    const auto a = t.Write("1/a.txt", "x"), b = t.Write("2/a.txt", "x");
    t.AddGroup(1, {a, b});
    t.Radio = kRadioDeleteCompletely;
    t.Start();
    QVERIFY(t.Act(&TDuplicateOperations::btnDupDeleteClick));
    QVERIFY(!Exists(b));
    t.Undo->UndoLast();
    QVERIFY(!t.Undo->Running());
    QCOMPARE(t.Messages.back().Text, QStringLiteral("A complete delete cannot be undone."));
  }

  // The data folder is a plain file: no journal. The runs still act, and say before they start
  // that they cannot be undone.
  void RunWithoutJournalStillActs() {
    QTemporaryDir data;
    const QString blocked = data.filePath(QStringLiteral("not-a-folder"));
    QVERIFY(WriteBytes(QFile::encodeName(blocked).toStdString(), "x"));
    {
      TFixture t;
      const TDataHome home(blocked);
      const auto a = t.Write("1/a.txt", "x"), b = t.Write("2/a.txt", "x");
      t.AddGroup(1, {a, b});
      // The trash lives in the data folder too, so this one deletes completely.
      t.Radio = kRadioDeleteCompletely;
      t.Start();
      QVERIFY(t.Act(&TDuplicateOperations::btnDupDeleteClick));
      QCOMPARE(t.Questions.size(), 1u);
      QVERIFY(t.Questions[0].Amount.contains(NotUndoableLine()));
      QVERIFY(Exists(a) && !Exists(b));
    }
    {
      TFixture t;
      const TDataHome home(blocked);
      const auto a = t.Write("1/a.txt", "x"), b = t.Write("2/a.txt", "x");
      t.AddGroup(1, {a, b});
      const QTemporaryDir target;
      t.Folder = target.path();
      t.Start();
      QVERIFY(t.Act(&TDuplicateOperations::btnDupMovetoClick));
      QCOMPARE(t.Messages.size(), 1u);
      QVERIFY(t.Messages[0].Text.startsWith(NotUndoableLine()));
      QVERIFY(Exists(a) && !Exists(b));
      QVERIFY(Exists(QFile::encodeName(target.filePath(QStringLiteral("a.txt"))).toStdString()));
      // Undo has no journal to read, and says so.
      t.Undo->UndoLast();
      QVERIFY(!t.Undo->Running());
      QVERIFY(t.Messages.back().Text.startsWith(
          QStringLiteral("The journal of operations cannot be opened")));
    }
  }
};

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TUndoOperationTest)
#include "UndoOperation_test.moc"
