#include "ui/MetroControls.h"

#include <QIcon>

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
  setIcon(picture.isNull() ? QIcon() : QIcon(picture));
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

QLabel* MakeLink(QWidget* parent, const QString& objectName, const QString& text, int x, int y) {
  auto* link = new QLabel(parent);
  link->setObjectName(objectName);
  link->setProperty("link", true);
  // Rich text only for the underline; the colour is the palette's link colour, grey when the
  // link is disabled. The text is ours, never the user's.
  link->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
  link->setTextFormat(Qt::RichText);
  link->setCursor(Qt::PointingHandCursor);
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

}  // namespace brindle
