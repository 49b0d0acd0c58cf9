/*
 * Builds the search options page: three criteria check boxes, three filter check boxes each with
 * an "edit" link, and a reference-folders line with its own link. The check boxes hold the page's
 * state. They are loaded from and saved to the options' enable flags, and are read as mode sets by
 * GetSearchDuplicateModes and GetSearchFilterModes. A filter link opens the filter dialog on the
 * page given by its tag and writes the dialog's switches back to the boxes. The reference folders
 * are kept only in FReferenceFolders; the edit dialog replaces them on OK and emits
 * ReferenceFoldersChosen.
 */
#include "ui/pages/SearchOptionPage.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>

#include "options/DuplicateRemoveOptions.h"
#include "ui/FilterEditing.h"
#include "ui/MetroControls.h"
#include "ui/Theme.h"
#include "ui/dialogs/ReferenceFoldersDialog.h"

namespace brindle {

// Examples: an empty list gives "Reference folders: none", one folder gives the prefix followed by
// its path, and three give "Reference folders: 3 folders".
QString ReferenceFoldersLine(const QStringList& folders) {
  const QString line = QStringLiteral("Reference folders: ");
  if (folders.isEmpty()) return line + QStringLiteral("none");
  if (folders.size() == 1) return line + folders.front();
  return line + QStringLiteral("%1 folders").arg(folders.size());
}

TSearchOptionPage::TSearchOptionPage(TDuplicateRemoveOptions& options, QWidget* parent)
    : TWizardPage(QStringLiteral("tabSearchOptions"), QStringLiteral("Set Search Options"),
                  QStringLiteral("Specify additional settings for duplicate file search "), parent),
      FOptions(options) {
  MakeLabel(this, QStringLiteral("lblSearchCriteria"), QStringLiteral("Search criteria:"), 40, 122,
            13, true);
  chkFindSameName =
      MakeCheckBox(this, "chkFindSameName", "Find identical names (Not recommended)", 66, 144);
  chkFindSameContent = MakeCheckBox(this, "chkFindSameContent", "Find identical contents", 66, 168);
  chkFindSameSize = MakeCheckBox(this, "chkFindSameSize", "Find identical size", 66, 194);

  MakeLabel(this, QStringLiteral("lblFilters"), QStringLiteral("Filters:"), 40, 235, 13, true);
  chkFilterDate = MakeCheckBox(this, "chkFilterDate", "Filter by file date and time:", 66, 261);
  chkFilterSize = MakeCheckBox(this, "chkFilterSize", "Filter by file size:", 66, 285);
  chkFilterAttr = MakeCheckBox(this, "chkFilterAttr", "Filter by file attributes:", 66, 309);

  // Tag: the filter dialog's page (0 dates, 1 size, 2 attributes).
  int tag = 0;
  // The links get tags 0, 1 and 2 in this order, each placed one pixel below its check box's top.
  for (const auto& [name, top] :
       {std::pair{"btnEditFilterDatetime", 261}, std::pair{"btnEditFilterSize", 285},
        std::pair{"btnEditFilterAttributes", 309}}) {
    auto* link =
        MakeLink(this, QString::fromLatin1(name), QStringLiteral("edit"), kFilterLinkLeft, top + 1);
    link->setProperty("Tag", tag);
    // The tag is captured by value, so each link keeps its own dialog page while the counter moves
    // on.
    connect(link, &QLabel::linkActivated, this, [this, tag] { btnEditFilterDatetimeClick(tag); });
    ++tag;
  }

  lblReferenceFolders =
      MakeLabel(this, QStringLiteral("lblReferenceFolders"), QStringLiteral("Reference folders:"),
                kReferenceFoldersLeft, kReferenceFoldersTop, 13);
  btnEditReferenceFolders =
      MakeLink(this, QStringLiteral("btnEditReferenceFolders"), QStringLiteral("edit"),
               kFilterLinkLeft, kReferenceFoldersTop + 1);
  // The line ends before the link: a long folder is elided in its middle, and the tooltip
  // names every folder.
  lblReferenceFolders->setFixedWidth(kFilterLinkLeft - kReferenceFoldersLeft - 12);
  connect(btnEditReferenceFolders, &QLabel::linkActivated, this,
          &TSearchOptionPage::btnEditReferenceFoldersClick);
  // Called after the label's width is fixed, so the first "none" line is laid out at the final
  // width.
  SetReferenceFolders({});
}

void TSearchOptionPage::SetReferenceFolders(const QStringList& folders) {
  FReferenceFolders = folders;
  QString line = ReferenceFoldersLine(folders);
  // Only a single folder is shown by name and elided; two or more show a count, and none shows
  // "none".
  if (folders.size() == 1) {
    // Only the folder is shortened, so that the line still begins with what it is.
    const QFontMetrics metrics(lblReferenceFolders->font());
    // The prefix is found by passing one empty folder. The folder then gets the label's width
    // minus the prefix's width in this font.
    const QString start = ReferenceFoldersLine({QString()});
    line =
        start + metrics.elidedText(folders.front(), Qt::ElideMiddle,
                                   lblReferenceFolders->width() - metrics.horizontalAdvance(start));
  }
  lblReferenceFolders->setText(line);
  // The tooltip lists every folder, one per line, and is empty when there are none.
  lblReferenceFolders->setToolTip(folders.join(QLatin1Char('\n')));
}

void TSearchOptionPage::btnEditReferenceFoldersClick() {
  // The dialog belongs to the window, deletes itself on close, and open() returns at once, so the
  // result arrives through accepted.
  auto* dialog = new TfrmReferenceFolders(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->SetReferenceFolders(FReferenceFolders);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    SetReferenceFolders(dialog->ReferenceFolders());
    // Emitted after the page is updated, so receivers get the list the line now shows.
    Q_EMIT ReferenceFoldersChosen(FReferenceFolders);
  });
  dialog->open();
}

