// The wizard's page and button rules, its validation messages, and what Search hands to the
// search, through the widgets' object names.

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <future>

#include "WizardTestSupport.h"
#include "options/SearchRequest.h"
#include "search/DuplicateFileSearchControl.h"
#include "ui/MetroControls.h"
#include "ui/ProgressText.h"
#include "ui/pages/DrivePage.h"
#include "ui/pages/FileTypePage.h"
#include "ui/pages/ProgressPage.h"

namespace brindle::test {
namespace {

// The buttons of the bottom bar as the user sees them: "-" hidden, "d" shown but disabled,
// "e" shown and enabled; in the order Previous, Next, Search, Details.
QString ButtonStates(const QWidget& window) {
  QString states;
  for (const char* name : {"btnPrev", "btnNext", "btnExecuteSearch", "btnDupDetails"}) {
    const auto* button = Find<QAbstractButton>(window, name);
    states += button->isHidden()    ? QLatin1Char('-')
              : button->isEnabled() ? QLatin1Char('e')
                                    : QLatin1Char('d');
  }
  return states;
}

// While it lives, no thread can be started: a new thread asks for a stack larger than any the C
// library keeps for reuse, and the address space has no room left for one.
class TNoRoomForThreads {
 public:
  // Two steps together stop new threads. First, every thread created without its own attributes
  // asks for a kStack-sized stack. Then the soft address-space limit is set to the process's
  // current size plus a quarter of kStack, so no such stack can be mapped. The destructor undoes
  // both steps.
  TNoRoomForThreads() {
    // pthread_getattr_default_np and pthread_setattr_default_np are GNU extensions. They read and
    // set the attributes that apply to every thread created without attributes of its own.
    pthread_getattr_default_np(&FSavedAttributes);
    pthread_attr_t large;
    pthread_attr_init(&large);
    pthread_attr_setstacksize(&large, kStack);
    pthread_setattr_default_np(&large);
    pthread_attr_destroy(&large);
    // The saved limit keeps both the soft and the hard value for the destructor.
    getrlimit(RLIMIT_AS, &FSavedLimit);
    std::size_t pages = 0;
    // The first field of statm is the process's total size in pages. If the file cannot be read,
    // pages stays 0 and the limit becomes kStack / 4 on its own.
    std::ifstream("/proc/self/statm") >> pages;
    // Starts from the saved limit, so the hard limit is left as it was. Only the soft limit is
    // lowered, and a process may raise its soft limit back up to the hard one in the destructor.
    rlimit tight = FSavedLimit;
    // Leaves 128 MiB of headroom, a quarter of the 512 MiB each new thread asks for. Example:
    // 50000 pages of 4096 bytes are about 195 MiB, so the limit becomes about 323 MiB.
    tight.rlim_cur = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + kStack / 4;
    setrlimit(RLIMIT_AS, &tight);
  }
  // The limit is restored before the default attributes. FSavedAttributes was filled by
  // pthread_getattr_default_np, so it is destroyed here once it has been put back.
  ~TNoRoomForThreads() {
    setrlimit(RLIMIT_AS, &FSavedLimit);
    pthread_setattr_default_np(&FSavedAttributes);
    pthread_attr_destroy(&FSavedAttributes);
  }
  // A copy would restore the saved state a second time and destroy the same attribute object
  // twice.
  TNoRoomForThreads(const TNoRoomForThreads&) = delete;
  TNoRoomForThreads& operator=(const TNoRoomForThreads&) = delete;

 private:
  // 512 shifted left by 20 bits, which is 512 MiB.
  static constexpr std::size_t kStack = std::size_t{512} << 20;
  pthread_attr_t FSavedAttributes{};
  rlimit FSavedLimit{};
};

}  // namespace

// Qt Test runs each private slot as a test case. A slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class TWizardFlowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void PageAndButtonTable_data();
  void PageAndButtonTable();
  void ValidationMessages_data();
  void ValidationMessages();
  void SearchHandsTheControlsToTheRequestBuilder();
  void SearchWhileSearchingDoesNothing();
  void StopAnsweredYesEndsTheSearchAsStopped();
  void StopAnsweredNoOrAfterTheEndChangesNothing();
  void StopAnsweredYesAfterTheSearchRanToItsEndShowsItCompleted();
  void SearchThatCouldNotStartEndsAsNotStarted();
  void CategoryButtonsFollowTheirTag();
  void HelpShowsTheAboutBox();
};

