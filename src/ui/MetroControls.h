#pragma once
// The small controls of the metro look: a picture-only tool button that carries a Tag (the
// on/off buttons of the file-type tiles use it as their state), flat "tile" push buttons and
// "edit" link labels. GUI thread only.

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <string_view>

namespace brindle {

class TMetroToolButton : public QToolButton {
  Q_OBJECT
  Q_PROPERTY(int Tag READ Tag WRITE SetTag)

 public:
  explicit TMetroToolButton(QWidget* parent = nullptr);

  [[nodiscard]] int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }

  // Shows the picture `name` (white, iconSize pixels square); nothing when it is missing.
  void SetPicture(const QString& name, int iconSize);

 private:
  int FTag = 0;
};

// An "edit"-style link: underlined, sky blue, grey while disabled, with a hand cursor; emits
// linkActivated when clicked.
class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void ShowText();
  QString FText;
};

// A flat tile with white text at (x, y), width × height.
QPushButton* MakeTile(QWidget* parent, const QString& objectName, const QString& text, int x, int y,
                      int width = 105, int height = 26);

// A TLinkLabel at (x, y), sized to its text.
QLabel* MakeLink(QWidget* parent, const QString& objectName, const QString& text, int x, int y);

// A white label at (x, y) in the wizard font of that pixel size, sized to its text.
QLabel* MakeLabel(QWidget* parent, const QString& objectName, const QString& text, int x, int y,
                  int pixelSize, bool bold = false);

// A white check box at (x, y) in the 13-pixel wizard font, sized to its text.
QCheckBox* MakeCheckBox(QWidget* parent, const char* objectName, const char* text, int x, int y);

// Gives a dialog the wizard's look: its object name and caption, a fixed client size, a
// title bar with only the close box, modality, the wizard's palette and style, and one panel
// in the page colour over the whole client area (named panelName), which is returned for the
// dialog's controls.
QFrame* PrepareWizardDialog(QDialog& dialog, const QString& objectName, const QString& caption,
                            int width, int height, const QString& panelName);

// Text to show for bytes that are normally UTF-8 (invalid sequences become U+FFFD).
[[nodiscard]] inline QString ToQString(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace brindle
