#pragma once
// TProgressPage (tabSearch): a running search's chart, completion, group count, pending items,
// elapsed time and animation, and the Stop tile. The main window starts and ends it and
// forwards the search control's events to it; Stop is only reported (StopClicked), the window
// asks and cancels. GUI thread only.

#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/pages/WizardPage.h"

class QFrame;
class QLabel;
class QPushButton;

namespace brindle {

class TBarChart;

// How a search ended, as the task really ended it: it ran to its end, it was stopped before
// its end (its results were discarded), or it never started.
enum class TSearchEnd : std::uint8_t { seCompleted, seStopped, seNotStarted };

class TProgressPage : public TWizardPage {
  Q_OBJECT

 public:
  using TTickSource = std::function<std::uint32_t()>;

  explicit TProgressPage(QWidget* parent = nullptr);

  // Replaces the millisecond tick counter (tests); the default is TickCount().
  void SetTickSource(TTickSource ticks);

  // Resets the chart and the labels, starts the clock and the animation, shows Stop. The
  // completion keeps its text until the first pending count, unless it says that a search was
  // stopped: it then starts again from 0%.
  void BeginSearchProgress();
  // Stops the timers and the animation, updates the clock a last time and hides Stop. A
  // stopped search says so instead of its completion; note is shown under the status lines
  // (what the search passed over), "" for none. A search that never started shows what it
  // showed when it was begun.
  void EndSearchProgress(TSearchEnd end, const QString& note);

  void DoFindedFiles(const std::string& extension, std::int32_t foundcount);
  void DoFindGroupCount(std::int32_t foundcount);
  void DoPendingItemCount(std::int32_t count, std::int32_t total);
  void TimerElapseTimer();
  void TimerAnimateTimer();

  [[nodiscard]] bool Animating() const { return FAnimating; }
  [[nodiscard]] int AnimationFrame() const { return FAnimationFrame; }
  [[nodiscard]] TBarChart* Chart() const { return ChartFind; }

 Q_SIGNALS:
  void StopClicked();

 private:
  TTickSource FTicks;
  std::uint32_t FStartElapseTime = 0;
  bool FAnimating = false;
  int FAnimationFrame = 0;
  bool FStopShown = false;  // the completion says " Search stopped"

  TBarChart* ChartFind = nullptr;
  QLabel* imgRefresh = nullptr;
  QLabel* lblCompleteRate = nullptr;
  QLabel* lblFindedGroup = nullptr;
  QLabel* lblPending = nullptr;
  QLabel* lblElapsetime = nullptr;
  QLabel* lblSearchNote = nullptr;
  QPushButton* btnStopSearch = nullptr;
  QTimer TimerElapse;
  QTimer TimerAnimate;
};

}  // namespace brindle
