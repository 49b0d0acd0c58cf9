#pragma once
// TSearchOptionPage (tabSearchOptions): the three search criteria and the three filter
// switches. The filter "edit" links are shown but disabled. GUI thread only.

#include "search/SearchTypes.h"
#include "ui/pages/WizardPage.h"

class QCheckBox;

namespace brindle {

class TSearchOptionPage : public TWizardPage {
  Q_OBJECT

 public:
  explicit TSearchOptionPage(QWidget* parent = nullptr);

  [[nodiscard]] TSearchDuplicateModes GetSearchDuplicateModes() const;
  [[nodiscard]] TSearchDuplicateFilterModes GetSearchFilterModes() const;

  QCheckBox* chkFindSameName = nullptr;
  QCheckBox* chkFindSameContent = nullptr;
  QCheckBox* chkFindSameSize = nullptr;
  QCheckBox* chkFilterDate = nullptr;
  QCheckBox* chkFilterSize = nullptr;
  QCheckBox* chkFilterAttr = nullptr;
};

}  // namespace brindle
