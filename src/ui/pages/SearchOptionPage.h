#pragma once
// TSearchOptionPage (tabSearchOptions): the three search criteria and the three filter
// switches, loaded from and saved to their flags in the options. Each filter switch has an
// "edit" link that opens the filter dialog on its page over the options object the page was
// given (the window's own, which outlives the page); the dialog and the switch show one choice
// (EditFilterOptions). Below the filters, the "Reference folders:" line names the reference
// folders chosen for the next search (the one list the list page's "Select by Rule..." edits
// too, which the window keeps in step); its "edit" link opens TfrmReferenceFolders. GUI thread
// only.

#include <QStringList>

#include "search/SearchTypes.h"
#include "ui/pages/WizardPage.h"

class QCheckBox;
class QLabel;

namespace brindle {

// The reference folders' line, below the filters, with its link in the column of theirs.
inline constexpr int kReferenceFoldersLeft = 66;
inline constexpr int kReferenceFoldersTop = 333;
inline constexpr int kFilterLinkLeft = 300;

class TSearchOptionPage : public TWizardPage {
  Q_OBJECT

 public:
  explicit TSearchOptionPage(TDuplicateRemoveOptions& options, QWidget* parent = nullptr);

  [[nodiscard]] TSearchDuplicateModes GetSearchDuplicateModes() const;
  [[nodiscard]] TSearchDuplicateFilterModes GetSearchFilterModes() const;

  void LoadOptions(const TDuplicateRemoveOptions& options) override;
  void SaveOptions(TDuplicateRemoveOptions& options) const override;

  // The filter dialog on its page tag (0 dates, 1 size, 2 attributes): the handler of the
  // three "edit" links.
  void btnEditFilterDatetimeClick(int tag);

  // The folders the line shows; setting them emits nothing.
  void SetReferenceFolders(const QStringList& folders);
  [[nodiscard]] const QStringList& ReferenceFolders() const { return FReferenceFolders; }
  // The handler of the line's "edit" link: opens the dialog (window-modal, returns at once);
  // its OK sets the folders and emits ReferenceFoldersChosen.
  void btnEditReferenceFoldersClick();

 Q_SIGNALS:
  void ReferenceFoldersChosen(const QStringList& folders);

 private:
  TDuplicateRemoveOptions& FOptions;
  QCheckBox* chkFindSameName = nullptr;
  QCheckBox* chkFindSameContent = nullptr;
  QCheckBox* chkFindSameSize = nullptr;
  QCheckBox* chkFilterDate = nullptr;
  QCheckBox* chkFilterSize = nullptr;
  QCheckBox* chkFilterAttr = nullptr;
  QLabel* lblReferenceFolders = nullptr;
  QLabel* btnEditReferenceFolders = nullptr;
  QStringList FReferenceFolders;
};

// The line's text: "Reference folders: none", the one folder, or "Reference folders: N folders".
[[nodiscard]] QString ReferenceFoldersLine(const QStringList& folders);

}  // namespace brindle
