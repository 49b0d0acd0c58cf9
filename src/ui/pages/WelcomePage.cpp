/*
 * Builds the welcome page from the base page's heading and subheading. It lays out the three step
 * panels left to right from the kSteps table, adds the About tool button at the top right, and
 * places the saved-results link. Both controls only re-emit their clicks as the page's own
 * signals, for the window to handle.
 */
#include "ui/pages/WelcomePage.h"

#include <QFrame>
#include <QLabel>
#include <array>

#include "ui/MetroControls.h"
#include "ui/Pictures.h"
#include "ui/Theme.h"

namespace brindle {
namespace {

// One panel's strings: the object names for the panel and its picture, the two label texts, and
// the picture name passed to LoadPicture.
struct TStep {
  const char* PanelName;
  const char* Title;
  const char* Caption;
  const char* ImageName;
  const char* Picture;
};

constexpr std::array<TStep, 3> kSteps = {{
    {"pelStep1", "Step 1", "Select Search Drives", "imgSelDrive", "seldrive"},
    {"pelStep2", "Step 2", "Select File Types", "imgSelectfiletype", "filetype"},
    {"pelStep3", "Step 3", "Set Search Options", "imgSettings", "scanconfig"},
}};

// Pixel geometry within the page. Each panel starts kPanelWidth + kPanelGap to the right of the
// previous one, so the lefts are 24, 314 and 604, and the last panel ends at 877.
constexpr int kPanelWidth = 273;
constexpr int kPanelHeight = 305;
constexpr int kPanelTop = 130;
constexpr int kPanelLeft = 24;
constexpr int kPanelGap = 17;
constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 191;

}  // namespace

TWelcomePage::TWelcomePage(QWidget* parent)
    : TWizardPage(QStringLiteral("tabWizard"), QStringLiteral("Setup Wizard"),
                  QStringLiteral("Start your duplicate file search in 3 simple steps"), parent) {
  int left = kPanelLeft;
  for (const auto& step : kSteps) {
    auto* panel = new QFrame(this);
    panel->setObjectName(QString::fromLatin1(step.PanelName));
    panel->setGeometry(left, kPanelTop, kPanelWidth, kPanelHeight);
    // The selector is scoped by object name because QLabel derives from QFrame. A bare QFrame rule
    // would also paint the title, caption and picture labels inside the panel.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; }")
                             .arg(panel->objectName(), kMarkerColor.name()));
    panel->setCursor(Qt::PointingHandCursor);

    auto* title = new QLabel(QString::fromLatin1(step.Title), panel);
    title->setFont(WizardFont(24, true));
    title->setGeometry(16, 12, kPanelWidth - 32, 32);
    auto* caption = new QLabel(QString::fromLatin1(step.Caption), panel);
    caption->setFont(WizardFont(15));
    caption->setGeometry(16, 48, kPanelWidth - 32, 22);

    auto* picture = new QLabel(panel);
    picture->setObjectName(QString::fromLatin1(step.ImageName));
    // Centres the picture horizontally in the panel: (273 - 160) / 2 = 56.
    picture->setGeometry((kPanelWidth - kPictureWidth) / 2, 92, kPictureWidth, kPictureHeight);
    picture->setScaledContents(true);
    picture->setPixmap(LoadPicture(QString::fromLatin1(step.Picture), 512));
    // Advances past this panel and its gap, for example 24 + 273 + 17 = 314.
    left += kPanelWidth + kPanelGap;
  }

  FHelpButton = new TMetroToolButton(this);
  FHelpButton->setObjectName(QStringLiteral("btnHelp"));
  FHelpButton->setToolTip(QStringLiteral("About"));
  FHelpButton->setGeometry(825, 24, 57, 50);
  FHelpButton->SetPicture(QStringLiteral("help"), 40);
  // The click is forwarded unchanged; the page itself does nothing on it.
  connect(FHelpButton, &QToolButton::clicked, this, &TWelcomePage::HelpClicked);

  btnOpenSavedResults =
      MakeLink(this, QStringLiteral("btnOpenSavedResults"), QStringLiteral("Open saved results..."),
               kOpenSavedResultsLeft, kOpenSavedResultsTop);
  connect(btnOpenSavedResults, &QLabel::linkActivated, this,
          &TWelcomePage::OpenSavedResultsClicked);
}

}  // namespace brindle