// Each row has three columns: a space-separated list of actions replayed from start-up on a fresh
// window, the page expected afterwards, and the bar as ButtonStates spells it.
void TWizardFlowTest::PageAndButtonTable_data() {
  QTest::addColumn<QString>("actions");
  QTest::addColumn<QString>("page");
  QTest::addColumn<QString>("buttons");  // Previous, Next, Search, Details
  QTest::newRow("start-up") << ""
                            << "tabWizard"
                            << "ee--";
  QTest::newRow("previous on the welcome page") << "prev"
                                                << "tabWizard"
                                                << "ee--";
  QTest::newRow("drive page") << "next"
                              << "tabSelectDrive"
                              << "ee--";
  QTest::newRow("file-type page") << "next next"
                                  << "tabSelectType"
                                  << "ee--";
  // On the options page reached by Next, Search takes the place of Next: Next is hidden and Search
  // is shown.
  QTest::newRow("search-option page by Next") << "next next next"
                                              << "tabSearchOptions"
                                              << "e-e-";
  QTest::newRow("back to the file-type page") << "next next next prev"
                                              << "tabSelectType"
                                              << "ee--";
  // While a search runs, Previous, Search and Details stay visible but are disabled rather than
  // hidden.
  QTest::newRow("search running") << "next next next search"
                                  << "tabSearch"
                                  << "d-dd";
  QTest::newRow("search ended") << "next next next search end"
                                << "tabSearch"
                                << "e-ee";
  // Coming back from the search page shows Next and hides Search, which differs from reaching the
  // options page by Next.
  QTest::newRow("previous from the search page") << "next next next search end prev"
                                                 << "tabSearchOptions"
                                                 << "ee--";
  QTest::newRow("next from there shows the search page") << "next next next search end prev next"
                                                         << "tabSearch"
                                                         << "ee--";
  QTest::newRow("next on the search page does nothing")
      << "next next next search end prev next next"
      << "tabSearch"
      << "ee--";
  QTest::newRow("duplicate list") << "next next next search end details"
                                  << "tabDetails"
                                  << "e---";
  // Previous from the duplicate list lands on the options page with Search shown. Previous from
  // the search page shows Next instead.
  QTest::newRow("previous from the duplicate list") << "next next next search end details prev"
                                                    << "tabSearchOptions"
                                                    << "e-e-";
  QTest::newRow("a second search from the options page")
      << "next next next search end details prev search end"
      << "tabSearch"
      << "e-ee";
}

// Each search is started through HoldingSearch, and the search ends only once probe->Release is
// set. The "search" action clears Release first, so the search is seen while busy. The "end"
// action sets Release and waits for the control to go idle. Any other word in a script is ignored.
void TWizardFlowTest::PageAndButtonTable() {
  QFETCH(QString, actions);
  QFETCH(QString, page);
  QFETCH(QString, buttons);
  TWizardFixture fixture;
  auto probe = std::make_shared<TSearchProbe>();
  auto window = fixture.MakeWindow(HoldingSearch(probe));
  for (const QString& action : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (action == QLatin1String("next")) {
      Click(*window, "btnNext");
    } else if (action == QLatin1String("prev")) {
      Click(*window, "btnPrev");
    } else if (action == QLatin1String("search")) {
      probe->Release = false;
      Click(*window, "btnExecuteSearch");
      QVERIFY(window->SearchControl().Busy());
    } else if (action == QLatin1String("end")) {
      probe->Release = true;
      // QTRY_VERIFY handles events until the condition holds or it times out. This way the window
      // has processed the search's end before the next action runs.
      QTRY_VERIFY(!window->SearchControl().Busy());
    } else if (action == QLatin1String("details")) {
      Click(*window, "btnDupDetails");
    }
  }
  QCOMPARE(ActivePage(*window), page);
  QCOMPARE(ButtonStates(*window), buttons);
  // No row is meant to raise a message. A message here means a validation rule fired on a valid
  // path.
  QVERIFY(fixture.Messages.empty());
  // Search sits where Next is whenever it shows.
  QCOMPARE(Find(*window, "btnExecuteSearch")->pos(), Find(*window, "btnNext")->pos());
  // Releases any search still held when the row ends, such as in the "search running" row.
  probe->Release = true;
}

