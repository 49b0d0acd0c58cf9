// Replace with Links on real filesystems: the question (which kind, how many files and bytes,
// what a hard link shares), hard links and shared extents through the background task, rows
// that stay marked linked, and the summary of what was left. A tmpfs cannot share extents; a
// loop-mounted btrfs can. Both need root and are skipped, saying why, without it.

#include <sys/stat.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <optional>

#include "common/DateTime.h"
#include "platform/FileOperations.h"
#include "support/LoopFileSystem.h"
#include "support/RandomBytes.h"
#include "ui/DuplicateOperations.h"
#include "ui/views/DuplicateListView.h"

namespace brindle::test {
namespace {

struct TMessage {
  QString Title;
  QString Text;
};

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint64_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

void SavePicture(QWidget& widget, const char* name) {
  const QString folder = qEnvironmentVariable("BRINDLE_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  QCoreApplication::processEvents();
  widget.grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

// Groups of real files on a fresh filesystem, the list over them and the operations, with
// every dialog answered by the test.
class TFixture {
 public:
  TFixture(const char* type, int sizeMiB) : FileSystem(type, sizeMiB) {}

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = FileSystem.Root() + "/" + name;
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }

  void AddGroup(std::int32_t number, std::initializer_list<std::string> paths, bool proven = true) {
    TDuplicateGroup& group = Maps["txt"][number];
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
        Model, &Window, [this](const QString& title, const QString& text, TCommonButtons, auto) {
          Messages.push_back({title, text});
          return kModalResultOk;
        });
    Ops->SetDeleteQuestionHandler([this](const TDeleteQuestion& question) {
      Questions.push_back(question);
      return Answer;
    });
  }

  // Asks, answers with radio (or No), and waits for the end of the task when one started.
  bool Link(int radio, int reply = kModalResultYes) {
    Answer = {reply, radio};
    QSignalSpy ended(Ops.get(), &TDuplicateOperations::OperationEnded);
    Ops->ReplaceWithLinks();
    if (Ops->Running()) {
      if (Ops->OperatorDialog() == nullptr) return false;
      if (Ops->OperatorDialog()->windowTitle() != QStringLiteral("Replace with Links"))
        return false;
      if (!ended.wait(20'000)) return false;
    }
    return !Ops->Running() && Window.isEnabled();
  }

  // The first row that shows path.
  QModelIndex RowOf(const std::string& path) const {
    for (int e = 0; e < Model.rowCount(); ++e) {
      const QModelIndex extension = Model.index(e, 0);
      for (int g = 0; g < Model.rowCount(extension); ++g) {
        const QModelIndex group = Model.index(g, 0, extension);
        for (int f = 0; f < Model.rowCount(group); ++f) {
          const QModelIndex file = Model.index(f, 0, group);
          if (Model.FilePathOfIndex(file) == path) return file;
        }
      }
    }
    return {};
  }
  std::optional<bool> Checked(const std::string& path) const {
    const QModelIndex row = RowOf(path);
    if (!row.isValid()) return std::nullopt;
    return row.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
  }
  QString TypeText(const std::string& path) const {
    return RowOf(path).siblingAtColumn(4).data().toString();
  }

  TLoopFileSystem FileSystem;
  TDuplicateFileMaps Maps;
  TDuplicateListModel Model;
  QWidget Window;
  std::unique_ptr<TDuplicateOperations> Ops;
  std::vector<TMessage> Messages;
  std::vector<TDeleteQuestion> Questions;
  TDeleteAnswer Answer;
};

}  // namespace

class TLinkOperationsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every copy of a group of three becomes a hard link of the first; a group with every file
  // checked and a group found by size alone are left alone, and the question says so.
  void HardLinksKeepRowsMarked() {
    TFixture t("tmpfs", 16);
    if (!t.FileSystem.Ready()) QSKIP(t.FileSystem.SkipReason().c_str());
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same"),
               c = t.Write("3/a.txt", "same");
    const auto d = t.Write("1/d.txt", "other"), e = t.Write("2/d.txt", "other");
    const auto f = t.Write("1/f.txt", "one"), g = t.Write("2/f.txt", "two");
    t.AddGroup(1, {a, b, c});
    t.AddGroup(2, {d, e});
    t.AddGroup(3, {f, g}, false);
    t.Start();
    (void)t.Model.setData(t.RowOf(d), Qt::Checked, Qt::CheckStateRole);

    QVERIFY(t.Link(kRadioHardLinks));
    QCOMPARE(t.Questions.size(), std::size_t{1});
    const TDeleteQuestion& question = t.Questions.front();
    QCOMPARE(question.Title, QStringLiteral("Replace with Links"));
    QCOMPARE(question.DefaultRadio, kRadioShareExtents);
    QCOMPARE(question.Radios.size(), std::size_t{2});
    QCOMPARE(question.Radios[1].first, kRadioHardLinks);
    QVERIFY(question.Content.contains(QStringLiteral("share one owner, mode and set of times")));
    QVERIFY2(question.Amount.startsWith(QStringLiteral("2 files (8 bytes) in 1 group will be")),
             qPrintable(question.Amount));
    QVERIFY2(question.Amount.contains(QStringLiteral("3 files have no copy to link to")),
             qPrintable(question.Amount));

    QCOMPARE(InodeOf(b), InodeOf(a));
    QCOMPARE(InodeOf(c), InodeOf(a));
    QVERIFY(InodeOf(d) != InodeOf(e) && InodeOf(f) != InodeOf(g));
    for (const auto& [path, content] : {std::pair{a, "same"},
                                        {b, "same"},
                                        {c, "same"},
                                        {d, "other"},
                                        {e, "other"},
                                        {f, "one"},
                                        {g, "two"}}) {
      QCOMPARE(ReadAll(path), std::string(content));
    }
    // The linked rows stay, unchecked and marked; the others keep their checks.
    for (const std::string& linked : {b, c}) {
      QCOMPARE(t.Checked(linked), std::optional<bool>(false));
      QCOMPARE(t.TypeText(linked), QStringLiteral("Linked: hard link"));
    }
    QCOMPARE(t.TypeText(a), QString());
    QCOMPARE(t.Checked(d), std::optional<bool>(true));
    QCOMPARE(t.Checked(g), std::optional<bool>(true));
    QCOMPARE(t.Ops->LastReport().Tally.Done, 2);
    QVERIFY(t.Ops->LastDoneText().startsWith(QStringLiteral("Replaced by links: 2 files")));
    QCOMPARE(t.Messages.size(), std::size_t{1});
    QVERIFY2(t.Messages.front().Text.contains(QStringLiteral("3 files were left as they were")),
             qPrintable(t.Messages.front().Text));

    QTreeView view;
    view.resize(860, 240);
    view.setModel(&t.Model);
    view.expandAll();
    view.show();
    SavePicture(view, "link-rows-marked");
    TDeleteQuestionDialog dialog(question, nullptr);
    dialog.show();
    SavePicture(dialog, "link-question");
    TfrmOperator progress(nullptr);
    progress.SetProcessMode(TProcessMode::pmReplaceWithLinks);
    progress.SetOriginalFile(QString::fromStdString(b));
    progress.SetProgress(1, 2);
    progress.show();
    SavePicture(progress, "link-progress");
    progress.CloseAfterTask();
  }

  // A tmpfs cannot share extents: every file is skipped with that reason, nothing changes,
  // and the rows stay checked. No, and nothing checked, change nothing either.
  void SharedExtentsRefusedOnTmpfs() {
    TFixture t("tmpfs", 16);
    if (!t.FileSystem.Ready()) QSKIP(t.FileSystem.SkipReason().c_str());
    const auto a = t.Write("1/a.txt", "same"), b = t.Write("2/a.txt", "same");
    t.AddGroup(1, {a, b});
    t.Start();

    QVERIFY(t.Link(kRadioShareExtents, kModalResultNo));
    QVERIFY(t.Messages.empty());
    QVERIFY(t.Link(kRadioShareExtents));
    QVERIFY(InodeOf(a) != InodeOf(b));
    QCOMPARE(ReadAll(b), std::string("same"));
    QCOMPARE(t.Checked(b), std::optional<bool>(true));
    QCOMPARE(t.TypeText(b), QString());
    QCOMPARE(t.Messages.size(), std::size_t{1});
    QCOMPARE(t.Messages.front().Title, QStringLiteral("Replace with Links"));
    QVERIFY2(t.Messages.front().Text.contains(QStringLiteral("cannot share extents")),
             qPrintable(t.Messages.front().Text));
    SavePicture(t.Window, "link-summary-window");

    t.Model.CheckAllDuplicateFiles(false);
    t.Messages.clear();
    QVERIFY(t.Link(kRadioShareExtents));
    QCOMPARE(t.Questions.size(), std::size_t{2});
    QCOMPARE(t.Messages.size(), std::size_t{1});
    QCOMPARE(t.Messages.front().Text, QStringLiteral("No file is selected!"));
  }

  // On btrfs the kernel shares the extents: each file keeps its own inode and its bytes.
  void SharedExtentsOnBtrfs() {
    TFixture t("btrfs", 128);
    if (!t.FileSystem.Ready()) QSKIP(t.FileSystem.SkipReason().c_str());
    const std::string bytes = RandomBytes(256 * 1024, 7);
    const auto a = t.Write("1/a.txt", bytes), b = t.Write("2/a.txt", bytes);
    ::sync();
    t.AddGroup(1, {a, b});
    t.Start();

    QVERIFY(t.Link(kRadioShareExtents));
    QVERIFY(t.Messages.empty());
    QVERIFY(InodeOf(a) != InodeOf(b));
    QVERIFY(ReadAll(b) == bytes);
    QVERIFY(AllExtentsShared(b));
    QCOMPARE(t.TypeText(b), QStringLiteral("Linked: shared extents"));
    QCOMPARE(t.Checked(b), std::optional<bool>(false));
  }
};

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TLinkOperationsTest)
#include "LinkOperations_test.moc"
