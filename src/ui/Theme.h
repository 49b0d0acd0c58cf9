#pragma once
// The wizard's look in one place: its colours, its font and the application-wide style (the
// Fusion style under a dark palette and one style sheet). GUI thread only.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace brindle {

inline constexpr int kMainWindowWidth = 902;
inline constexpr int kMainWindowHeight = 644;
inline constexpr int kMainCaptionHeight = 26;
inline constexpr int kMainNavigatorHeight = 60;

inline const QColor kPageColor{0x45, 0x45, 0x45};       // the notebook
inline const QColor kNavigatorColor{0x11, 0x11, 0x11};  // caption strip and bottom bar
inline const QColor kMarkerColor{0x0C, 0x6D, 0x37};     // marker bars, welcome panels
inline const QColor kProgressPanelColor{0x01, 0xBB, 0xE2};
inline const QColor kChartColor{0x7F, 0x7F, 0x7F};
inline const QColor kLinkColor{0x87, 0xCE, 0xEB};  // sky blue

// The wizard's font at a pixel size: "Microsoft YaHei" where it is installed, else the
// system's sans-serif (and, per glyph, whatever fontconfig finds for other scripts).
[[nodiscard]] QFont WizardFont(int pixelSize, bool bold = false, bool italic = false);

// Fusion, the dark palette, the wizard font and the style sheet, for the whole application.
void ApplyWizardLook(QApplication& application);

// The dark palette alone.
[[nodiscard]] QPalette WizardPalette();

// The style sheet alone (object names and classes of the wizard).
[[nodiscard]] QString WizardStyleSheet();

}  // namespace brindle
