#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <utility>

#include "common/TextSplit.h"
#include "options/OptionsFile.h"
#include "options/OptionsStore.h"
#include "search/DuplicateFileSearchControl.h"
#include "ui/FilterEditing.h"
#include "ui/MetroControls.h"
#include "ui/Pictures.h"
#include "ui/ProgressText.h"
#include "ui/QtDispatcher.h"
#include "ui/Theme.h"
#include "ui/pages/DrivePage.h"
#include "ui/pages/DuplicateListPage.h"
#include "ui/pages/FileTypePage.h"
#include "ui/pages/ProgressPage.h"
#include "ui/pages/SearchOptionPage.h"
#include "ui/pages/WelcomePage.h"

namespace brindle {
namespace {

constexpr int kNavigatorButtonWidth = 57;
constexpr int kNavigatorButtonHeight = 50;
constexpr int kNavigatorPicture = 40;

QString Caption() {
  return QString::fromLatin1(kWindowCaption);
}

TMetroToolButton* NavigatorButton(QWidget* parent, const char* name, const char* hint,
                                  const char* picture, int x, int y) {
  auto* button = new TMetroToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromLatin1(hint));
  button->setGeometry(x, y, kNavigatorButtonWidth, kNavigatorButtonHeight);
  button->SetPicture(QString::fromLatin1(picture), kNavigatorPicture);
  return button;
}

std::string JoinRoots(const std::vector<std::string>& roots) {
  std::string joined;
  for (const auto& root : roots) {
    if (!joined.empty()) joined += ';';
    joined += root;
  }
  return joined;
}

}  // namespace

TfrmMain::TfrmMain(TDriveListSource driveList, std::string optionsPath, TTask::TBody searchBody,
                   QWidget* parent)
    : QWidget(parent),
      FDriveRoots(driveList ? driveList() : std::vector<std::string>{}),
      FOptionsPath(std::move(optionsPath)) {
  setObjectName(QStringLiteral("frmMain"));
  FDispatcher = new TQtDispatcher(this);
  FSearchControl =
      std::make_unique<TDuplicateFileSearchControl>(*FDispatcher, std::move(searchBody));
  ConnectSearchEvents();
  BuildWindow();
  LoadOptions();
  tabSelectDrive->FillDriveGrid(FDriveRoots);
  ShowPage(FCurrentPageMode);
  LoadOptionsToControls();
  SetSearchButtonVisible(false);
  btnDupDetails->hide();
  // A problem met while loading is told once the window is up, from the event loop.
  if (!FStartupWarning.isEmpty()) {
    QTimer::singleShot(0, this, [this] {
      ShowTaskMessage(Caption(), FStartupWarning, {TCommonButton::cbOK},
                      TTaskDialogIcon::tiWarning);
    });
  }
}

// The search control goes first (it cancels a running search and waits for it); the
// dispatcher and the pages it reported to are children and go after it.
TfrmMain::~TfrmMain() {
  FSearchControl->OnExecuteOver = nullptr;
  FSearchControl->OnFindedFiles = nullptr;
  FSearchControl->OnFindGroupCount = nullptr;
  FSearchControl->OnPendingItemCount = nullptr;
  FSearchControl.reset();
}

