// The options file through the window: loaded into the controls at start, saved from them at
// close; a damaged file, a failed save and a search running at close.

#include <QCheckBox>
#include <QFile>
#include <QTest>

#include "WizardTestSupport.h"
#include "options/OptionsFile.h"
#include "search/DuplicateFileSearchControl.h"
#include "ui/MetroControls.h"
#include "ui/pages/DrivePage.h"

namespace brindle::test {

// Each slot builds its own TWizardFixture. Windows made from one fixture share its options path,
// so a second window reads what the first one saved at close.
class TWizardOptionsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void FirstRunStartsFromDefaultsAndWritesTheFile();
  void ControlsRoundTripThroughTheFile();
  void SavedRootNotListedNowIsKept();
  void DamagedFileWarnsKeepsACopyAndStartsFromDefaults();
  void FailedSaveWarnsAndTheWindowStillCloses();
  void ClosingDuringASearchSavesThenStopsIt();
};

void TWizardOptionsTest::FirstRunStartsFromDefaultsAndWritesTheFile() {
  TWizardFixture fixture;
  auto window = fixture.MakeWindow();
  // A warning about the options file would be posted by the constructor.
  QVERIFY(HandlePostedEvents());
  QVERIFY(fixture.Messages.empty());
  // Defaults: the listed drives checked, every category on, only identical contents.
  QCOMPARE(window->DrivePage()->GetSelectedDrives(), std::vector<std::string>{fixture.Drive()});
  QCOMPARE(Find<TMetroToolButton>(*window, "chkArchive")->Tag(), 1);
  QVERIFY(Find<QCheckBox>(*window, "chkFindSameContent")->isChecked());
  QVERIFY(!Find<QCheckBox>(*window, "chkFindSameName")->isChecked());
  // Loading the window does not create the file; the file appears only once close saves.
  QVERIFY(!QFile::exists(QString::fromStdString(fixture.OptionsPath())));
  window->close();
  QVERIFY(QFile::exists(QString::fromStdString(fixture.OptionsPath())));
  QVERIFY(fixture.Messages.empty());
}

void TWizardOptionsTest::ControlsRoundTripThroughTheFile() {
  TWizardFixture fixture;
  const std::string second = fixture.FolderPath(QStringLiteral("second")).toStdString();
  QDir().mkpath(QString::fromStdString(second));
  // Both windows list the same two roots, so the saved choice can be matched again on reload.
  const std::vector<std::string> roots{fixture.Drive(), second};
  {
    auto window = fixture.MakeWindow({}, roots);
    window->DrivePage()->CheckAllDrives(false);
    window->DrivePage()->CheckDrive(second);
    Click(*window, "btnClearFiletype");
    Click(*window, "chkMusic");
    Click(*window, "chkVideos");
    Find<QCheckBox>(*window, "chkFindSameName")->setChecked(true);
    Find<QCheckBox>(*window, "chkFindSameContent")->setChecked(false);
    Find<QCheckBox>(*window, "chkFindSameSize")->setChecked(true);
    Find<QCheckBox>(*window, "chkFilterDate")->setChecked(true);
    Find<QCheckBox>(*window, "chkFilterAttr")->setChecked(true);
    window->close();
    // The save at close leaves only the second root in SelectedDrive.
    QCOMPARE(window->Options().SelectedDrive, second);
  }
  // A second window on the same options path must show each control as it was left.
  auto window = fixture.MakeWindow({}, roots);
  QCOMPARE(window->DrivePage()->GetSelectedDrives(), std::vector<std::string>{second});
  for (const char* name :
       {"chkExecutable", "chkDocuments", "chkImages", "chkPhone", "chkConsole", "chkArchive"}) {
    QCOMPARE(Find<TMetroToolButton>(*window, name)->Tag(), 0);
  }
  QCOMPARE(Find<TMetroToolButton>(*window, "chkMusic")->Tag(), 1);
  QCOMPARE(Find<TMetroToolButton>(*window, "chkVideos")->Tag(), 1);
  QVERIFY(Find<QCheckBox>(*window, "chkFindSameName")->isChecked());
  QVERIFY(!Find<QCheckBox>(*window, "chkFindSameContent")->isChecked());
  QVERIFY(Find<QCheckBox>(*window, "chkFindSameSize")->isChecked());
  QVERIFY(Find<QCheckBox>(*window, "chkFilterDate")->isChecked());
  QVERIFY(!Find<QCheckBox>(*window, "chkFilterSize")->isChecked());
  QVERIFY(Find<QCheckBox>(*window, "chkFilterAttr")->isChecked());
  QVERIFY(fixture.Messages.empty());
}

