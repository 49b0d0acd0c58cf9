/*
 * Paints a bar chart by hand. AddBar appends a bar with the next palette colour and asks for a
 * repaint. paintEvent then draws the title, a value axis rounded up to a whole grid step, and each
 * bar as a gradient front face with a lighter top face and a darker side face. The plot leaves
 * room above for value marks and bar depth, below for labels, and on the left for the widest axis
 * number. When slots are too narrow for their texts, only every n-th bar keeps its label or value
 * mark.
 */
#include "ui/BarChart.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>

#include "ui/Theme.h"

namespace brindle {
namespace {

// PaletteColour hands these out in turn and wraps around after the twelfth.
constexpr std::array<QRgb, 12> kPalette = {
    0xE74C3C, 0x2ECC71, 0xF1C40F, 0x3498DB, 0xECF0F1, 0x9B59B6,
    0x1ABC9C, 0xE67E22, 0x34495E, 0xFF66CC, 0x95A5A6, 0x27AE60,
};

// Pixel heights of the title strip, the label row under the plot and the value row above it, plus
// the outer margin; paintEvent subtracts them from the widget to size the plot.
constexpr int kTitleHeight = 34;
constexpr int kLabelHeight = 20;
constexpr int kValueHeight = 16;
constexpr int kMargin = 8;
constexpr double kBarFill = 0.9;     // share of its slot a bar takes
constexpr double kDepthShare = 0.2;  // depth of the 3-D look, as a share of the slot

// A step of 1, 2 or 5 times a power of ten giving at most about five grid lines.
int AxisStep(int maximum) {
  // Example: maximum 730 gives rough 146 and power 100; 1×100 is below 146 and 2×100 is not, so
  // the step is 200. Any maximum up to 5 gives rough 1 and step 1.
  const double rough = std::max(1.0, static_cast<double>(maximum) / 5.0);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= rough) return std::max(1, static_cast<int>(factor * power));
  }
  return static_cast<int>(10.0 * power);
}

}  // namespace

TBarChart::TBarChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChartFind"));
  // paintEvent fills the whole rect before drawing, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor TBarChart::PaletteColour(std::size_t index) {
  return QColor(kPalette[index % kPalette.size()]);
}

void TBarChart::AddBar(const QString& label, int value) {
  // The colour follows the bar's position when it is added, so after Clear the palette starts
  // again at its first colour.
  FBars.push_back({label, value, PaletteColour(FBars.size())});
  update();
}

void TBarChart::Clear() {
  FBars.clear();
  update();
}

void TBarChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), kChartColor);

  painter.setPen(Qt::white);
  painter.setFont(WizardFont(24, true));
  painter.drawText(QRect(kMargin, 2, width() - 2 * kMargin, kTitleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Statistics"));

  // Starting at 1 keeps top above zero for an empty chart or all-zero bars, so yOf never divides
  // by zero.
  int maximum = 1;
  for (const auto& bar : FBars) maximum = std::max(maximum, bar.Value);
  const int step = AxisStep(maximum);
  // Rounds up to a multiple of step, e.g. 730 with step 200 gives 800, so the highest grid line is
  // at or above the tallest bar.
  const int top = (maximum + step - 1) / step * step;
  const QFont markFont = WizardFont(11, false, true);
  const QFontMetrics markMetrics(markFont);
  // The axis column is as wide as the label for top, the largest value drawn on the axis, plus a
  // 12-pixel gap.
  const int axisWidth = markMetrics.horizontalAdvance(QString::number(top)) + 12;
  const double depthRoom = 12.0;  // the 3-D side of the last bar
  // The same fixed room is reserved above the plot and to its right for the top and side faces.
  const int depthSpace = static_cast<int>(depthRoom);
  const QRect plot(axisWidth, kTitleHeight + kValueHeight + depthSpace,
                   width() - axisWidth - kMargin - depthSpace,
                   height() - kTitleHeight - kValueHeight - depthSpace - kLabelHeight - kMargin);
  // A widget too small for a plot shows only its background and title.
  if (plot.width() <= 0 || plot.height() <= 0) return;
  auto yOf = [&](double value) {
    // Linear map: 0 lands on plot.bottom() and top lands one plot height above it; with top 800
    // and height 200, the value 400 lands 100 pixels up.
    return plot.bottom() - static_cast<int>(std::lround(value / top * plot.height()));
  };

  // Value axis: grid lines and italic labels.
  painter.setFont(markFont);
  for (int value = 0; value <= top; value += step) {
    const int y = yOf(value);
    painter.setPen(QColor(255, 255, 255, 60));
    painter.drawLine(plot.left(), y, plot.right(), y);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, y - 8, axisWidth - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(value));
  }
  painter.setPen(Qt::white);
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  // With no bars only the empty axis is drawn.
  if (FBars.empty()) return;

  const double slot = static_cast<double>(plot.width()) / static_cast<double>(FBars.size());
  const double depth = std::min(depthRoom, slot * kDepthShare);
  // Example: plot width 400 with 4 bars gives slot 100, depth min(12, 20) = 12 and bar width 90 −
  // 12 = 78.
  const double barWidth = std::max(1.0, slot * kBarFill - depth);
  const QFont labelFont = WizardFont(11);
  const QFontMetrics labelMetrics(labelFont);
  // Texts that would run into each other are thinned out: every n-th bar keeps its label, and
  // its value mark, so that what is shown stays readable however many bars there are.
  int widestLabel = 1;
  int widestMark = 1;
  for (const auto& bar : FBars) {
    widestLabel = std::max(widestLabel, labelMetrics.horizontalAdvance(bar.Label));
    widestMark = std::max(widestMark, markMetrics.horizontalAdvance(QString::number(bar.Value)));
  }
  // Example: widest label 70 px in 30-px slots gives ceil(74 / 30) = 3, so bars 0, 3, 6… keep
  // their labels.
  const int labelEvery = std::max(1, static_cast<int>(std::ceil((widestLabel + 4) / slot)));
  const int markEvery = std::max(1, static_cast<int>(std::ceil((widestMark + 12) / slot)));

  for (std::size_t i = 0; i < FBars.size(); ++i) {
    const auto& bar = FBars[i];
    const double left =
        plot.left() + slot * static_cast<double>(i) + (slot - barWidth - depth) / 2.0;
    const double barTop = yOf(bar.Value);
    const QRectF front(left, barTop, barWidth, plot.bottom() - barTop);

    QPainterPath topFace;
    // The top face is the front's top edge joined to a copy of it shifted right and up by depth;
    // the side face does the same for the right edge.
    topFace.moveTo(front.topLeft());
    topFace.lineTo(front.left() + depth, front.top() - depth);
    topFace.lineTo(front.right() + depth, front.top() - depth);
    topFace.lineTo(front.topRight());
    topFace.closeSubpath();
    QPainterPath sideFace;
    sideFace.moveTo(front.topRight());
    sideFace.lineTo(front.right() + depth, front.top() - depth);
    sideFace.lineTo(front.right() + depth, front.bottom() - depth);
    sideFace.lineTo(front.bottomRight());
    sideFace.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(topFace, bar.Colour.lighter(130));
    painter.fillPath(sideFace, bar.Colour.darker(150));

    // The radius is three quarters of the front's longer side.
    QRadialGradient gradient(front.center(), std::max(front.width(), front.height()) * 0.75);
    gradient.setColorAt(0.0, bar.Colour.lighter(125));
    gradient.setColorAt(1.0, bar.Colour.darker(115));
    painter.fillRect(front, gradient);

    painter.setPen(Qt::white);
    if (static_cast<int>(i) % markEvery == 0) {
      painter.setFont(markFont);
      // The text box reaches 20 px past each side of the bar and its depth, so numbers wider than
      // the bar are not clipped; it sits on top of the top face.
      painter.drawText(QRectF(left - 20, front.top() - depth - kValueHeight, barWidth + depth + 40,
                              kValueHeight),
                       Qt::AlignHCenter | Qt::AlignBottom, QString::number(bar.Value));
    }
    if (static_cast<int>(i) % labelEvery == 0) {
      painter.setFont(labelFont);
      const double centre = plot.left() + slot * (static_cast<double>(i) + 0.5);
      // The label box spans labelEvery slots centred on this bar, using the space of the
      // neighbours whose labels are skipped.
      painter.drawText(QRectF(centre - slot * labelEvery / 2.0, plot.bottom() + 2,
                              slot * labelEvery, kLabelHeight),
                       Qt::AlignHCenter | Qt::AlignTop, bar.Label);
    }
  }
}

}  // namespace brindle
