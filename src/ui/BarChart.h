#pragma once
// TBarChart (object name "ChartFind"): the progress page's statistics, a small painted bar
// chart. Bars are added in the order of the events, each takes the next colour of the palette,
// carries its value above it and its label below it, and is drawn with a little depth. A
// value axis on the left is scaled to the largest bar. GUI thread only.

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

namespace brindle {

class TBarChart final : public QWidget {
  Q_OBJECT

 public:
  struct TBar {
    QString Label;
    int Value = 0;
    QColor Colour;
  };

  explicit TBarChart(QWidget* parent = nullptr);

  void AddBar(const QString& label, int value);
  void Clear();
  [[nodiscard]] const std::vector<TBar>& Bars() const { return FBars; }

  // The palette the bars take their colours from, in turn.
  [[nodiscard]] static QColor PaletteColour(std::size_t index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TBar> FBars;
};

}  // namespace brindle
