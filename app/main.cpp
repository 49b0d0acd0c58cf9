// brindle: the duplicate finder's wizard. One argument of its own: --open FILE starts on the
// duplicate list with a saved result (or a brindle-cli --json file) listed.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "options/OptionsFile.h"
#include "platform/Administrator.h"
#include "platform/Mounts.h"
#include "platform/OpenFileLimit.h"
#include "ui/MainWindow.h"
#include "ui/Pictures.h"
#include "ui/RunJournal.h"
#include "ui/Theme.h"
#include "ui/dialogs/AboutDialog.h"

int main(int argc, char* argv[]) {
  brindle::RaiseOpenFileLimit();
  // QApplication also sets the C locale from the environment, which gives the size texts the
  // user's decimal separator.
  QApplication application(argc, argv);
  const QString caption = QString::fromLatin1(brindle::kWindowCaption);
  try {
    QApplication::setApplicationName(caption);
    // Lets the desktop match the window to brindle.desktop and its icon (Wayland in particular).
    QGuiApplication::setDesktopFileName(QStringLiteral("brindle"));
    QApplication::setWindowIcon(QIcon(brindle::LoadColourPicture(QStringLiteral("brindle"), 64)));
    brindle::ApplyWizardLook(application);

    // Before any window: without administrator rights the wizard does not start at all.
    if (!brindle::IsAdministrator()) {
      QMessageBox::critical(nullptr, QStringLiteral("Worning"),
                            QStringLiteral("This application requires administrator privileges "
                                           "to normal operation"),
                            QMessageBox::Ok);
      return 1;
    }

    // Runs a crash or a kill left in the middle get their outcomes from the files' real state
    // before anything can offer to undo them.
    brindle::CompleteDeadRunsAtStart();
    brindle::TfrmMain window(brindle::ListVolumeRoots, brindle::DefaultOptionsPath());
    brindle::TAboutForm about(&window);
    window.SetAboutForm(&about);
    window.show();
    const QStringList arguments = QApplication::arguments();
    const qsizetype open = arguments.indexOf(QStringLiteral("--open"));
    if (open > 0 && open + 1 < arguments.size()) {
      (void)window.OpenSavedResults(arguments[open + 1]);
    }
    return QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, caption, QString::fromLocal8Bit(error.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, caption,
                          QStringLiteral("An unexpected error ended the program."));
  }
  return 1;
}