void TfrmMain::BuildWindow() {
  setWindowTitle(Caption());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(kMainWindowWidth, kMainWindowHeight);
  setFont(WizardFont(12));
  // The window carries its whole look itself, so that it looks the same wherever it is shown
  // (the program also sets it for the whole application, for the dialogs).
  setAutoFillBackground(true);
  setStyleSheet(WizardStyleSheet());
  setPalette(WizardPalette());

  pelCaption = new QFrame(this);
  pelCaption->setObjectName(QStringLiteral("pelCaption"));
  pelCaption->setGeometry(0, 0, kMainWindowWidth, kMainCaptionHeight);
  pelCaption->setStyleSheet(
      QStringLiteral("QFrame#pelCaption { background: %1; }").arg(kNavigatorColor.name()));
  auto* captionIcon = new QLabel(pelCaption);
  captionIcon->setGeometry(6, 5, 16, 16);
  captionIcon->setPixmap(LoadColourPicture(QStringLiteral("brindle"), 16));
  auto* captionText = new QLabel(Caption(), pelCaption);
  captionText->setObjectName(QStringLiteral("lblCaption"));
  captionText->setFont(WizardFont(12));
  captionText->setGeometry(28, 0, 500, kMainCaptionHeight);

  nbNavigator = new QStackedWidget(this);
  nbNavigator->setObjectName(QStringLiteral("nbNavigator"));
  nbNavigator->setGeometry(0, kMainCaptionHeight, kMainWindowWidth,
                           kMainWindowHeight - kMainCaptionHeight - kMainNavigatorHeight);
  nbNavigator->setStyleSheet(
      QStringLiteral("QStackedWidget#nbNavigator { background: %1; }").arg(kPageColor.name()));
  tabWizard = new TWelcomePage(nbNavigator);
  tabSelectDrive = new TDrivePage(nbNavigator);
  tabSelectType = new TFileTypePage(nbNavigator);
  tabSearchOptions = new TSearchOptionPage(nbNavigator);
  tabSearch = new TProgressPage(nbNavigator);
  tabDetails = new TDuplicateListPage(
      [this](const QString& title, const QString& text, TCommonButtons buttons,
             TTaskDialogIcon icon) { return ShowTaskMessage(title, text, buttons, icon); },
      nbNavigator);
  for (QWidget* page : std::initializer_list<QWidget*>{tabWizard, tabSelectDrive, tabSelectType,
                                                       tabSearchOptions, tabSearch, tabDetails}) {
    nbNavigator->addWidget(page);
  }

  pelNavigator = new QFrame(this);
  pelNavigator->setObjectName(QStringLiteral("pelNavigator"));
  pelNavigator->setGeometry(0, kMainWindowHeight - kMainNavigatorHeight, kMainWindowWidth,
                            kMainNavigatorHeight);
  pelNavigator->setStyleSheet(
      QStringLiteral("QFrame#pelNavigator { background: %1; }").arg(kNavigatorColor.name()));
  btnPrev = NavigatorButton(pelNavigator, "btnPrev", "Previous step", "back", 22, 6);
  btnDupDetails =
      NavigatorButton(pelNavigator, "btnDupDetails", "Duplicate File Details", "details", 699, 4);
  btnExecuteSearch = NavigatorButton(pelNavigator, "btnExecuteSearch", "Search", "search", 762, 4);
  btnNext = NavigatorButton(pelNavigator, "btnNext", "Next step", "next", 825, 4);

  connect(btnNext, &QToolButton::clicked, this, &TfrmMain::btnNextClick);
  connect(btnPrev, &QToolButton::clicked, this, &TfrmMain::btnPrevClick);
  connect(btnExecuteSearch, &QToolButton::clicked, this, &TfrmMain::btnExecuteSearchClick);
  connect(btnDupDetails, &QToolButton::clicked, this, &TfrmMain::btnDupDetailsClick);
  connect(tabWizard->HelpButton(), &QToolButton::clicked, this, &TfrmMain::btnHelpClick);
  connect(tabSearch, &TProgressPage::StopClicked, this, &TfrmMain::btnStopSearchClick);

  connect(
      tabSelectType, &TFileTypePage::EditFileTypesRequested, this,
      [this](TEditFiletypeMode mode) { static_cast<void>(EditFileTypes(this, FOptions, mode)); });
  // The page's filter switches and the dialog show one choice: the dialog starts from them and
  // sets them on OK.
  connect(tabSearchOptions, &TSearchOptionPage::EditFilterOptionsRequested, this, [this](int tag) {
    TFilterSwitches switches{tabSearchOptions->chkFilterDate->isChecked(),
                             tabSearchOptions->chkFilterSize->isChecked(),
                             tabSearchOptions->chkFilterAttr->isChecked()};
    if (!EditFilterOptions(this, FOptions, tag, switches)) return;
    tabSearchOptions->chkFilterDate->setChecked(switches.Dates);
    tabSearchOptions->chkFilterSize->setChecked(switches.Size);
    tabSearchOptions->chkFilterAttr->setChecked(switches.Attributes);
  });
}

