#pragma once
// TDuplicateListPage (tabDetails): the page of the duplicate list. For now it holds its
// heading and the empty panel pelDuplist that the result tree will fill. GUI thread only.

#include "ui/pages/WizardPage.h"

class QFrame;

namespace brindle {

class TDuplicateListPage : public TWizardPage {
  Q_OBJECT

 public:
  explicit TDuplicateListPage(QWidget* parent = nullptr);

  [[nodiscard]] QFrame* ListPanel() const { return pelDuplist; }

 private:
  QFrame* pelDuplist = nullptr;
};

}  // namespace brindle
