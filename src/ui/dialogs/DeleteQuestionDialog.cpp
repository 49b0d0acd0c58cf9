/*
 * Builds and runs a modal delete confirmation from a TDeleteQuestion and returns a TDeleteAnswer.
 * The constructor lays out the icon, texts, optional amount line and radio group, then wires Yes
 * and No straight to done with the modal result codes instead of accept and reject. Answer folds
 * whatever result the dialog ended with into Yes or No and adds the checked radio id. Ask runs the
 * whole sequence on the stack: construct, exec, Answer.
 */
#include "ui/dialogs/DeleteQuestionDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/Theme.h"

namespace brindle {

TDeleteQuestionDialog::TDeleteQuestionDialog(const TDeleteQuestion& question, QWidget* owner)
    : QDialog(owner) {
  setObjectName(QStringLiteral("dlgMsg"));
  setWindowTitle(question.Title);
  // The wizard's dark page colour under its white text, whatever the owner's palette is.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kPageColor);
  colours.setColor(QPalette::WindowText, Qt::white);
  setPalette(colours);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  top->addWidget(icon);
  auto* texts = new QVBoxLayout;
  auto* instruction = new QLabel(question.Instruction, this);
  instruction->setObjectName(QStringLiteral("lblInstruction"));
  // Plain text, so a caller's text containing markup characters is shown as typed rather than read
  // as rich text.
  instruction->setTextFormat(Qt::PlainText);
  QFont large = instruction->font();
  large.setBold(true);
  large.setPointSizeF(large.pointSizeF() * 1.25);
  instruction->setFont(large);
  texts->addWidget(instruction);
  auto* content = new QLabel(question.Content, this);
  content->setObjectName(QStringLiteral("lblContent"));
  content->setTextFormat(Qt::PlainText);
  content->setWordWrap(true);
  content->setMinimumWidth(360);
  texts->addWidget(content);
  // An empty Amount adds no label, and the radios sit directly under the content.
  if (!question.Amount.isEmpty()) {
    auto* amount = new QLabel(question.Amount, this);
    amount->setObjectName(QStringLiteral("lblAmount"));
    amount->setTextFormat(Qt::PlainText);
    amount->setWordWrap(true);
    texts->addWidget(amount);
  }
  FRadios = new QButtonGroup(this);
  // The group is exclusive; if DefaultRadio matches no id, none starts checked and checkedId later
  // gives -1.
  for (const auto& [id, caption] : question.Radios) {
    auto* radio = new QRadioButton(caption, this);
    radio->setObjectName(QStringLiteral("radio%1").arg(id));
    radio->setChecked(id == question.DefaultRadio);
    FRadios->addButton(radio, id);
    texts->addWidget(radio);
  }
  top->addLayout(texts, 1);
  layout->addLayout(top);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, this);
  layout->addWidget(buttons);
  // Each button ends the dialog with its own code, so result() holds kModalResultYes or
  // kModalResultNo after a click.
  connect(buttons->button(QDialogButtonBox::Yes), &QPushButton::clicked, this,
          [this] { done(kModalResultYes); });
  connect(buttons->button(QDialogButtonBox::No), &QPushButton::clicked, this,
          [this] { done(kModalResultNo); });
  // Exactly one button is default, so Enter answers Yes unless NoIsDefault is set.
  buttons->button(QDialogButtonBox::No)->setDefault(question.NoIsDefault);
  buttons->button(QDialogButtonBox::Yes)->setDefault(!question.NoIsDefault);
  if (question.NoIsDefault) buttons->button(QDialogButtonBox::No)->setFocus();
}

// Escape and the close box end the dialog with QDialog's Rejected, which is No here.
TDeleteAnswer TDeleteQuestionDialog::Answer() const {
  // Any other result, such as QDialog's Rejected from Escape, counts as No.
  return TDeleteAnswer{result() == kModalResultYes ? kModalResultYes : kModalResultNo,
                       FRadios->checkedId()};
}

TDeleteAnswer TDeleteQuestionDialog::Ask(QWidget* owner, const TDeleteQuestion& question) {
  TDeleteQuestionDialog dialog(question, owner);
  // exec blocks in a local event loop until done is called; the stack dialog is destroyed when Ask
  // returns.
  dialog.exec();
  return dialog.Answer();
}

}  // namespace brindle
