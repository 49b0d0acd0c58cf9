// The one message dialog: what it shows and the modal results it gives back.

#include "ui/TaskDialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <functional>

#include "support/QtTestSupport.h"

namespace brindle::test {
namespace {

// Records what the message box showed, captured while it was open.
struct TSeen {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
};

// Runs the dialog; once it is up, records what it shows and lets answer close it.
int RunAndAnswer(TCommonButtons buttons, TTaskDialogIcon icon, TSeen& seen,
                 std::function<void(QMessageBox&)> answer) {
  // The callback runs inside RunTaskDialog's modal loop; it ignores any other modal window, and it
  // copies answer because it can be called after this frame's arguments are gone.
  WhenModalOpens([&seen, answer](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
    answer(*box);
  });
  // The text carries markup so the test can check it is shown unchanged; the modal result of the
  // closed box is returned.
  return RunTaskDialog(nullptr, QStringLiteral("Caption"), QStringLiteral("Text <b>as is</b>"),
                       buttons, icon);
}

}  // namespace

class TTaskDialogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void ShowsTitleTextIconAndButtons_data();
  void ShowsTitleTextIconAndButtons();
  void EscapeGivesTheDecliningButton();
};

// Each row pairs a task-dialog icon with the QMessageBox icon expected for it and the result
// expected from the button that is clicked.
void TTaskDialogTest::ShowsTitleTextIconAndButtons_data() {
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("expectedIcon");
  QTest::addColumn<bool>("question");  // Yes and No, else OK
  QTest::addColumn<int>("result");
  QTest::newRow("warning, OK") << int(TTaskDialogIcon::tiWarning) << int(QMessageBox::Warning)
                               << false << kModalResultOk;
  QTest::newRow("information, OK") << int(TTaskDialogIcon::tiInformation)
                                   << int(QMessageBox::Information) << false << kModalResultOk;
  QTest::newRow("error, OK") << int(TTaskDialogIcon::tiError) << int(QMessageBox::Critical) << false
                             << kModalResultOk;
  QTest::newRow("question, Yes is 6")
      << int(TTaskDialogIcon::tiQuestion) << int(QMessageBox::Question) << true << kModalResultYes;
}

void TTaskDialogTest::ShowsTitleTextIconAndButtons() {
  QFETCH(int, icon);
  QFETCH(int, expectedIcon);
  QFETCH(bool, question);
  QFETCH(int, result);
  // A question row shows Yes and No; every other row shows only OK.
  const TCommonButtons buttons = question
                                     ? TCommonButtons{TCommonButton::cbYes, TCommonButton::cbNo}
                                     : TCommonButtons{TCommonButton::cbOK};
  TSeen seen;
  const int answer =
      RunAndAnswer(buttons, static_cast<TTaskDialogIcon>(icon), seen, [question](QMessageBox& box) {
        box.button(question ? QMessageBox::Yes : QMessageBox::Ok)->click();
      });
  QCOMPARE(answer, result);
  QCOMPARE(seen.Title, QStringLiteral("Caption"));
  QCOMPARE(seen.Text, QStringLiteral("Text <b>as is</b>"));
  QCOMPARE(int(seen.Icon), expectedIcon);
  // The whole button set is compared, so an extra button would fail the test.
  QCOMPARE(seen.Buttons, question ? (QMessageBox::Yes | QMessageBox::No)
                                  : QMessageBox::StandardButtons(QMessageBox::Ok));
}

// Escape must give the declining button: No for Yes/No, OK when OK is the only button, and Cancel
// for Retry/Cancel.
void TTaskDialogTest::EscapeGivesTheDecliningButton() {
  TSeen seen;
  const auto escape = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); };
  QCOMPARE(RunAndAnswer({TCommonButton::cbYes, TCommonButton::cbNo}, TTaskDialogIcon::tiQuestion,
                        seen, escape),
           kModalResultNo);
  QCOMPARE(RunAndAnswer({TCommonButton::cbOK}, TTaskDialogIcon::tiWarning, seen, escape),
           kModalResultOk);
  QCOMPARE(RunAndAnswer({TCommonButton::cbRetry, TCommonButton::cbCancel}, TTaskDialogIcon::tiError,
                        seen, escape),
           kModalResultCancel);
}

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TTaskDialogTest)
#include "TaskDialog_test.moc"
