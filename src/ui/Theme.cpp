#include "ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStringList>

namespace brindle {

QFont WizardFont(int pixelSize, bool bold, bool italic) {
  QFont font;
  // A family list rather than one name: Qt takes the first one installed, so on a machine
  // without the Windows font the system's own sans-serif is used instead of whatever
  // fontconfig would substitute for an unknown name.
  font.setFamilies({QStringLiteral("Microsoft YaHei"),
                    QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(),
                    QStringLiteral("sans-serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

QString WizardStyleSheet() {
  // Tiles ("Select All", "Stop") are flat push buttons; tool buttons (the bottom bar, the
  // on/off buttons, About) are pictures only and light up under the mouse.
  return QStringLiteral(
      "*[wizardPage=\"true\"] { background: #454545; }"
      "QLabel { color: white; background: transparent; }"
      "QCheckBox { color: white; spacing: 8px; }"
      "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #bdbdbd;"
      " background: #2b2b2b; }"
      "QCheckBox::indicator:hover { border: 1px solid white; }"
      "QCheckBox::indicator:checked { background: #0C6D37; border: 1px solid #1fa35a;"
      " image: url(:/look/checkmark.svg); }"
      "QCheckBox::indicator:disabled { border: 1px solid #6a6a6a; background: #3a3a3a; }"
      "QCheckBox:disabled { color: #8a8a8a; }"
      "QToolTip { color: white; background: #111111; border: 1px solid #7f7f7f; }"
      "QToolButton { border: none; background: transparent; }"
      "QToolButton:hover { background: rgba(255, 255, 255, 40); }"
      "QToolButton:pressed { background: rgba(255, 255, 255, 70); }"
      "QPushButton[tile=\"true\"] { color: white; background: #0C6D37; border: none; }"
      "QPushButton[tile=\"true\"]:hover { background: #138a48; }"
      "QPushButton[tile=\"true\"]:pressed { background: #095529; }"
      "QPushButton[tile=\"true\"]:disabled { color: #9a9a9a; background: #3a3a3a; }"
      "QMessageBox QLabel { color: white; }"
      "QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }"
      "QScrollBar:vertical { background: #3a3a3a; width: 12px; margin: 0; }"
      "QScrollBar::handle:vertical { background: #6a6a6a; min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar:horizontal { background: #3a3a3a; height: 12px; margin: 0; }"
      "QScrollBar::handle:horizontal { background: #6a6a6a; min-width: 24px; }"
      "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }");
}

QPalette WizardPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, kPageColor);
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Base, QColor(0x2B, 0x2B, 0x2B));
  palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
  palette.setColor(QPalette::Text, Qt::white);
  palette.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3A));
  palette.setColor(QPalette::ButtonText, Qt::white);
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Highlight, kMarkerColor);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, kNavigatorColor);
  palette.setColor(QPalette::ToolTipText, Qt::white);
  palette.setColor(QPalette::Link, kLinkColor);
  palette.setColor(QPalette::PlaceholderText, QColor(0xA0, 0xA0, 0xA0));
  for (const auto role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Link}) {
    palette.setColor(QPalette::Disabled, role, QColor(0x8A, 0x8A, 0x8A));
  }
  return palette;
}

void ApplyWizardLook(QApplication& application) {
  // Fusion explicitly, so that a desktop style (Breeze, GTK) cannot change the metrics the
  // fixed-size pages are laid out for.
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setPalette(WizardPalette());
  QApplication::setFont(WizardFont(12));
  application.setStyleSheet(WizardStyleSheet());
}

}  // namespace brindle
