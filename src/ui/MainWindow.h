#pragma once
// TfrmMain (object name "frmMain"): the wizard's main window. It owns the options, the search
// control and the pages; holds the wizard state (the page mode and the active page) and its
// button rules; shows every message through ShowTaskMessage; loads the options file when it is
// created and saves it when it closes.
//
// The drive list and the options file path come from whoever creates the window (the program
// passes the real ones; tests pass a temporary folder as the only drive and a temporary file).
// At most one window exists at a time (it owns the process's one search control). GUI thread
// only; the search reaches the window only through its dispatcher, as queued calls.

#include <QPointer>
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

// Returns the roots of the volumes the drive page lists.
using TDriveListSource = std::function<std::vector<std::string>()>;

enum class TPageMode : std::uint8_t { pmWelcome, pmSelectDrive, pmSelectType, pmSetting, pmSearch };

inline constexpr const char* kWindowCaption = "Brindle Free Duplicate Finder";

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
  void LoadOptionsToControls();
  void SaveControlsToOptions();

  void btnNextClick();
  void btnPrevClick();
  void btnExecuteSearchClick();
  void btnDupDetailsClick();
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
  void BuildWindow();
  void ConnectSearchEvents();
  void LoadOptions();
  void SaveOptions();
  void BeginSearchProgress();
  void EndSearchProgress();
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
  // Saved roots that no drive row stands for now: kept for the next start.
  std::vector<std::string> FUnlistedDrives;
  QString FStartupWarning;

  QFrame* pelCaption = nullptr;
  QStackedWidget* nbNavigator = nullptr;
  QFrame* pelNavigator = nullptr;
  TMetroToolButton* btnPrev = nullptr;
  TMetroToolButton* btnDupDetails = nullptr;
  TMetroToolButton* btnExecuteSearch = nullptr;
  TMetroToolButton* btnNext = nullptr;
  TWelcomePage* tabWizard = nullptr;
  TDrivePage* tabSelectDrive = nullptr;
  TFileTypePage* tabSelectType = nullptr;
  TSearchOptionPage* tabSearchOptions = nullptr;
  TProgressPage* tabSearch = nullptr;
  TDuplicateListPage* tabDetails = nullptr;
};

}  // namespace brindle
