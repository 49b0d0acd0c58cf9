#pragma once
// TDeleteQuestionDialog (object name "dlgMsg"): the confirmation of a delete. A question icon,
// an instruction in large bold type, a content text, one radio button per way to delete, and
// Yes and No, on the wizard's dark page colour. Yes is the default button; Escape and the close
// box answer No.
//
// The caller chooses every text and the radio ids; the dialog only shows them and reports the
// answer. Created on the stack by whoever asks (Ask does it all); GUI thread only.

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

#include "ui/TaskDialog.h"

class QButtonGroup;

namespace brindle {

// What the confirmation shows.
struct TDeleteQuestion {
  QString Title;
  QString Instruction;
  QString Content;
  QString Amount;  // how many files and bytes, and what is left alone; under the content
  std::vector<std::pair<int, QString>> Radios;  // radio id, caption
  int DefaultRadio = 0;
  bool NoIsDefault = false;  // asked from a key press: Enter answers No
};

// How it was answered.
struct TDeleteAnswer {
  int ModalResult = kModalResultNo;  // kModalResultYes or kModalResultNo, nothing else
  int Radio = 0;                     // the radio id chosen
};

class TDeleteQuestionDialog final : public QDialog {
  Q_OBJECT

 public:
  TDeleteQuestionDialog(const TDeleteQuestion& question, QWidget* owner);

  // The answer once the dialog has ended (before that: No, with the radio now chosen).
  [[nodiscard]] TDeleteAnswer Answer() const;

  // Shows the question modally over owner and returns the answer.
  static TDeleteAnswer Ask(QWidget* owner, const TDeleteQuestion& question);

 private:
  QButtonGroup* FRadios = nullptr;
};

}  // namespace brindle