void TfrmMain::ConnectSearchEvents() {
  FSearchControl->OnFindedFiles = [this](TDuplicateFileSearchControl&, const std::string& extension,
                                         std::int32_t foundcount) {
    tabSearch->DoFindedFiles(extension, foundcount);
  };
  FSearchControl->OnFindGroupCount = [this](TDuplicateFileSearchControl&, std::int32_t foundcount) {
    tabSearch->DoFindGroupCount(foundcount);
  };
  FSearchControl->OnPendingItemCount = [this](TDuplicateFileSearchControl&, std::int32_t count,
                                              std::int32_t total) {
    tabSearch->DoPendingItemCount(count, total);
  };
  FSearchControl->OnExecuteOver = [this](TDuplicateFileSearchControl&) { DoExecuteOver(); };
}

int TfrmMain::ShowTaskMessage(const QString& title, const QString& text, TCommonButtons buttons,
                              TTaskDialogIcon icon) {
  if (FTaskMessageHandler) return FTaskMessageHandler(title, text, buttons, icon);
  return RunTaskDialog(this, title, text, buttons, icon);
}

void TfrmMain::SetTaskMessageHandler(TTaskMessageHandler handler) {
  FTaskMessageHandler = std::move(handler);
}

void TfrmMain::SetAboutForm(QDialog* about) {
  FAboutForm = about;
}

void TfrmMain::ShowPage(TPageMode mode) {
  switch (mode) {
    case TPageMode::pmWelcome:
      nbNavigator->setCurrentWidget(tabWizard);
      break;
    case TPageMode::pmSelectDrive:
      nbNavigator->setCurrentWidget(tabSelectDrive);
      break;
    case TPageMode::pmSelectType:
      nbNavigator->setCurrentWidget(tabSelectType);
      break;
    case TPageMode::pmSetting:
      nbNavigator->setCurrentWidget(tabSearchOptions);
      break;
    case TPageMode::pmSearch:
      nbNavigator->setCurrentWidget(tabSearch);
      break;
  }
}

void TfrmMain::SetSearchButtonVisible(bool visible) {
  btnNext->setVisible(!visible);
  btnExecuteSearch->move(btnNext->pos());
  btnExecuteSearch->setVisible(visible);
}

// ---- Options ---------------------------------------------------------------------------------

// Defaults first, so that a file lacking some properties (or none at all) leaves them at their
// first-run values. A damaged file must not keep the program from starting: the defaults stay,
// the user is told once, and the damaged file is kept beside it as options.dat.bad, since the
// next save replaces it.
void TfrmMain::LoadOptions() {
  FOptions.SetDefaultParameters();
  FOptions.SelectedDrive = JoinRoots(FDriveRoots);
  const QString path = QString::fromStdString(FOptionsPath);
  if (!OptionsFileExists(FOptionsPath)) return;
  try {
    FOptions.LoadFromPath(FOptionsPath);
    return;
  } catch (const EOptionsFileError& error) {
    FStartupWarning = QStringLiteral("The settings file \"%1\" could not be read: %2.")
                          .arg(path, QString::fromStdString(error.Cause()));
  } catch (const std::exception& error) {
    FStartupWarning = QStringLiteral("The settings file \"%1\" could not be read: %2.")
                          .arg(path, QString::fromStdString(error.what()));
  }
  FStartupWarning += QStringLiteral(" The program starts with the default settings.");
  try {
    const std::string badPath = FOptionsPath + ".bad";
    ReplaceOptionsFile(badPath, ReadOptionsFile(FOptionsPath));
    FStartupWarning += QStringLiteral(" A copy of the damaged file was kept as \"%1\".")
                           .arg(QString::fromStdString(badPath));
  } catch (const std::exception&) {
    // Nothing readable to keep (not a regular file, or unreadable): the warning says no more.
  }
}

