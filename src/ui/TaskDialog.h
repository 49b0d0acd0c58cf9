#pragma once
// The one message dialog of the main window: a title, a text, a set of common buttons and an
// icon, shown modally over its owner and answered with the usual modal-result numbers
// (kModalResultYes = 6 for Yes). GUI thread only.

#include <QString>
#include <cstdint>
#include <functional>

#include "common/EnumSet.h"

class QWidget;

namespace brindle {

enum class TCommonButton : std::uint8_t { cbOK, cbYes, cbNo, cbCancel, cbRetry, cbClose };
using TCommonButtons = TEnumSet<TCommonButton>;

enum class TTaskDialogIcon : std::uint8_t {
  tiBlank,
  tiWarning,
  tiQuestion,
  tiError,
  tiInformation,
  tiNotUsed,
  tiShield
};

inline constexpr int kModalResultNone = 0;
inline constexpr int kModalResultOk = 1;
inline constexpr int kModalResultCancel = 2;
inline constexpr int kModalResultRetry = 4;
inline constexpr int kModalResultYes = 6;
inline constexpr int kModalResultNo = 7;
inline constexpr int kModalResultClose = 8;

// Shows the dialog, centred on owner, and returns the modal result of the button pressed.
// Closing it without a button (Escape, the close box) gives the result of Cancel, No or Close
// when one of them is offered (in that order), else of the only button offered, else
// kModalResultNone.
int RunTaskDialog(QWidget* owner, const QString& title, const QString& text, TCommonButtons buttons,
                  TTaskDialogIcon icon);

// Whatever shows such a message and returns its modal result: the main window's
// ShowTaskMessage, or a test's recorder.
using TTaskMessageFunction = std::function<int(const QString& title, const QString& text,
                                               TCommonButtons buttons, TTaskDialogIcon icon)>;

}  // namespace brindle
