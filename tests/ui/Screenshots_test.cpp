// Steps the wizard through every page on a small tree with duplicates and checks that each
// page is laid out whole: the window keeps its size and no text is cut off. With
// BRINDLE_SCREENSHOT_DIR set, it also saves a picture of each page there and lists the
// machine's real volumes on the drive page (scripts/screenshots.sh runs it so under Xvfb).

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

#include "WizardTestSupport.h"
#include "platform/Mounts.h"
#include "store/Journal.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/HistoryDialog.h"
#include "ui/dialogs/OperatorDialog.h"
#include "ui/dialogs/SelectByRuleDialog.h"
#include "ui/models/DuplicateListModel.h"
#include "ui/pages/DrivePage.h"
#include "ui/pages/DuplicateListPage.h"
#include "ui/views/DuplicateListMenu.h"

namespace brindle::test {

namespace {

constexpr QSize kClientSize(902, 644);

QString ScreenshotFolder() {
  return qEnvironmentVariable("BRINDLE_SCREENSHOT_DIR");
}

// Labels on the shown page whose text needs more room than they have.
QStringList ClippedLabels(const QWidget& window) {
  QStringList clipped;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window) || label->text().isEmpty() || label->wordWrap()) continue;
    const QRect area(label->mapTo(&window, QPoint(0, 0)), label->size());
    const bool tooNarrow = label->width() < label->sizeHint().width();
    const bool outside = !window.rect().contains(area);
    if (tooNarrow || outside)
      clipped << QStringLiteral("%1 \"%2\" (%3 px wide, needs %4)")
                     .arg(label->objectName(), label->text())
                     .arg(label->width())
                     .arg(label->sizeHint().width());
  }
  return clipped;
}

// False when the widget cannot be drawn or, when asked for, its picture cannot be saved.
bool Capture(QWidget& widget, const QString& name) {
  QCoreApplication::processEvents();
  const QPixmap picture = widget.grab();
  if (picture.isNull()) return false;
  const QString folder = ScreenshotFolder();
  return folder.isEmpty() || picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace

class TScreenshotsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void EveryPageIsWhole();
  void WindowStartsCentredOnItsScreen();
  void ReservedPlacesFitBesideEverything();
  void HistoryAndUndoDialogsAreWhole();
};

// The history of runs with each kind of run and state, and the progress of an undo.
void TScreenshotsTest::HistoryAndUndoDialogsAreWhole() {
  const std::int64_t now = NowNs();
  auto run = [now](std::int64_t id, std::int64_t minutesAgo, TJournalAction action,
                   std::int64_t files, std::int64_t bytes, std::int64_t undone) {
    TJournalRun made;
    made.Id = id;
    made.StartedNs = now - minutesAgo * 60'000'000'000;
    made.FinishedNs = now;
    made.Action = action;
    made.Files = files;
    made.Bytes = bytes;
    made.Undone = undone;
    return made;
  };
  std::vector<TJournalRun> runs{run(4, 0, TJournalAction::jaUndo, 2, 8192, 0),
                                run(3, 1, TJournalAction::jaTrash, 3, 12288, 2),
                                run(2, 60, TJournalAction::jaMove, 12, 73'400'320, 12),
                                run(1, 1440, TJournalAction::jaDelete, 40, 1'200'000, 0)};
  runs[0].UndoOf = 3;
  runs[2].MoveTarget = "/home/user/Duplicates";
  THistoryDialog history(runs, nullptr);
  history.show();
  QVERIFY(QTest::qWaitForWindowExposed(&history));
  QVERIFY2(ClippedLabels(history).isEmpty(), qPrintable(ClippedLabels(history).join(", ")));
  QVERIFY(Capture(history, QStringLiteral("history")));

  TfrmOperator progress(nullptr);
  progress.SetProcessMode(TProcessMode::pmDelete);
  progress.SetCaption(QStringLiteral("Undo last operation"));
  progress.SetOriginalFile(QStringLiteral("/home/user/Pictures/2023/holiday/IMG_0042.JPG"));
  progress.SetProgress(2, 3);
  progress.show();
  QVERIFY(QTest::qWaitForWindowExposed(&progress));
  QVERIFY2(ClippedLabels(progress).isEmpty(), qPrintable(ClippedLabels(progress).join(", ")));
  QVERIFY(Capture(progress, QStringLiteral("undo-progress")));
  progress.CloseAfterTask();
}

