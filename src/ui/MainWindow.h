#pragma once
// TfrmMain (object name "frmMain"): the wizard's main window. It owns the options, the search
// control and the pages, and does three things: it runs the flow over its ordered list of pages
// (the page mode, the active page and the button rules; Next asks the current page's check),
// it starts and stops the search, and it loads the options file when it is created and saves it
// when it closes (each page shows and writes back its own options). Every message goes through
// ShowTaskMessage. The bottom bar shows the current page's status line right of btnPrev.
//
// The drive list and the options file path come from whoever creates the window (the program
// passes the real ones; tests pass a temporary folder as the only drive and a temporary file).
// At most one window exists at a time (it owns the process's one search control). GUI thread
// only; the search reaches the window only through its dispatcher, as queued calls.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Task.h"
#include "options/DuplicateRemoveOptions.h"
#include "options/SearchRequest.h"
#include "ui/TaskDialog.h"

class QDialog;
class QFrame;
class QLabel;
class QStackedWidget;

namespace brindle {

class TDuplicateFileSearchControl;
class TDrivePage;
class TDuplicateListPage;
class TFileTypePage;
class TMetroToolButton;
class TProgressPage;
class TQtDispatcher;
class TSearchOptionPage;
class TWelcomePage;
class TWizardPage;
enum class TSearchEnd : std::uint8_t;

// Returns the roots of the volumes the drive page lists.
using TDriveListSource = std::function<std::vector<std::string>()>;

enum class TPageMode : std::uint8_t { pmWelcome, pmSelectDrive, pmSelectType, pmSetting, pmSearch };

inline constexpr const char* kWindowCaption = "Brindle Free Duplicate Finder";

// The current page's status line in the bottom bar: right of btnPrev, left of btnDupDetails.
inline constexpr int kPageStatusLeft = 92;
inline constexpr int kPageStatusTop = 10;
inline constexpr int kPageStatusWidth = 596;
inline constexpr int kPageStatusHeight = 40;

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  using TTaskMessageHandler = std::function<int(const QString& title, const QString& text,
                                                TCommonButtons buttons, TTaskDialogIcon icon)>;

  // searchBody replaces the search task's body (tests); empty means the real search.
  // Throws std::logic_error when another search control exists.
  TfrmMain(TDriveListSource driveList, std::string optionsPath, TTask::TBody searchBody = {},
           QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The one message dialog: title, text, common buttons and icon; returns the modal result
  // (kModalResultYes = 6 for Yes). Runs the handler set below, by default RunTaskDialog.
  int ShowTaskMessage(const QString& title, const QString& text, TCommonButtons buttons,
                      TTaskDialogIcon icon);
  // Replaces the dialog (tests answer it without a modal loop); empty restores the dialog.
  void SetTaskMessageHandler(TTaskMessageHandler handler);

  // The about box that btnHelp shows; the window does not own it.
  void SetAboutForm(QDialog* about);

  void ShowPage(TPageMode mode);
  // Next is shown exactly when visible is false; Search takes Next's place when it is true.
  void SetSearchButtonVisible(bool visible);
  // Every page shows its options from Options(); every page writes them back.
  void LoadOptionsToControls();
  void SaveControlsToOptions();

  void btnNextClick();
  void btnPrevClick();
  void btnExecuteSearchClick();
  void btnDupDetailsClick();
  // Opens a saved result and shows it on the duplicate list page; false (the page unchanged)
  // after the user was told what is wrong with the file.
  bool OpenSavedResults(const QString& path);
  void btnHelpClick();
  void btnStopSearchClick();

  // What the pages hold for the next search.
  [[nodiscard]] TSearchChoices GetSearchChoices() const;

  [[nodiscard]] TPageMode CurrentPageMode() const { return FCurrentPageMode; }
  [[nodiscard]] const std::string& OptionsPath() const { return FOptionsPath; }
  [[nodiscard]] TDuplicateRemoveOptions& Options() { return FOptions; }
  [[nodiscard]] TDuplicateFileSearchControl& SearchControl() { return *FSearchControl; }
  [[nodiscard]] TDrivePage* DrivePage() const { return tabSelectDrive; }
  [[nodiscard]] TFileTypePage* FileTypePage() const { return tabSelectType; }
  [[nodiscard]] TSearchOptionPage* SearchOptionPage() const { return tabSearchOptions; }
  [[nodiscard]] TProgressPage* ProgressPage() const { return tabSearch; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // A step of the flow: the mode and its page, in the order Next walks them.
  struct TWizardStep {
    TPageMode Mode;
    TWizardPage* Page;
  };

  void BuildWindow();
  void CentreOnScreen();
  void ConnectSearchEvents();
  void LoadOptions();
  void SaveOptions();
  [[nodiscard]] std::size_t StepIndex(TPageMode mode) const;
  void ShowPageStatus();
  void BeginSearchProgress();
  void EndSearchProgress(TSearchEnd end);
  void DoExecuteOver();

  std::vector<std::string> FDriveRoots;  // the drive list, read once at creation
  std::string FOptionsPath;
  TTaskMessageHandler FTaskMessageHandler;
  QPointer<QDialog> FAboutForm;
  TQtDispatcher* FDispatcher = nullptr;  // a child; outlives the search control
  TDuplicateRemoveOptions FOptions;
  TPageMode FCurrentPageMode = TPageMode::pmWelcome;
  std::unique_ptr<TDuplicateFileSearchControl> FSearchControl;
  bool FStopRequested = false;
  bool FClosed = false;
  QString FStartupWarning;
  std::vector<TWizardStep> FSteps;
  QStringList FSearchReferenceFolders;  // the last search's, whose rows the list marks

  QFrame* pelCaption = nullptr;
  QStackedWidget* nbNavigator = nullptr;
  QFrame* pelNavigator = nullptr;
  TMetroToolButton* btnPrev = nullptr;
  TMetroToolButton* btnDupDetails = nullptr;
  TMetroToolButton* btnExecuteSearch = nullptr;
  TMetroToolButton* btnNext = nullptr;
  QLabel* lblPageStatus = nullptr;
  TWelcomePage* tabWizard = nullptr;
  TDrivePage* tabSelectDrive = nullptr;
  TFileTypePage* tabSelectType = nullptr;
  TSearchOptionPage* tabSearchOptions = nullptr;
  TProgressPage* tabSearch = nullptr;
  TDuplicateListPage* tabDetails = nullptr;
};

}  // namespace brindle
