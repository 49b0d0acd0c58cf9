#pragma once
// TSearchOptionPage (tabSearchOptions): the three search criteria and the three filter
// switches. Each filter switch has an "edit" link that asks for the filter dialog on its page
// (EditFilterOptionsRequested). GUI thread only.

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

 Q_SIGNALS:
  // An "edit" link was clicked; tag is its Tag, the dialog's page (0 dates, 1 size,
  // 2 attributes).
  void EditFilterOptionsRequested(int tag);
};

}  // namespace brindle