// Each row names a setup that breaks one rule, the page where the message must appear, its exact
// text and its icon. Only "no drive checked" uses the information icon.
void TWizardFlowTest::ValidationMessages_data() {
  QTest::addColumn<QString>("setup");
  QTest::addColumn<QString>("page");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("icon");
  const auto warning = static_cast<int>(TTaskDialogIcon::tiWarning);
  QTest::newRow("no drive listed")
      << "nodrive"
      << "tabSelectDrive"
      << "No available drives found. Please make sure your disk drives are NTFS format!" << warning;
  QTest::newRow("no drive checked")
      << "cleardrives"
      << "tabSelectDrive"
      << "Please select a disk drive!" << static_cast<int>(TTaskDialogIcon::tiInformation);
  QTest::newRow("no category on") << "cleartypes"
                                  << "tabSelectType"
                                  << "Please choose a file type!" << warning;
  // Next lets it pass (another category's list has masks); Search finds no mask at all.
  QTest::newRow("only a category with an empty list on") << "emptylist"
                                                         << "tabSearchOptions"
                                                         << "Please choose a file type!" << warning;
  QTest::newRow("no criterion") << "nocriteria"
                                << "tabSearchOptions"
                                << "Please select search criteria!" << warning;
}

void TWizardFlowTest::ValidationMessages() {
  QFETCH(QString, setup);
  QFETCH(QString, page);
  QFETCH(QString, text);
  QFETCH(int, icon);
  TWizardFixture fixture;
  auto probe = std::make_shared<TSearchProbe>();
  // Released from the start, so a search that slipped past validation would end rather than hang.
  // RequestCount would then show that it ran.
  probe->Release = true;
  std::unique_ptr<TfrmMain> window;
  // The "nodrive" window is built by hand with a lister that returns no drives. It installs a
  // handler that records into fixture.Messages, so the checks below read the same list for every
  // row.
  if (setup == QLatin1String("nodrive")) {
    window = std::make_unique<TfrmMain>([] { return std::vector<std::string>{}; },
                                        fixture.OptionsPath(), HoldingSearch(probe));
    window->SetTaskMessageHandler([&](const QString& title, const QString& message,
                                      TCommonButtons buttons, TTaskDialogIcon shown) {
      fixture.Messages.push_back({title, message, buttons, shown});
      return kModalResultOk;
    });
  } else {
    window = fixture.MakeWindow(HoldingSearch(probe));
  }
  Click(*window, "btnNext");
  if (setup == QLatin1String("cleardrives")) Click(*window, "btnClearDrv");
  // Rows that expect the message on the drive page stay there. For them, the final Next below is
  // the one that must be refused.
  if (page != QLatin1String("tabSelectDrive")) Click(*window, "btnNext");
  if (setup == QLatin1String("cleartypes")) Click(*window, "btnClearFiletype");
  // The music list is emptied and music is made the only category on. As the row's note says, Next
  // still passes, and only Search finds no mask.
  if (setup == QLatin1String("emptylist")) {
    window->Options().AvailableMusicTypes.clear();
    window->FileTypePage()->CheckAllFileTypes(false);
    window->FileTypePage()->SetCategory(TEditFiletypeMode::sfmMusic, true);
  }
  if (page == QLatin1String("tabSearchOptions")) Click(*window, "btnNext");
  if (setup == QLatin1String("nocriteria")) {
    for (const char* name : {"chkFindSameName", "chkFindSameContent", "chkFindSameSize"}) {
      Find<QCheckBox>(*window, name)->setChecked(false);
    }
  }
  if (page == QLatin1String("tabSearchOptions")) {
    QVERIFY(fixture.Messages.empty());
    Click(*window, "btnExecuteSearch");
  } else {
    Click(*window, "btnNext");
  }
  // Exactly one message with an OK button, on the same page, and no request sent. The refused step
  // neither moved on nor started a search.
  QCOMPARE(fixture.Messages.size(), std::size_t{1});
  const auto& message = fixture.Messages.front();
  QCOMPARE(message.Title, QStringLiteral("Brindle Free Duplicate Finder"));
  QCOMPARE(message.Text, text);
  QCOMPARE(static_cast<int>(message.Icon), icon);
  QVERIFY(message.Buttons == TCommonButtons{TCommonButton::cbOK});
  QCOMPARE(ActivePage(*window), page);
  QCOMPARE(probe->RequestCount(), std::size_t{0});
}

