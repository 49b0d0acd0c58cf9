#pragma once
// TWelcomePage (tabWizard): "Setup Wizard", the three steps as green panels with their
// pictures, and the About button (btnHelp) at the top right. GUI thread only.

#include "ui/pages/WizardPage.h"

namespace brindle {

class TMetroToolButton;

class TWelcomePage : public TWizardPage {
  Q_OBJECT

 public:
  explicit TWelcomePage(QWidget* parent = nullptr);

  [[nodiscard]] TMetroToolButton* HelpButton() const { return FHelpButton; }

 private:
  TMetroToolButton* FHelpButton = nullptr;
};

}  // namespace brindle
