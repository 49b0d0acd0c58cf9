#pragma once
// The wizard's two editors as single calls: the file-type editor of one category and the
// filter options dialog on one of its pages. Each creates a fresh dialog, shows it modally,
// writes back only on OK and frees it. GUI thread only.

#include "options/DuplicateRemoveOptions.h"
#include "options/FileTypeCatalog.h"

class QWidget;

namespace brindle {

class TfrmFilterOptions;

// Opens the file-type editor for the category mode over options; on OK the category's mask
// list holds the ticked masks. True when closed with OK.
bool EditFileTypes(QWidget* parent, TDuplicateRemoveOptions& options, TEditFiletypeMode mode);

// The search-option page's three filter switches ("Filter by file date and time:", "...size:",
// "...attributes:"). A filter works only when its switch is on.
struct TFilterSwitches {
  bool Dates = false;
  bool Size = false;
  bool Attributes = false;
};

// Opens the filter options dialog on page filterMode (0 dates, 1 size, 2 attributes) with the
// filter values of options. On OK all eighteen values are copied back, changed or not, and
// switches follow the dialog; on any other close nothing changes. True when closed with OK.
//
// The dialog and the page's switches show one choice without ever erasing a stored flag: the
// size box is the size switch itself; the date rows and the skip boxes always show their
// stored flags, and their switch alone says whether the filter applies. On OK, a page of the
// dialog (dates, attributes) whose rows all end as they opened leaves its switch as it was; a
// page where one changed turns its switch on exactly when one of its rows is ticked.
bool EditFilterOptions(QWidget* parent, TDuplicateRemoveOptions& options, int filterMode,
                       TFilterSwitches& switches);

// The steps of EditFilterOptions around the modal run, for the tests.
void LoadFilterDialog(TfrmFilterOptions& dialog, const TDuplicateRemoveOptions& options,
                      int filterMode, const TFilterSwitches& switches);
void StoreFilterDialog(const TfrmFilterOptions& dialog, TDuplicateRemoveOptions& options,
                       TFilterSwitches& switches);

}  // namespace brindle