// Sets the controls to a known mix. It then compares what the search received with what
// BuildSearchParameters makes from the same choices and options, so the window's reading of its
// controls is what gets checked.
void TWizardFlowTest::SearchHandsTheControlsToTheRequestBuilder() {
  TWizardFixture fixture;
  const std::string second = fixture.FolderPath(QStringLiteral("second")).toStdString();
  QDir().mkpath(QString::fromStdString(second));
  auto probe = std::make_shared<TSearchProbe>();
  probe->Release = true;
  // Two roots are listed: the fixture's drive and a folder the test creates.
  auto window = fixture.MakeWindow(HoldingSearch(probe), {fixture.Drive(), second});
  // These options are set directly, before any page reads them. The value 42 and compare mode 2
  // must reach the request unchanged.
  window->Options().FilterSizeValue = 42;
  window->Options().FilterSizeCompareMode = 2;
  window->Options().EnabledFilterModifiedDatetime = true;
  window->Options().FilterModifiedDatetimeSelectedMode = 0;

  Click(*window, "btnNext");
  window->DrivePage()->CheckAllDrives(true);
  Click(*window, "btnNext");
  // Clears every category, then turns on exactly executable and music.
  Click(*window, "btnClearFiletype");
  Click(*window, "chkExecutable");
  Click(*window, "chkMusic");
  Click(*window, "btnNext");
  Find<QCheckBox>(*window, "chkFindSameName")->setChecked(true);
  Find<QCheckBox>(*window, "chkFindSameContent")->setChecked(false);
  Find<QCheckBox>(*window, "chkFindSameSize")->setChecked(true);
  Find<QCheckBox>(*window, "chkFilterDate")->setChecked(false);
  Find<QCheckBox>(*window, "chkFilterSize")->setChecked(true);
  Find<QCheckBox>(*window, "chkFilterAttr")->setChecked(true);
  Click(*window, "btnExecuteSearch");
  QTRY_VERIFY(!window->SearchControl().Busy());
  QCOMPARE(probe->RequestCount(), std::size_t{1});

  TSearchChoices expected;
  expected.Categories = {TEditFiletypeMode::sfmExecutable, TEditFiletypeMode::sfmMusic};
  expected.SearchDuplicateModes = {TSearchDuplicateMode::smSameFilename,
                                   TSearchDuplicateMode::smSameFileSize};
  expected.SearchDuplicateFilterModes = {TSearchDuplicateFilterMode::sfmFileSize,
                                         TSearchDuplicateFilterMode::sfmFileAttributes};
  expected.Roots = {fixture.Drive(), second};
  const TSearchParameters built = BuildSearchParameters(expected, window->Options());
  const TSearchParameters sent = probe->LastRequest();
  QCOMPARE(sent.Extensions, built.Extensions);
  // Masks are joined with ";" in category order: executable first, then music.
  QCOMPARE(sent.Extensions, window->Options().AvailableExecutableTypes + ";" +
                                window->Options().AvailableMusicTypes);
  // Roots are joined with ";" in the order they were listed.
  QCOMPARE(sent.Folders, fixture.Drive() + ";" + second);
  QVERIFY(sent.SearchDuplicateModes == built.SearchDuplicateModes);
  QVERIFY(sent.SEarchDuplicateFilterModes == built.SEarchDuplicateFilterModes);
  // This is true even though chkFilterDate was unchecked above. The enabled flag follows the
  // option set before the pages were shown, not that box.
  QCOMPARE(sent.Filter_EnabledFileModifieddatetime, true);
  QCOMPARE(sent.Filter_FileModifieddatetimeLess, built.Filter_FileModifieddatetimeLess);
  QCOMPARE(sent.Filter_FileModifieddatetimeMore, built.Filter_FileModifieddatetimeMore);
  QCOMPARE(sent.Filter_FileSizeValue, std::int64_t{42});
  QCOMPARE(sent.Filter_FileSizeCompareMode, 2);
  QCOMPARE(sent.Filter_EnabledFileSize, built.Filter_EnabledFileSize);
  QCOMPARE(sent.Filter_EnabledSkipHiddenFile, built.Filter_EnabledSkipHiddenFile);
  QCOMPARE(sent.Filter_EnabledSkipSystemFile, built.Filter_EnabledSkipSystemFile);
}