void TScreenshotsTest::EveryPageIsWhole() {
  TWizardFixture fixture;
  const QByteArray song(48'000, 's');
  const QByteArray photo(96'000, 'p');
  fixture.WriteFile(QStringLiteral("Music/song.mp3"), song);
  fixture.WriteFile(QStringLiteral("Backup/Music/song.mp3"), song);
  fixture.WriteFile(QStringLiteral("Backup/Old/song copy.mp3"), song);
  fixture.WriteFile(QStringLiteral("Pictures/beach.jpg"), photo);
  fixture.WriteFile(QStringLiteral("Backup/beach.jpg"), photo);
  fixture.WriteFile(QStringLiteral("Documents/report.pdf"), QByteArray(20'000, 'r'));
  fixture.WriteFile(QStringLiteral("Backup/report.pdf"), QByteArray(20'000, 'r'));
  fixture.WriteFile(QStringLiteral("Downloads/setup.zip"), QByteArray(64'000, 'z'));
  fixture.WriteFile(QStringLiteral("Backup/setup.zip"), QByteArray(64'000, 'z'));
  fixture.WriteFile(QStringLiteral("Music/other.mp3"), QByteArray(48'000, 'o'));

  std::vector<std::string> roots{fixture.Drive()};
  if (!ScreenshotFolder().isEmpty()) {
    QVERIFY(QDir().mkpath(ScreenshotFolder()));
    for (const std::string& root : ListVolumeRoots()) roots.push_back(root);
  }
  auto window = fixture.MakeWindow({}, roots);
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));

  // Cut-off texts are gathered over all pages, so that one run names every one of them.
  QStringList clipped;
  const auto checkPage = [&](const char* page, const char* picture) {
    if (ActivePage(*window) != QLatin1String(page) || window->size() != kClientSize) return false;
    for (const QString& label : ClippedLabels(*window))
      clipped << QLatin1String(page) + QStringLiteral(": ") + label;
    return Capture(*window, QLatin1String(picture));
  };

  QVERIFY(checkPage("tabWizard", "1-welcome"));
  Click(*window, "btnNext");
  // Only the small tree is searched, whatever volumes are listed beside it.
  window->DrivePage()->CheckAllDrives(false);
  QVERIFY(window->DrivePage()->CheckDrive(fixture.Drive()));
  QVERIFY(checkPage("tabSelectDrive", "2-drives"));
  Click(*window, "btnNext");
  Click(*window, "btnAllFiletype");
  QVERIFY(checkPage("tabSelectType", "3-file-types"));
  Click(*window, "btnNext");
  Find<QCheckBox>(*window, "chkFindSameContent")->setChecked(true);
  QVERIFY(checkPage("tabSearchOptions", "4-search-options"));
  Click(*window, "btnExecuteSearch");
  QTRY_VERIFY_WITH_TIMEOUT(!window->SearchControl().Busy(), 60'000);
  QVERIFY(LabelText(*window, "lblCompleteRate").contains(QStringLiteral("100%")));
  QVERIFY(fixture.Messages.empty());
  QVERIFY(checkPage("tabSearch", "5-search"));
  Click(*window, "btnDupDetails");
  QVERIFY(checkPage("tabDetails", "6-duplicate-list"));
  QVERIFY(LabelText(*window, "lblPageStatus").contains(QStringLiteral("duplicate files in")));
  // The list's new states: filtered and sorted, its row menu, its More menu, the progress.
  QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(Find<QLineEdit>(*window, "edtDupFilter"), QStringLiteral("backup"));
  auto* view = Find<QTreeView>(*window, "DuplicateFileListView");
  view->header()->sectionClicked(2);
  QVERIFY(LabelText(*window, "lblPageStatus").contains(QStringLiteral("hidden")) ||
          LabelText(*window, "lblPageStatus").contains(QStringLiteral("duplicate files")));
  QVERIFY(checkPage("tabDetails", "6b-duplicate-list-filtered-sorted"));
  auto& page = *static_cast<TDuplicateListPage*>(Find(*window, "tabDetails"));
  const QModelIndex firstFile =
      view->model()->index(0, 0, view->model()->index(0, 0, view->model()->index(0, 0)));
  auto* rowMenu =
      TDuplicateListMenu(view, page.Model(), page.Operations()).BuildMenu(firstFile, window.get());
  rowMenu->show();
  QVERIFY(Capture(*rowMenu, QStringLiteral("6c-row-menu")));
  delete rowMenu;
  page.MoreMenu()->show();
  QVERIFY(Capture(*page.MoreMenu(), QStringLiteral("6d-more-menu")));
  page.MoreMenu()->hide();
  {
    TfrmOperator progress(window.get());
    progress.SetProcessMode(TProcessMode::pmDelete);
    progress.SetOriginalFile(QStringLiteral("/home/someone/Backup/Music/song.mp3"));
    progress.SetProgress(3, 10);
    progress.show();
    QVERIFY(Capture(progress, QStringLiteral("6e-progress")));
    progress.CloseAfterTask();
  }
  // Select by Rule: the dialog over the list, then the list with a reference folder applied.
  Find<QLineEdit>(*window, "edtDupFilter")->clear();
  page.SelectByRule();
  auto* rules = page.findChild<TfrmSelectByRule*>();
  QVERIFY(rules != nullptr);
  rules->SetRules({QStringLiteral("newest"), QStringLiteral("shortest-path")});
  rules->SetReferenceFolders({QString::fromStdString(fixture.Drive()) + QStringLiteral("/Backup")});
  QVERIFY(rules->PreviewText().contains(QStringLiteral("will be checked")));
  QVERIFY(Capture(*rules, QStringLiteral("6f-select-by-rule")));
  Find<QPushButton>(*rules, "btnApplyRule")->click();
  view->expandAll();
  QVERIFY(LabelText(*window, "lblPageStatus").contains(QStringLiteral("Checked by rule")));
  QVERIFY(checkPage("tabDetails", "6g-duplicate-list-reference-folder"));

  TAboutForm about(window.get());
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  for (const QString& label : ClippedLabels(about))
    clipped << QStringLiteral("AboutForm: ") + label;
  QVERIFY(Capture(about, QStringLiteral("7-about")));
  about.close();
  QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
}

void TScreenshotsTest::WindowStartsCentredOnItsScreen() {
  TWizardFixture fixture;
  auto window = fixture.MakeWindow();
  QVERIFY(window->screen() != nullptr);
  QCOMPARE(window->geometry().center(), window->screen()->availableGeometry().center());
}

// The places kept for later features, shown one at a time: each lies inside its parent and
// overlaps none of the parent's other widgets, shown or hidden (those show on other pages or
// in other states). The filter, Select by Rule..., More..., the saved-results link and the
// reference folders' line show now that their features exist.
void TScreenshotsTest::ReservedPlacesFitBesideEverything() {
  TWizardFixture fixture;
  auto window = fixture.MakeWindow();
  window->show();  // lays the pages out at their size
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  auto* pages = Find<QStackedWidget>(*window, "nbNavigator");
  for (const char* name :
       {"edtDupFilter", "btnDupSelectByRule", "btnDupMore", "lblPageStatus", "btnOpenSavedResults",
        "lblReferenceFolders", "btnEditReferenceFolders"}) {
    QWidget* reserved = Find(*window, name);
    QVERIFY2(reserved != nullptr, name);
    const bool live = std::string_view(name) == "edtDupFilter" ||
                      std::string_view(name) == "btnDupSelectByRule" ||
                      std::string_view(name) == "btnDupMore" ||
                      std::string_view(name) == "btnOpenSavedResults" ||
                      std::string_view(name) == "lblReferenceFolders" ||
                      std::string_view(name) == "btnEditReferenceFolders";
    QVERIFY2(reserved->isHidden() != live, name);
    QWidget* parent = reserved->parentWidget();
    // A page takes its size when it is the current one.
    if (parent->parentWidget() == pages) pages->setCurrentWidget(parent);
    QVERIFY2(parent->rect().contains(reserved->geometry()), name);
    for (const QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == reserved) continue;
      QVERIFY2(!other->geometry().intersects(reserved->geometry()),
               qPrintable(
                   QStringLiteral("%1 overlaps %2").arg(QLatin1String(name), other->objectName())));
    }
  }
}

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TScreenshotsTest)
#include "Screenshots_test.moc"
