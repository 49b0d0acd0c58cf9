#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <exception>
#include <utility>

#include "options/OptionsStartup.h"
#include "options/OptionsStore.h"
#include "options/WizardSettings.h"
#include "search/DuplicateFileSearchControl.h"
#include "search/FolderSet.h"
#include "ui/MetroControls.h"
#include "ui/Pictures.h"
#include "ui/ProgressText.h"
#include "ui/QtDispatcher.h"
#include "ui/Theme.h"
#include "ui/models/DuplicateListModel.h"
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
  CentreOnScreen();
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
  setFont(WizardFont(11));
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
  tabSelectType = new TFileTypePage(FOptions, nbNavigator);
  tabSearchOptions = new TSearchOptionPage(FOptions, nbNavigator);
  tabSearch = new TProgressPage(nbNavigator);
  tabDetails = new TDuplicateListPage(
      [this](const QString& title, const QString& text, TCommonButtons buttons,
             TTaskDialogIcon icon) { return ShowTaskMessage(title, text, buttons, icon); },
      nbNavigator);
  // The flow's steps in Next's order; the duplicate list is reached by Details alone and keeps
  // the search's mode.
  FSteps = {{TPageMode::pmWelcome, tabWizard},
            {TPageMode::pmSelectDrive, tabSelectDrive},
            {TPageMode::pmSelectType, tabSelectType},
            {TPageMode::pmSetting, tabSearchOptions},
            {TPageMode::pmSearch, tabSearch}};
  for (const TWizardStep& step : FSteps) nbNavigator->addWidget(step.Page);
  nbNavigator->addWidget(tabDetails);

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
  lblPageStatus = new QLabel(pelNavigator);
  lblPageStatus->setObjectName(QStringLiteral("lblPageStatus"));
  lblPageStatus->setFont(WizardFont(13));
  lblPageStatus->setWordWrap(true);  // two lines when the checks name the rule they came from
  lblPageStatus->setGeometry(kPageStatusLeft, kPageStatusTop, kPageStatusWidth, kPageStatusHeight);
  lblPageStatus->hide();
  connect(nbNavigator, &QStackedWidget::currentChanged, this, &TfrmMain::ShowPageStatus);
  for (int i = 0; i < nbNavigator->count(); ++i) {
    connect(static_cast<TWizardPage*>(nbNavigator->widget(i)), &TWizardPage::StatusTextChanged,
            this, &TfrmMain::ShowPageStatus);
  }

  // One list of reference folders: the search-option page's line and "Select by Rule...".
  connect(tabSearchOptions, &TSearchOptionPage::ReferenceFoldersChosen, tabDetails,
          &TDuplicateListPage::RememberReferenceFolders);
  connect(tabDetails, &TDuplicateListPage::ReferenceFoldersRemembered, tabSearchOptions,
          &TSearchOptionPage::SetReferenceFolders);

  connect(btnNext, &QToolButton::clicked, this, &TfrmMain::btnNextClick);
  connect(btnPrev, &QToolButton::clicked, this, &TfrmMain::btnPrevClick);
  connect(btnExecuteSearch, &QToolButton::clicked, this, &TfrmMain::btnExecuteSearchClick);
  connect(btnDupDetails, &QToolButton::clicked, this, &TfrmMain::btnDupDetailsClick);
  connect(tabWizard, &TWelcomePage::HelpClicked, this, &TfrmMain::btnHelpClick);
  connect(tabWizard, &TWelcomePage::OpenSavedResultsClicked, this, [this] {
    if (tabDetails->OpenResultsDialog()) btnDupDetailsClick();
  });
  connect(tabSearch, &TProgressPage::StopClicked, this, &TfrmMain::btnStopSearchClick);
}