void TWizardFlowTest::SearchWhileSearchingDoesNothing() {
  TWizardFixture fixture;
  auto probe = std::make_shared<TSearchProbe>();
  auto window = fixture.MakeWindow(HoldingSearch(probe));
  // Three Nexts reach the options page, where Search is shown.
  for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
  Click(*window, "btnExecuteSearch");
  QTRY_COMPARE(probe->RequestCount(), std::size_t{1});
  // The button is disabled while the search runs; a call that gets through anyway is refused.
  // No thread can start meanwhile: a search begun by the call, or by anything it posted, fails
  // to start at once and says so, instead of recording its request at some later moment.
  {
    // The block covers the extra call and the handling of what it posted. It ends before Release
    // is set, so the held search can finish with threads available again.
    TNoRoomForThreads noThreads;
    window->btnExecuteSearchClick();
    QVERIFY(HandlePostedEvents());
  }
  // There is still one request and the bar is unchanged. The second call neither started a search
  // nor disturbed the state of the running one.
  QCOMPARE(probe->RequestCount(), std::size_t{1});
  QCOMPARE(ButtonStates(*window), QStringLiteral("d-dd"));
  probe->Release = true;
  QTRY_VERIFY(!window->SearchControl().Busy());
  QCOMPARE(ButtonStates(*window), QStringLiteral("e-ee"));
  QCOMPARE(probe->RequestCount(), std::size_t{1});
}

void TWizardFlowTest::StopAnsweredYesEndsTheSearchAsStopped() {
  TWizardFixture fixture;
  auto probe = std::make_shared<TSearchProbe>();
  auto window = fixture.MakeWindow(HoldingSearch(probe));
  for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
  Click(*window, "btnExecuteSearch");
  // fixture.Answer is what the fixture's handler returns to the stop question; here it is Yes.
  fixture.Answer = kModalResultYes;
  Click(*window, "btnStopSearch");
  QCOMPARE(fixture.Messages.size(), std::size_t{1});
  QCOMPARE(fixture.Messages[0].Title, QStringLiteral("Brindle Free Duplicate Finder"));
  QCOMPARE(fixture.Messages[0].Text,
           QStringLiteral("Are you sure you want to cancel the operation?"));
  QVERIFY(fixture.Messages[0].Icon == TTaskDialogIcon::tiQuestion);
  QVERIFY(
      (fixture.Messages[0].Buttons == TCommonButtons{TCommonButton::cbYes, TCommonButton::cbNo}));
  QTRY_VERIFY(!window->SearchControl().Busy());
  // SawCancel shows that the held search received the cancel.
  QVERIFY(probe->SawCancel);
  // A stopped search is not a finished one: no "100% completed", no details.
  QCOMPARE(LabelText(*window, "lblCompleteRate"), QStringLiteral(" Search stopped"));
  QVERIFY(LabelText(*window, "lblSearchNote").contains(QStringLiteral("stopped")));
  QCOMPARE(ButtonStates(*window), QStringLiteral("e-e-"));
  QVERIFY(Find(*window, "btnStopSearch")->isHidden());
  // A new search starts clean, from its first moment.
  probe->Release = true;
  Click(*window, "btnExecuteSearch");
  // Checked straight after the click, before any event is handled, so the stopped text must
  // already be replaced.
  QCOMPARE(LabelText(*window, "lblCompleteRate"), CompletionText(0));
  QTRY_VERIFY(!window->SearchControl().Busy());
  QCOMPARE(ButtonStates(*window), QStringLiteral("e-ee"));
  QCOMPARE(LabelText(*window, "lblSearchNote"), QString());
}