// An unplugged disk keeps its tick for the next time it is there.
void TWizardOptionsTest::SavedRootNotListedNowIsKept() {
  TWizardFixture fixture;
  {
    auto window = fixture.MakeWindow();
    window->close();
  }
  TDuplicateRemoveOptions stored;
  stored.LoadFromPath(fixture.OptionsPath());
  // Saves a root that the lister will not return, ahead of the listed drive.
  stored.SelectedDrive = "/media/unplugged;" + fixture.Drive();
  stored.SaveToPath(fixture.OptionsPath());

  auto window = fixture.MakeWindow();
  // The unlisted root is not added to the drive list. Only the listed drive shows, and it is
  // checked.
  QCOMPARE(window->DrivePage()->DriveCount(), 1);
  QCOMPARE(window->DrivePage()->GetSelectedDrives(), std::vector<std::string>{fixture.Drive()});
  window->DrivePage()->CheckAllDrives(false);
  window->close();
  // With every listed drive unchecked, the saved value still holds the unlisted root and nothing
  // else.
  QCOMPARE(window->Options().SelectedDrive, std::string("/media/unplugged"));
}

void TWizardOptionsTest::DamagedFileWarnsKeepsACopyAndStartsFromDefaults() {
  TWizardFixture fixture;
  const QString path = QString::fromStdString(fixture.OptionsPath());
  // The content starts like an options file but cannot be loaded as one.
  const QByteArray damaged("BRDLOPTS but not really an options file");
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damaged);
  }
  auto window = fixture.MakeWindow();
  // QTRY waits because the warning is posted rather than shown during construction.
  QTRY_COMPARE(fixture.Messages.size(), std::size_t{1});
  const auto& message = fixture.Messages.front();
  QVERIFY(message.Icon == TTaskDialogIcon::tiWarning);
  QVERIFY2(message.Text.contains(path), qPrintable(message.Text));
  QVERIFY(message.Text.contains(QStringLiteral("default")));
  // The damaged bytes are kept unchanged beside the original, under the same name with ".bad"
  // added.
  QFile copy(path + QStringLiteral(".bad"));
  QVERIFY(copy.open(QIODevice::ReadOnly));
  QCOMPARE(copy.readAll(), damaged);
  QVERIFY(Find<QCheckBox>(*window, "chkFindSameContent")->isChecked());
  // The window starts from the defaults: identical content only, and the listed drive checked.
  QCOMPARE(window->DrivePage()->GetSelectedDrives(), std::vector<std::string>{fixture.Drive()});

  window->close();
  TDuplicateRemoveOptions reloaded;
  reloaded.LoadFromPath(fixture.OptionsPath());  // throws if the save left it damaged
  QCOMPARE(reloaded.SelectedDrive, fixture.Drive());
}

void TWizardOptionsTest::FailedSaveWarnsAndTheWindowStillCloses() {
  TWizardFixture fixture;
  // The options file's folder is a regular file: no save can succeed.
  const QString blocker = fixture.FolderPath(QStringLiteral("blocker"));
  {
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  const std::string optionsPath = (blocker + QStringLiteral("/options.dat")).toStdString();
  const std::string drive = fixture.Drive();
  // Built without MakeWindow, so the options path can point inside the blocker file. Messages are
  // recorded in a local list.
  TfrmMain window([drive] { return std::vector<std::string>{drive}; }, optionsPath);
  std::vector<TRecordedMessage> messages;
  window.SetTaskMessageHandler(
      [&](const QString& title, const QString& text, TCommonButtons buttons, TTaskDialogIcon icon) {
        messages.push_back({title, text, buttons, icon});
        return kModalResultOk;
      });
  window.show();
  // close still succeeds and hides the window after the failed save. It raises exactly one
  // warning, which names the path.
  QVERIFY(window.close());
  QVERIFY(!window.isVisible());
  QCOMPARE(messages.size(), std::size_t{1});
  QVERIFY(messages[0].Icon == TTaskDialogIcon::tiWarning);
  QVERIFY2(messages[0].Text.contains(QString::fromStdString(optionsPath)),
           qPrintable(messages[0].Text));
  QCOMPARE(messages[0].Title, QStringLiteral("Brindle Free Duplicate Finder"));
}

// The search is never released, so only the cancel sent at close can end it. The options file must
// already exist once close returns.
void TWizardOptionsTest::ClosingDuringASearchSavesThenStopsIt() {
  TWizardFixture fixture;
  auto probe = std::make_shared<TSearchProbe>();
  auto window = fixture.MakeWindow(HoldingSearch(probe));
  for (int i = 0; i < 3; ++i) Click(*window, "btnNext");
  Click(*window, "btnExecuteSearch");
  QVERIFY(window->SearchControl().Busy());
  window->close();
  QVERIFY(QFile::exists(QString::fromStdString(fixture.OptionsPath())));
  // The reset is where the window is destroyed. SawCancel is checked after it.
  window.reset();  // the control waits for the search it cancelled
  QVERIFY(probe->SawCancel);
}

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TWizardOptionsTest)
#include "WizardOptions_test.moc"
