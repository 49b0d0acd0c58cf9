#pragma once
// TWelcomePage (tabWizard): "Setup Wizard", the three steps as green panels with their
// pictures, and the About button (btnHelp) at the top right. Under the panels, the
// "Open saved results..." link has its place but stays hidden until saved results exist.
// GUI thread only.

#include "ui/pages/WizardPage.h"

class QLabel;

namespace brindle {

class TMetroToolButton;

// The "Open saved results..." link, under the left step panel.
inline constexpr int kOpenSavedResultsLeft = 24;
inline constexpr int kOpenSavedResultsTop = 452;

class TWelcomePage : public TWizardPage {
  Q_OBJECT

 public:
  explicit TWelcomePage(QWidget* parent = nullptr);

 Q_SIGNALS:
  // btnHelp was clicked: the window shows its About box.
  void HelpClicked();
  // "Open saved results..." was clicked.
  void OpenSavedResultsClicked();

 private:
  TMetroToolButton* FHelpButton = nullptr;
  QLabel* btnOpenSavedResults = nullptr;
};

}  // namespace brindle