// Two parts. No leaves the search running and uncancelled. A Yes that arrives only after the
// search has ended finds nothing to cancel.
void TWizardFlowTest::StopAnsweredNoOrAfterTheEndChangesNothing() {
  TWizardFixture fixture;
  auto probe = std::make_shared<TSearchProbe>();
  auto window = fixture.MakeWindow(HoldingSearch(probe));
  for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
  Click(*window, "btnExecuteSearch");
  fixture.Answer = kModalResultNo;
  Click(*window, "btnStopSearch");
  // Once what the click posted has been handled, the search looks at its token twice more; the
  // second look begins after this point, so a cancel asked for by then has been seen.
  QVERIFY(HandlePostedEvents());
  // ClearLooks counts the search's checks of its cancel token. Two more checks after this point
  // prove that a cancel sent by the No answer would have been seen. Stopping the wait on SawCancel
  // keeps it short if one was sent.
  const int looked = probe->ClearLooks;
  QVERIFY(QTest::qWaitFor([&] { return probe->ClearLooks >= looked + 2 || probe->SawCancel; }));
  QVERIFY(window->SearchControl().Busy());
  QVERIFY(!probe->SawCancel);

  // The search ends while the question is open; Yes then finds nothing to stop.
  window->SetTaskMessageHandler(
      [&](const QString&, const QString&, TCommonButtons, TTaskDialogIcon) {
        probe->Release = true;
        const bool ended = QTest::qWaitFor([&] { return !window->SearchControl().Busy(); });
        return ended ? kModalResultYes : kModalResultNone;
      });
  // By the time this returns, the handler has already seen the search end. The Yes therefore
  // reaches the window while nothing is busy.
  window->btnStopSearchClick();
  QVERIFY(!window->SearchControl().Busy());
  QVERIFY(!probe->SawCancel);
  // The bar shows the ended state, with Details enabled, and no stopped text.
  QCOMPARE(ButtonStates(*window), QStringLiteral("e-ee"));
  QVERIFY(!LabelText(*window, "lblCompleteRate").contains(QStringLiteral("stopped")));
}

// The search reaches its end while the question is open, and Yes comes before that end is
// handled: the search ran to its end, and it says so.
void TWizardFlowTest::StopAnsweredYesAfterTheSearchRanToItsEndShowsItCompleted() {
  TWizardFixture fixture;
  auto probe = std::make_shared<TSearchProbe>();
  // The promise hands the search's task to the question handler. The handler can then wait on the
  // task itself without handling any Qt events.
  auto started = std::make_shared<std::promise<TTaskPtr>>();
  std::future<TTaskPtr> searchTask = started->get_future();
  // The search function records its own task, then holds exactly as HoldingSearch does.
  auto window = fixture.MakeWindow([started, hold = HoldingSearch(probe)](TTask& task) {
    started->set_value(task.shared_from_this());
    hold(task);
  });
  for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
  Click(*window, "btnExecuteSearch");
  window->SetTaskMessageHandler(
      [&](const QString&, const QString&, TCommonButtons, TTaskDialogIcon) {
        probe->Release = true;
        // No event is handled in here: the search's end waits in the queue.
        const bool returned = searchTask.get()->WaitFor(std::chrono::seconds(30));
        return returned ? kModalResultYes : kModalResultNone;
      });
  Click(*window, "btnStopSearch");
  // Still busy right after the click, because the end has not been handled yet. QTRY then handles
  // the queued end.
  QVERIFY(window->SearchControl().Busy());
  QTRY_VERIFY(!window->SearchControl().Busy());
  // The task had returned before Yes arrived, so the result is neither cancelled nor marked
  // stopped, but completed.
  QVERIFY(!probe->SawCancel);
  QCOMPARE(ButtonStates(*window), QStringLiteral("e-ee"));
  QVERIFY(!LabelText(*window, "lblCompleteRate").contains(QStringLiteral("stopped")));
  QCOMPARE(LabelText(*window, "lblSearchNote"), QString());
}

