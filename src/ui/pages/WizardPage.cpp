/*
 * Base of every wizard page. It names the page, gives it a styled background and, when a heading
 * is given, builds the marker bar and the two heading labels. The option and Next hooks default to
 * doing nothing and letting Next pass. The status line is stored here and announced only on
 * change.
 */
#include "ui/pages/WizardPage.h"

#include <QFrame>
#include <QLabel>

#include "ui/Theme.h"

namespace brindle {
namespace {

constexpr int kHeadingLeft = 40;
constexpr int kHeadingWidth = 820;

}  // namespace

TWizardPage::TWizardPage(const QString& objectName, const QString& heading,
                         const QString& subheading, QWidget* parent)
    : QWidget(parent) {
  setObjectName(objectName);
  // The page's background comes from the wizard's style sheet, which needs a styled background
  // on a plain widget.
  setProperty("wizardPage", true);
  setAttribute(Qt::WA_StyledBackground);
  // With an empty heading, no marker or labels are made. FHeading and FSubheading stay null, so
  // Heading() and Subheading() return empty strings.
  if (heading.isEmpty()) return;

  auto* marker = new QFrame(this);
  marker->setObjectName(QStringLiteral("pelMarker"));
  marker->setGeometry(3, 40, 20, 65);
  marker->setStyleSheet(QStringLiteral("background: %1;").arg(kMarkerColor.name()));

  FHeading = new QLabel(heading, this);
  FHeading->setObjectName(QStringLiteral("lblHeading"));
  FHeading->setFont(WizardFont(27, true));
  FHeading->setGeometry(kHeadingLeft, 24, kHeadingWidth, 37);

  FSubheading = new QLabel(subheading, this);
  FSubheading->setObjectName(QStringLiteral("lblSubheading"));
  FSubheading->setFont(WizardFont(14));
  FSubheading->setGeometry(kHeadingLeft, 80, kHeadingWidth, 19);
}

QString TWizardPage::Heading() const {
  return FHeading != nullptr ? FHeading->text() : QString();
}

QString TWizardPage::Subheading() const {
  return FSubheading != nullptr ? FSubheading->text() : QString();
}

void TWizardPage::LoadOptions(const TDuplicateRemoveOptions&) {}

void TWizardPage::SaveOptions(TDuplicateRemoveOptions&) const {}

TPageCheck TWizardPage::CheckNext() const {
  // An empty Text means Passed() is true, so Next may leave the page.
  return {};
}

void TWizardPage::SetStatusText(const QString& text) {
  // Setting the same text again emits nothing, so the window's bottom bar is not refreshed for
  // repeats.
  if (text == FStatusText) return;
  FStatusText = text;
  Q_EMIT StatusTextChanged();
}

}  // namespace brindle
