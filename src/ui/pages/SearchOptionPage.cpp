#include "ui/pages/SearchOptionPage.h"

#include <QCheckBox>
#include <QLabel>

#include "ui/MetroControls.h"
#include "ui/Theme.h"

namespace brindle {
namespace {

constexpr int kLinkLeft = 300;

}  // namespace

TSearchOptionPage::TSearchOptionPage(QWidget* parent)
    : TWizardPage(QStringLiteral("tabSearchOptions"), QStringLiteral("Set Search Options"),
                  QStringLiteral("Specify additional settings for duplicate file search "),
                  parent) {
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
  for (const auto& [name, top] :
       {std::pair{"btnEditFilterDatetime", 261}, std::pair{"btnEditFilterSize", 285},
        std::pair{"btnEditFilterAttributes", 309}}) {
    auto* link =
        MakeLink(this, QString::fromLatin1(name), QStringLiteral("edit"), kLinkLeft, top + 1);
    link->setProperty("Tag", tag);
    connect(link, &QLabel::linkActivated, this,
            [this, tag] { Q_EMIT EditFilterOptionsRequested(tag); });
    ++tag;
  }
}

TSearchDuplicateModes TSearchOptionPage::GetSearchDuplicateModes() const {
  TSearchDuplicateModes modes;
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

}  // namespace brindle