// Starting a search while no thread can be created gives one error message. The page stays on the
// search page, nothing is left running and no request is recorded. Once the limit is lifted, the
// same button works.
void TWizardFlowTest::SearchThatCouldNotStartEndsAsNotStarted() {
  TWizardFixture fixture;
  auto probe = std::make_shared<TSearchProbe>();
  probe->Release = true;
  auto window = fixture.MakeWindow(HoldingSearch(probe));
  for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
  {
    TNoRoomForThreads noThreads;
    Click(*window, "btnExecuteSearch");
  }
  QCOMPARE(fixture.Messages.size(), std::size_t{1});
  // Only the prefix is fixed. On failure, the full text is printed.
  QVERIFY2(fixture.Messages[0].Text.startsWith(QStringLiteral("The search could not be started: ")),
           qPrintable(fixture.Messages[0].Text));
  QVERIFY(fixture.Messages[0].Icon == TTaskDialogIcon::tiError);
  QVERIFY(!window->SearchControl().Busy());
  QCOMPARE(ActivePage(*window), QStringLiteral("tabSearch"));
  // No details to open, no stop to tell, nothing left running.
  QCOMPARE(ButtonStates(*window), QStringLiteral("e-e-"));
  QVERIFY(!LabelText(*window, "lblCompleteRate").contains(QStringLiteral("stopped")));
  QCOMPARE(LabelText(*window, "lblSearchNote"), QString());
  QVERIFY(Find(*window, "btnStopSearch")->isHidden());
  QVERIFY(!window->ProgressPage()->Animating());
  QCOMPARE(probe->RequestCount(), std::size_t{0});

  // With room again, Search starts as always.
  Click(*window, "btnExecuteSearch");
  QTRY_VERIFY(!window->SearchControl().Busy());
  QCOMPARE(ButtonStates(*window), QStringLiteral("e-ee"));
  QCOMPARE(probe->RequestCount(), std::size_t{1});
}

// Each category button's Tag carries its state: 0 is off and any other value is on. The picture
// follows the Tag.
void TWizardFlowTest::CategoryButtonsFollowTheirTag() {
  TWizardFixture fixture;
  auto window = fixture.MakeWindow();
  auto* page = window->FileTypePage();
  auto* music = Find<TMetroToolButton>(*window, "chkMusic");
  // Defaults: every category on, shown with the "checked" picture.
  QCOMPARE(music->Tag(), 1);
  // Pictures are compared as images rendered at 36 pixels.
  const QImage checked = music->icon().pixmap(36).toImage();
  music->click();
  QCOMPARE(music->Tag(), 0);
  QVERIFY(music->icon().pixmap(36).toImage() != checked);
  music->click();
  QCOMPARE(music->Tag(), 1);
  QCOMPARE(music->icon().pixmap(36).toImage(), checked);

  // Only the eight buttons count as senders.
  page->chkExecutableClick(Find<QAbstractButton>(*window, "btnNext"));
  page->chkExecutableClick(nullptr);
  const auto tags = [&window] {
    QList<int> all;
    for (const char* name : {"chkExecutable", "chkDocuments", "chkImages", "chkMusic", "chkVideos",
                             "chkPhone", "chkConsole", "chkArchive"}) {
      all << Find<TMetroToolButton>(*window, name)->Tag();
    }
    return all;
  };
  Click(*window, "btnClearFiletype");
  QCOMPARE(tags(), QList<int>(8, 0));
  QVERIFY(page->Categories().Empty());
  // Setting 7 before All checks that All writes exactly 1 to every button. It neither toggles the
  // tags nor keeps non-zero values.
  Find<TMetroToolButton>(*window, "chkVideos")->SetTag(7);  // any Tag but 0 is "on"
  Click(*window, "btnAllFiletype");
  QCOMPARE(tags(), QList<int>(8, 1));

  // A picture that is missing leaves the button without one, nothing worse.
  music->SetPicture(QStringLiteral("no-such-picture"), 36);
  QVERIFY(music->icon().isNull());
}

void TWizardFlowTest::HelpShowsTheAboutBox() {
  TWizardFixture fixture;
  auto window = fixture.MakeWindow();
  Click(*window, "btnHelp");  // no about box given: nothing happens
  QDialog about(window.get());
  window->SetAboutForm(&about);
  int shown = 0;
  for (int round = 0; round < 2; ++round) {
    // The zero-delay timer fires on the next pass of an event loop. shown reaches 2 by the check
    // below only if each Help click runs such a loop while the box is up, as a modal exec does.
    // The accept lets that click return.
    QTimer::singleShot(0, &about, [&] {
      shown += about.isVisible() ? 1 : 0;
      about.accept();
    });
    Click(*window, "btnHelp");
  }
  QCOMPARE(shown, 2);
}

}  // namespace brindle::test

// QTEST_MAIN creates the application and runs every slot. The moc include supplies the Q_OBJECT
// code for a class declared in this .cpp file.
QTEST_MAIN(brindle::test::TWizardFlowTest)
#include "WizardFlow_test.moc"