// The window has a fixed size; the desktop may still place it otherwise when it is shown.
void TfrmMain::CentreOnScreen() {
  const QScreen* shownOn = screen();
  if (shownOn == nullptr) return;
  QRect area(QPoint(0, 0), size());
  area.moveCenter(shownOn->availableGeometry().center());
  move(area.topLeft());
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

std::size_t TfrmMain::StepIndex(TPageMode mode) const {
  std::size_t index = 0;
  while (index + 1 < FSteps.size() && FSteps[index].Mode != mode) ++index;
  return index;
}

void TfrmMain::ShowPage(TPageMode mode) {
  nbNavigator->setCurrentWidget(FSteps[StepIndex(mode)].Page);
}

void TfrmMain::ShowPageStatus() {
  const auto* page = static_cast<const TWizardPage*>(nbNavigator->currentWidget());
  const QString text = page != nullptr ? page->StatusText() : QString();
  lblPageStatus->setText(text);
  lblPageStatus->setVisible(!text.isEmpty());
}

void TfrmMain::SetSearchButtonVisible(bool visible) {
  btnNext->setVisible(!visible);
  btnExecuteSearch->move(btnNext->pos());
  btnExecuteSearch->setVisible(visible);
}

// ---- Options ---------------------------------------------------------------------------------

// Defaults first, so that a file lacking some properties (or none at all) leaves them at their
// first-run values; the window's own drive list stands for every volume. A damaged file must
// not keep the program from starting: the defaults stay and the user is told once.
void TfrmMain::LoadOptions() {
  FOptions.SetDefaultParameters();
  FOptions.SelectedDrive = JoinDriveRoots(FDriveRoots);
  FStartupWarning = QString::fromStdString(LoadOptionsForStartup(FOptions, FOptionsPath).Warning);
  if (FOptionsPath.empty()) return;
  const std::string settingsWarning =
      tabDetails->SetWizardSettingsPath(TWizardSettings::PathBeside(FOptionsPath));
  tabSearchOptions->SetReferenceFolders(tabDetails->RememberedReferenceFolders());
  if (!settingsWarning.empty()) {
    if (!FStartupWarning.isEmpty()) FStartupWarning += QLatin1Char('\n');
    FStartupWarning += QString::fromStdString(settingsWarning);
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
  for (const TWizardStep& step : FSteps) step.Page->LoadOptions(FOptions);
  tabDetails->LoadOptions(FOptions);
}

void TfrmMain::SaveControlsToOptions() {
  for (const TWizardStep& step : FSteps) step.Page->SaveOptions(FOptions);
  tabDetails->SaveOptions(FOptions);
}

// ---- Navigation ------------------------------------------------------------------------------

// The last step (the search page) has no next one: Next does nothing there.
void TfrmMain::btnNextClick() {
  const std::size_t index = StepIndex(FCurrentPageMode);
  const TPageCheck check = FSteps[index].Page->CheckNext();
  if (!check.Passed()) {
    ShowTaskMessage(Caption(), check.Text, {TCommonButton::cbOK}, check.Icon);
    return;
  }
  if (index + 1 == FSteps.size()) return;
  FCurrentPageMode = FSteps[index + 1].Mode;
  // The search-option page reached by Next offers Search in Next's place.
  if (FCurrentPageMode == TPageMode::pmSetting) SetSearchButtonVisible(true);
  ShowPage(FCurrentPageMode);
}

void TfrmMain::btnPrevClick() {
  if (nbNavigator->currentWidget() == tabDetails) {
    FCurrentPageMode = TPageMode::pmSetting;
    ShowPage(FCurrentPageMode);
    SetSearchButtonVisible(true);
  } else {
    const std::size_t index = StepIndex(FCurrentPageMode);
    if (index > 0) {
      FCurrentPageMode = FSteps[index - 1].Mode;
      ShowPage(FCurrentPageMode);
    }
    SetSearchButtonVisible(false);
  }
  btnDupDetails->hide();
}

void TfrmMain::btnDupDetailsClick() {
  nbNavigator->setCurrentWidget(tabDetails);
  btnPrev->setEnabled(true);
  if (!tabDetails->Model().Opened()) {
    tabDetails->FillDuplicateListView(*FSearchControl);
    tabDetails->MarkReferenceRows(FSearchReferenceFolders);
  }
  btnDupDetails->hide();
  btnExecuteSearch->hide();
}

bool TfrmMain::OpenSavedResults(const QString& path) {
  if (!tabDetails->OpenResultsFile(path)) return false;
  btnDupDetailsClick();
  return true;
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
  // Next lets a category with an empty list pass while another list has masks; a search with
  // no mask at all would look for nothing.
  if (tabSelectType->GetSearchExtensions().empty()) {
    ShowTaskMessage(Caption(), QStringLiteral("Please choose a file type!"), {TCommonButton::cbOK},
                    TTaskDialogIcon::tiWarning);
    return;
  }
  TSearchChoices choices = GetSearchChoices();
  // A reference folder outside every chosen root is searched too, so that the copies of its
  // files are found; one that does not exist stops the search before it starts.
  const QStringList references = tabSearchOptions->ReferenceFolders();
  if (!references.isEmpty()) {
    TFolderPlaces places;
    TFolderSet folders;
    for (const QString& folder : references) {
      std::string error;
      if (!folders.Add(QFile::encodeName(folder).toStdString(), places, error)) {
        ShowTaskMessage(Caption(),
                        QStringLiteral("The reference folder cannot be searched: %1.")
                            .arg(QFile::decodeName(QByteArray::fromStdString(error))),
                        {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
        return;
      }
    }
    std::vector<std::string> roots = RootsWithReferences(choices.Roots, folders);
    // The request joins its roots with ";": a root holding one would read as two.
    for (std::size_t i = choices.Roots.size(); i < roots.size(); ++i) {
      if (roots[i].find(';') == std::string::npos) continue;
      ShowTaskMessage(Caption(),
                      QStringLiteral("The reference folder \"%1\" cannot be searched: its path "
                                     "holds \";\".")
                          .arg(QFile::decodeName(QByteArray::fromStdString(roots[i]))),
                      {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
      return;
    }
    choices.Roots = std::move(roots);
  }
  FSearchReferenceFolders = references;
  // The size switch on the page and the size option are one choice: the search takes the
  // switch as it is now.
  FOptions.EnableFilesizeFilter =
      choices.SearchDuplicateFilterModes.Contains(TSearchDuplicateFilterMode::sfmFileSize);
  auto request = std::make_unique<TSearchParameters>(BuildSearchParameters(choices, FOptions));
  // The search clears the map that the list's rows came from.
  tabDetails->ClearDuplicateList();
  BeginSearchProgress();
  FCurrentPageMode = TPageMode::pmSearch;
  ShowPage(FCurrentPageMode);
  FStopRequested = false;
  try {
    FSearchControl->Execute(std::move(request));
  } catch (const std::exception& error) {
    EndSearchProgress(TSearchEnd::seNotStarted);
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

// Only a search that ran to its end has details to open: a stopped one discarded its results,
// and one that never started has none.
void TfrmMain::EndSearchProgress(TSearchEnd end) {
  FStopRequested = false;
  const QString note =
      end == TSearchEnd::seNotStarted ? QString() : SkipSummary(FSearchControl->GetSkips());
  tabSearch->EndSearchProgress(end, note);
  btnPrev->setEnabled(true);
  btnExecuteSearch->setEnabled(true);
  const bool details = end == TSearchEnd::seCompleted;
  btnDupDetails->setEnabled(details);
  btnDupDetails->setVisible(details);
}

void TfrmMain::DoExecuteOver() {
  EndSearchProgress(FStopRequested ? TSearchEnd::seStopped : TSearchEnd::seCompleted);
}

void TfrmMain::btnStopSearchClick() {
  const int answer =
      ShowTaskMessage(Caption(), QStringLiteral("Are you sure you want to cancel the operation?"),
                      {TCommonButton::cbYes, TCommonButton::cbNo}, TTaskDialogIcon::tiQuestion);
  // The search may have ended while the question was open: then there is nothing to stop,
  // and it ends as what it was, a finished search.
  if (answer != kModalResultYes) return;
  FStopRequested = FSearchControl->Cancel();
}

// ---- Window events ---------------------------------------------------------------------------

// The options are saved first; then a running search is told to stop, so that the control,
// which waits for it when it is destroyed, does not wait long.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!FClosed) {
    FClosed = true;
    SaveControlsToOptions();
    SaveOptions();
    FStopRequested = FSearchControl->Cancel();
  }
  event->accept();
}

}  // namespace brindle
