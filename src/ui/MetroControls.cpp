#include "ui/MetroControls.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>

#include "ui/Pictures.h"
#include "ui/Theme.h"

namespace brindle {

TMetroToolButton::TMetroToolButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

void TMetroToolButton::SetPicture(const QString& name, int iconSize) {
  const QPixmap picture = LoadPicture(name, iconSize);
  setIconSize(QSize(iconSize, iconSize));
  if (picture.isNull()) {
    setIcon(QIcon());
    return;
  }
  // Qt's own disabled look of a white picture is still almost white; a faint copy makes a
  // disabled button (Previous and Search during a search) plainly so.
  QPixmap faint(picture.size());
  faint.setDevicePixelRatio(picture.devicePixelRatio());
  faint.fill(Qt::transparent);
  {
    QPainter painter(&faint);
    painter.setOpacity(0.3);
    painter.drawPixmap(0, 0, picture);
  }
  QIcon icon(picture);
  icon.addPixmap(faint, QIcon::Disabled);
  setIcon(icon);
}

QPushButton* MakeTile(QWidget* parent, const QString& objectName, const QString& text, int x, int y,
                      int width, int height) {
  auto* tile = new QPushButton(text, parent);
  tile->setObjectName(objectName);
  tile->setProperty("tile", true);
  tile->setGeometry(x, y, width, height);
  tile->setCursor(Qt::PointingHandCursor);
  tile->setFont(WizardFont(13));
  return tile;
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(parent), FText(text) {
  setProperty("link", true);
  setTextFormat(Qt::RichText);
  setCursor(Qt::PointingHandCursor);
  ShowText();
}

void TLinkLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) ShowText();
}

// The colour is written into the text: a style sheet above the label would otherwise decide the
// palette, and with it the link colour. The text is ours, never the user's.
void TLinkLabel::ShowText() {
  const QString colour = isEnabled() ? kLinkColor.name() : QStringLiteral("#d0d0d0");
  setText(
      QStringLiteral("<a href=\"#\" style=\"color:%1\">%2</a>").arg(colour, FText.toHtmlEscaped()));
  setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QLabel* MakeLink(QWidget* parent, const QString& objectName, const QString& text, int x, int y) {
  auto* link = new TLinkLabel(text, parent);
  link->setObjectName(objectName);
  link->move(x, y);
  link->adjustSize();
  return link;
}

QLabel* MakeLabel(QWidget* parent, const QString& objectName, const QString& text, int x, int y,
                  int pixelSize, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  label->setFont(WizardFont(pixelSize, bold));
  label->move(x, y);
  label->adjustSize();
  return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* objectName, const char* text, int x, int y) {
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  box->setObjectName(QString::fromLatin1(objectName));
  box->setFont(WizardFont(13));
  box->move(x, y);
  box->adjustSize();
  box->setCursor(Qt::PointingHandCursor);
  return box;
}

QFrame* PrepareWizardDialog(QDialog& dialog, const QString& objectName, const QString& caption,
                            int width, int height, const QString& panelName) {
  dialog.setObjectName(objectName);
  dialog.setWindowTitle(caption);
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
  dialog.setFixedSize(width, height);
  dialog.setModal(true);
  // The wizard's look of its own, so the dialog looks the same whoever opens it.
  dialog.setPalette(WizardPalette());
  dialog.setStyleSheet(WizardStyleSheet());

  auto* panel = new QFrame(&dialog);
  panel->setObjectName(panelName);
  panel->setGeometry(0, 0, width, height);
  panel->setStyleSheet(
      QStringLiteral("QFrame#%1 { background: %2; }").arg(panelName, kPageColor.name()));
  return panel;
}

}  // namespace brindle
