#include "ui/pages/DuplicateListPage.h"

#include <QFrame>

namespace brindle {

TDuplicateListPage::TDuplicateListPage(QWidget* parent)
    : TWizardPage(QStringLiteral("tabDetails"), QStringLiteral("Duplicate File list"),
                  QStringLiteral("Delete duplicate files or move duplicate files to a folder"),
                  parent) {
  pelDuplist = new QFrame(this);
  pelDuplist->setObjectName(QStringLiteral("pelDuplist"));
  pelDuplist->setGeometry(40, 122, 830, 380);
}

}  // namespace brindle
