/*
 * Builds a QMessageBox from the header's common buttons and icon, runs it modally over the owner
 * and turns the pressed button back into a modal-result number. One table, kButtonMappings, drives
 * all three translations: the set of buttons shown, the choice of the Escape button and the
 * reading of the answer.
 */
#include "ui/TaskDialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <array>
#include <utility>

namespace brindle {
namespace {

// One row per common button: the Qt button that shows it and the modal result returned when it is
// pressed.
struct TButtonMapping {
  TCommonButton Button;
  QMessageBox::StandardButton Standard;
  int ModalResult;
};

// Each of the six TCommonButton values has exactly one row here, and each Qt button appears once,
// so every lookup below finds at most one match.
constexpr std::array<TButtonMapping, 6> kButtonMappings = {{
    {TCommonButton::cbOK, QMessageBox::Ok, kModalResultOk},
    {TCommonButton::cbYes, QMessageBox::Yes, kModalResultYes},
    {TCommonButton::cbNo, QMessageBox::No, kModalResultNo},
    {TCommonButton::cbCancel, QMessageBox::Cancel, kModalResultCancel},
    {TCommonButton::cbRetry, QMessageBox::Retry, kModalResultRetry},
    {TCommonButton::cbClose, QMessageBox::Close, kModalResultClose},
}};

QMessageBox::Icon MessageBoxIcon(TTaskDialogIcon icon) {
  switch (icon) {
    case TTaskDialogIcon::tiWarning:
      return QMessageBox::Warning;
    case TTaskDialogIcon::tiQuestion:
      return QMessageBox::Question;
    case TTaskDialogIcon::tiError:
      return QMessageBox::Critical;
    case TTaskDialogIcon::tiInformation:
      return QMessageBox::Information;
    // tiShield has no Qt counterpart and is shown as a warning.
    case TTaskDialogIcon::tiShield:
      return QMessageBox::Warning;
    case TTaskDialogIcon::tiBlank:
    case TTaskDialogIcon::tiNotUsed:
      return QMessageBox::NoIcon;
  }
  // Reached only for a value outside the enumerators, such as one cast from a number.
  return QMessageBox::NoIcon;
}

// The button Escape stands for: the one that declines, else the only one there is.
QMessageBox::StandardButton EscapeButton(TCommonButtons buttons) {
  for (const auto declining :
       {TCommonButton::cbCancel, TCommonButton::cbNo, TCommonButton::cbClose}) {
    if (buttons.Contains(declining)) {
      for (const auto& mapping : kButtonMappings) {
        if (mapping.Button == declining) return mapping.Standard;
      }
    }
  }
  // Example: {Yes, No} returns No from the loop above; {OK} alone reaches here with a count of 1
  // and gives OK; {OK, Retry} gives a count of 2 and NoButton, so Escape is left to Qt.
  QMessageBox::StandardButton only = QMessageBox::NoButton;
  int count = 0;
  for (const auto& mapping : kButtonMappings) {
    if (buttons.Contains(mapping.Button)) {
      only = mapping.Standard;
      ++count;
    }
  }
  return count == 1 ? only : QMessageBox::NoButton;
}

}  // namespace

int RunTaskDialog(QWidget* owner, const QString& title, const QString& text, TCommonButtons buttons,
                  TTaskDialogIcon icon) {
  QMessageBox box(owner);
  box.setObjectName(QStringLiteral("dlgMsg"));
  box.setWindowTitle(title);
  box.setText(text);
  box.setIcon(MessageBoxIcon(icon));
  // Plain text, so a character such as < in a file name shows as it is rather than being taken as
  // markup.
  box.setTextFormat(Qt::PlainText);
  QMessageBox::StandardButtons standard = QMessageBox::NoButton;
  for (const auto& mapping : kButtonMappings) {
    if (buttons.Contains(mapping.Button)) standard |= mapping.Standard;
  }
  // An empty set still shows OK, so the box can always be answered.
  if (standard == QMessageBox::NoButton) standard = QMessageBox::Ok;
  box.setStandardButtons(standard);
  const auto escape = EscapeButton(buttons);
  if (escape != QMessageBox::NoButton) box.setEscapeButton(escape);
  box.exec();
  // With no Escape button set, closing the box without a button leaves clickedButton null,
  // standardButton gives NoButton, no row matches and kModalResultNone is returned.
  const auto pressed = box.standardButton(box.clickedButton());
  for (const auto& mapping : kButtonMappings) {
    if (mapping.Standard == pressed) return mapping.ModalResult;
  }
  return kModalResultNone;
}

}  // namespace brindle
