#pragma once
// TAboutForm: the about box (object name "AboutForm"). The program makes one at start-up and
// the wizard's About button shows that same instance modally each time; it can be shown any
// number of times and always has the same content. GUI thread only.
//
// Its links open what ships with the program: the README and the licence text COPYING, and
// the folder of our artwork. A link whose target cannot be found is shown as plain text; a
// link the desktop cannot open does nothing and leaves the box open.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace brindle {

class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void RzURLLabel2Click(const QString& link);
  void PlaceArtworkLink();

  QLabel* FArtworkCredit = nullptr;
  QLabel* FArtworkLink = nullptr;
};

// Where a file that ships with the program is, as an absolute path, or "" when it is nowhere
// to be found. Looked for, in this order: beside the program (a portable copy), in
// <prefix>/share/doc/brindle for a program in <prefix>/bin, and in the source tree of a
// development build (the nearest folder above the program that holds COPYING, README.md and
// assets/brindle.svg, where the artwork folder is called "assets" instead of "artwork").
// fileName may name a folder ("artwork").
[[nodiscard]] QString FindProgramDocument(const QString& fileName, const QString& programFolder);

}  // namespace brindle