void TfrmMain::SaveOptions() {
  try {
    FOptions.SaveToPath(FOptionsPath);
  } catch (const EOptionsFileError& error) {
    ShowTaskMessage(
        Caption(),
        QStringLiteral("The settings could not be saved to \"%1\": %2.")
            .arg(QString::fromStdString(FOptionsPath), QString::fromStdString(error.Cause())),
        {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
  } catch (const std::exception& error) {
    ShowTaskMessage(
        Caption(),
        QStringLiteral("The settings could not be saved to \"%1\": %2.")
            .arg(QString::fromStdString(FOptionsPath), QString::fromStdString(error.what())),
        {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
  }
}

void TfrmMain::LoadOptionsToControls() {
  TStringArray roots;
  SplitText(FOptions.SelectedDrive, MakeSeparatorSet(";"), true, roots);
  FUnlistedDrives.clear();
  for (const auto& root : roots) {
    if (!tabSelectDrive->CheckDrive(root)) FUnlistedDrives.push_back(root);
  }
  for (const auto mode : kAllFileTypeCategories) {
    tabSelectType->SetCategory(mode, FOptions.EnableType(mode));
  }
  tabSearchOptions->chkFindSameName->setChecked(FOptions.EnableSameFilenameSearch);
  tabSearchOptions->chkFindSameContent->setChecked(FOptions.EnableSameContentSearch);
  tabSearchOptions->chkFindSameSize->setChecked(FOptions.EnableSameFilesizeSearch);
  tabSearchOptions->chkFilterDate->setChecked(FOptions.EnableDateTimeFilter);
  tabSearchOptions->chkFilterSize->setChecked(FOptions.EnableFilesizeFilter);
  tabSearchOptions->chkFilterAttr->setChecked(FOptions.EnableFileattributesFilter);
}

// A saved root that no row stands for now (an unplugged disk) keeps its place in the string,
// so that it is checked again when it comes back.
void TfrmMain::SaveControlsToOptions() {
  std::vector<std::string> roots = tabSelectDrive->GetSelectedDrives();
  const std::vector<std::string> listed = tabSelectDrive->ListedDrives();
  for (const auto& root : FUnlistedDrives) {
    if (std::find(listed.begin(), listed.end(), root) == listed.end() &&
        std::find(roots.begin(), roots.end(), root) == roots.end()) {
      roots.push_back(root);
    }
  }
  FOptions.SelectedDrive = JoinRoots(roots);
  for (const auto mode : kAllFileTypeCategories) {
    FOptions.EnableType(mode) = tabSelectType->CategoryButton(mode)->Tag() == 1;
  }
  FOptions.EnableSameFilenameSearch = tabSearchOptions->chkFindSameName->isChecked();
  FOptions.EnableSameContentSearch = tabSearchOptions->chkFindSameContent->isChecked();
  FOptions.EnableSameFilesizeSearch = tabSearchOptions->chkFindSameSize->isChecked();
  FOptions.EnableDateTimeFilter = tabSearchOptions->chkFilterDate->isChecked();
  FOptions.EnableFilesizeFilter = tabSearchOptions->chkFilterSize->isChecked();
  FOptions.EnableFileattributesFilter = tabSearchOptions->chkFilterAttr->isChecked();
}

// ---- Navigation ------------------------------------------------------------------------------

void TfrmMain::btnNextClick() {
  switch (FCurrentPageMode) {
    case TPageMode::pmSelectDrive:
      if (tabSelectDrive->DriveCount() == 0) {
        ShowTaskMessage(Caption(),
                        QStringLiteral("No available drives found. Please make sure your disk "
                                       "drives are NTFS format!"),
                        {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
        return;
      }
      if (!tabSelectDrive->IsAnyDriveChecked()) {
        ShowTaskMessage(Caption(), QStringLiteral("Please select a disk drive!"),
                        {TCommonButton::cbOK}, TTaskDialogIcon::tiInformation);
        return;
      }
      break;
    case TPageMode::pmSelectType:
      if (!tabSelectType->IsFileTypeChosen(FOptions)) {
        ShowTaskMessage(Caption(), QStringLiteral("Please choose a file type!"),
                        {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
        return;
      }
      SetSearchButtonVisible(true);
      break;
    case TPageMode::pmWelcome:
    case TPageMode::pmSetting:
    case TPageMode::pmSearch:
      break;
  }
  if (FCurrentPageMode == TPageMode::pmSearch) return;
  FCurrentPageMode = static_cast<TPageMode>(static_cast<int>(FCurrentPageMode) + 1);
  ShowPage(FCurrentPageMode);
}

void TfrmMain::btnPrevClick() {
  if (nbNavigator->currentWidget() == tabDetails) {
    FCurrentPageMode = TPageMode::pmSetting;
    ShowPage(FCurrentPageMode);
    SetSearchButtonVisible(true);
  } else {
    if (FCurrentPageMode != TPageMode::pmWelcome) {
      FCurrentPageMode = static_cast<TPageMode>(static_cast<int>(FCurrentPageMode) - 1);
      ShowPage(FCurrentPageMode);
    }
    SetSearchButtonVisible(false);
  }
  btnDupDetails->hide();
}

void TfrmMain::btnDupDetailsClick() {
  nbNavigator->setCurrentWidget(tabDetails);
  btnPrev->setEnabled(true);
  tabDetails->FillDuplicateListView(*FSearchControl);
  btnDupDetails->hide();
  btnExecuteSearch->hide();
}

void TfrmMain::btnHelpClick() {
  if (FAboutForm != nullptr) FAboutForm->exec();
}

// ---- Search ----------------------------------------------------------------------------------

TSearchChoices TfrmMain::GetSearchChoices() const {
  TSearchChoices choices;
  choices.Categories = tabSelectType->Categories();
  choices.SearchDuplicateModes = tabSearchOptions->GetSearchDuplicateModes();
  choices.SearchDuplicateFilterModes = tabSearchOptions->GetSearchFilterModes();
  choices.Roots = tabSelectDrive->GetSelectedDrives();
  return choices;
}

void TfrmMain::btnExecuteSearchClick() {
  // The control ignores a second search while one runs; the page must not switch to a
  // running state that would never end.
  if (FSearchControl->Busy()) return;
  if (tabSearchOptions->GetSearchDuplicateModes().Empty()) {
    ShowTaskMessage(Caption(), QStringLiteral("Please select search criteria!"),
                    {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
    return;
  }
  if (!tabSelectType->IsFileTypeChosen(FOptions)) {
    ShowTaskMessage(Caption(), QStringLiteral("Please choose a file type!"), {TCommonButton::cbOK},
                    TTaskDialogIcon::tiWarning);
    return;
  }
  // The size switch on the page and the size option are one choice: the search takes the
  // switch as it is now.
  FOptions.EnableFilesizeFilter = tabSearchOptions->chkFilterSize->isChecked();
  auto request =
      std::make_unique<TSearchParameters>(BuildSearchParameters(GetSearchChoices(), FOptions));
  // The search clears the map that the list's rows came from.
  tabDetails->ClearDuplicateList();
  BeginSearchProgress();
  FCurrentPageMode = TPageMode::pmSearch;
  ShowPage(FCurrentPageMode);
  FStopRequested = false;
  try {
    FSearchControl->Execute(std::move(request));
  } catch (const std::exception& error) {
    EndSearchProgress();
    ShowTaskMessage(Caption(),
                    QStringLiteral("The search could not be started: %1.")
                        .arg(QString::fromStdString(error.what())),
                    {TCommonButton::cbOK}, TTaskDialogIcon::tiError);
  }
}

void TfrmMain::BeginSearchProgress() {
  tabSearch->BeginSearchProgress();
  btnPrev->setEnabled(false);
  btnExecuteSearch->setEnabled(false);
  btnDupDetails->move(btnExecuteSearch->x() - btnDupDetails->width() - 10, btnExecuteSearch->y());
  btnDupDetails->setEnabled(false);
  btnDupDetails->show();
}

// A stopped search is not a finished one: it says so, and there are no details to open.
void TfrmMain::EndSearchProgress() {
  const bool stopped = FStopRequested;
  FStopRequested = false;
  tabSearch->EndSearchProgress(stopped, SkipSummary(FSearchControl->GetSkips()));
  btnPrev->setEnabled(true);
  btnExecuteSearch->setEnabled(true);
  btnDupDetails->setEnabled(!stopped);
  btnDupDetails->setVisible(!stopped);
}

void TfrmMain::DoExecuteOver() {
  EndSearchProgress();
}

void TfrmMain::btnStopSearchClick() {
  const int answer =
      ShowTaskMessage(Caption(), QStringLiteral("Are you sure you want to cancel the operation?"),
                      {TCommonButton::cbYes, TCommonButton::cbNo}, TTaskDialogIcon::tiQuestion);
  // The search may have ended while the question was open: then there is nothing to stop.
  if (answer != kModalResultYes || !FSearchControl->Busy()) return;
  FStopRequested = true;
  FSearchControl->Cancel();
}

// ---- Window events ---------------------------------------------------------------------------

// The options are saved first; then a running search is told to stop, so that the control,
// which waits for it when it is destroyed, does not wait long.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!FClosed) {
    FClosed = true;
    SaveControlsToOptions();
    SaveOptions();
    if (FSearchControl->Busy()) {
      FStopRequested = true;
      FSearchControl->Cancel();
    }
  }
  event->accept();
}

}  // namespace brindle