TSearchDuplicateModes TSearchOptionPage::GetSearchDuplicateModes() const {
  TSearchDuplicateModes modes;
  // Each checked box adds its mode; with no box checked the set is empty.
  if (chkFindSameName->isChecked()) modes.Include(TSearchDuplicateMode::smSameFilename);
  if (chkFindSameContent->isChecked()) modes.Include(TSearchDuplicateMode::smSameFileContent);
  if (chkFindSameSize->isChecked()) modes.Include(TSearchDuplicateMode::smSameFileSize);
  return modes;
}

TSearchDuplicateFilterModes TSearchOptionPage::GetSearchFilterModes() const {
  TSearchDuplicateFilterModes modes;
  if (chkFilterDate->isChecked()) modes.Include(TSearchDuplicateFilterMode::sfmFileDatetime);
  if (chkFilterSize->isChecked()) modes.Include(TSearchDuplicateFilterMode::sfmFileSize);
  if (chkFilterAttr->isChecked()) modes.Include(TSearchDuplicateFilterMode::sfmFileAttributes);
  return modes;
}

void TSearchOptionPage::LoadOptions(const TDuplicateRemoveOptions& options) {
  chkFindSameName->setChecked(options.EnableSameFilenameSearch);
  chkFindSameContent->setChecked(options.EnableSameContentSearch);
  chkFindSameSize->setChecked(options.EnableSameFilesizeSearch);
  chkFilterDate->setChecked(options.EnableDateTimeFilter);
  chkFilterSize->setChecked(options.EnableFilesizeFilter);
  chkFilterAttr->setChecked(options.EnableFileattributesFilter);
}

void TSearchOptionPage::SaveOptions(TDuplicateRemoveOptions& options) const {
  options.EnableSameFilenameSearch = chkFindSameName->isChecked();
  options.EnableSameContentSearch = chkFindSameContent->isChecked();
  options.EnableSameFilesizeSearch = chkFindSameSize->isChecked();
  options.EnableDateTimeFilter = chkFilterDate->isChecked();
  options.EnableFilesizeFilter = chkFilterSize->isChecked();
  options.EnableFileattributesFilter = chkFilterAttr->isChecked();
}

// The switches and the dialog show one choice: the dialog starts from them and sets them on OK.
// The dialog is the window's, like every other one: it takes the window's look.
void TSearchOptionPage::btnEditFilterDatetimeClick(int tag) {
  TFilterSwitches switches{chkFilterDate->isChecked(), chkFilterSize->isChecked(),
                           chkFilterAttr->isChecked()};
  // The dialog starts from the current state of the boxes. When it returns false the boxes keep
  // their state; otherwise they take the dialog's switches.
  if (!EditFilterOptions(window(), FOptions, tag, switches)) return;
  chkFilterDate->setChecked(switches.Dates);
  chkFilterSize->setChecked(switches.Size);
  chkFilterAttr->setChecked(switches.Attributes);
}

}  // namespace brindle
