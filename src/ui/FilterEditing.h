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
// The dialog and the page's switches show one choice: the size box is the size switch itself;
// on the page shown, a date row or a skip box shows ticked only while its switch is on (it
// does nothing otherwise), and OK turns the switch on exactly when some row or box of that
// page is ticked. A page that is not shown keeps its values and its switch.
bool EditFilterOptions(QWidget* parent, TDuplicateRemoveOptions& options, int filterMode,
                       TFilterSwitches& switches);

// The steps of EditFilterOptions around the modal run, for the tests.
void LoadFilterDialog(TfrmFilterOptions& dialog, const TDuplicateRemoveOptions& options,
                      int filterMode, const TFilterSwitches& switches);
void StoreFilterDialog(const TfrmFilterOptions& dialog, TDuplicateRemoveOptions& options,
                       TFilterSwitches& switches);

}  // namespace brindle
