/*
 * Lays out the search progress page: a bar chart, a coloured completion panel with an animated
 * picture, a column of status lines and a hidden Stop tile. BeginSearchProgress and
 * EndSearchProgress bracket a search. Begin resets the labels, records the start tick, and starts
 * a one-second clock timer and a 100 ms animation timer. End stops both timers and updates the
 * clock one last time. Between the two calls, the Do* handlers update the chart and the labels
 * from the search's events. Elapsed time is read through FTicks, so the clock can be replaced.
 */
#include "ui/pages/ProgressPage.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "ui/BarChart.h"
#include "ui/MetroControls.h"
#include "ui/Pictures.h"
#include "ui/ProgressText.h"
#include "ui/Theme.h"

namespace brindle {
namespace {

// The status column starts at x 398 and is 490 wide, ending at 888, inside the completion panel's
// span of 398 to 899.
constexpr int kStatusLeft = 398;
constexpr int kStatusWidth = 490;
// The animation cycles through the pictures "r1" to "r5".
constexpr int kAnimationFrames = 5;

QLabel* StatusLabel(QWidget* parent, const char* name, int top, bool bold) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(WizardFont(13, bold));
  label->setGeometry(kStatusLeft, top, kStatusWidth, 20);
  return label;
}

}  // namespace

TProgressPage::TProgressPage(QWidget* parent)
    : TWizardPage(QStringLiteral("tabSearch"), QString(), QString(), parent), FTicks(TickCount) {
  auto* chartPanel = new QFrame(this);
  chartPanel->setObjectName(QStringLiteral("Panel12"));
  chartPanel->setGeometry(3, 40, 385, 336);
  auto* chartLayout = new QVBoxLayout(chartPanel);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  ChartFind = new TBarChart(chartPanel);
  chartLayout->addWidget(ChartFind);

  auto* ratePanel = new QFrame(this);
  ratePanel->setObjectName(QStringLiteral("Panel13"));
  ratePanel->setGeometry(398, 40, 501, 80);
  ratePanel->setStyleSheet(
      QStringLiteral("QFrame#Panel13 { background: %1; }").arg(kProgressPanelColor.name()));
  imgRefresh = new QLabel(ratePanel);
  imgRefresh->setObjectName(QStringLiteral("imgRefresh"));
  imgRefresh->setGeometry(14, 16, 48, 49);
  imgRefresh->setAlignment(Qt::AlignCenter);
  lblCompleteRate = new QLabel(CompletionText(0), ratePanel);
  lblCompleteRate->setObjectName(QStringLiteral("lblCompleteRate"));
  lblCompleteRate->setFont(WizardFont(24, true));
  lblCompleteRate->setGeometry(74, 24, 420, 32);

  MakeLabel(this, QStringLiteral("lblStatus"), QStringLiteral("Status:"), kStatusLeft, 143, 16,
            true);
  lblFindedGroup = StatusLabel(this, "lblFindedGroup", 187, true);
  lblPending = StatusLabel(this, "lblPending", 212, false);
  lblElapsetime = StatusLabel(this, "lblElapsetime", 237, false);
  lblSearchNote = StatusLabel(this, "lblSearchNote", 268, false);
  lblSearchNote->setWordWrap(true);
  lblSearchNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The note label is 100 pixels high so that wrapped lines fit. It reaches y 368, within the
  // 336-high chart panel's bottom at 376.
  lblSearchNote->setGeometry(kStatusLeft, 268, kStatusWidth, 100);

  btnStopSearch = MakeTile(this, QStringLiteral("btnStopSearch"), QStringLiteral("Stop"), 765, 507);
  btnStopSearch->hide();
  // Stop only emits StopClicked; the page itself neither stops nor asks anything.
  connect(btnStopSearch, &QPushButton::clicked, this, &TProgressPage::StopClicked);

  TimerElapse.setObjectName(QStringLiteral("TimerElapse"));
  TimerAnimate.setObjectName(QStringLiteral("TimerAnimate"));
  TimerAnimate.setInterval(100);
  connect(&TimerElapse, &QTimer::timeout, this, &TProgressPage::TimerElapseTimer);
  connect(&TimerAnimate, &QTimer::timeout, this, &TProgressPage::TimerAnimateTimer);
}

void TProgressPage::SetTickSource(TTickSource ticks) {
  // An empty function falls back to TickCount, so FTicks can always be called.
  FTicks = ticks ? std::move(ticks) : TTickSource(TickCount);
}

void TProgressPage::BeginSearchProgress() {
  // A Begin while the animation is already running keeps the current frame.
  if (!FAnimating) {
    FAnimating = true;
    FAnimationFrame = 0;
  }
  ChartFind->Clear();
  // The completion keeps its last text until the first pending count, but "stopped" was not a
  // completion: a new search starts from its own.
  if (FStopShown) lblCompleteRate->setText(CompletionText(0));
  FStopShown = false;
  lblFindedGroup->setText(GroupCountText(0));
  lblElapsetime->setText(ElapseTimeText(QString()));
  lblPending->setText(PendingText(0));
  lblSearchNote->clear();
  lblSearchNote->setToolTip(QString());
  // The first frame shows at once, so that a search shorter than one frame still has it.
  if (imgRefresh->pixmap().isNull()) imgRefresh->setPixmap(LoadPicture(QStringLiteral("r1"), 48));
  // The start tick is taken before the timers start, so the first clock update measures from here.
  FStartElapseTime = FTicks();
  TimerElapse.start(1000);
  TimerAnimate.start(100);
  btnStopSearch->show();
}

void TProgressPage::EndSearchProgress(TSearchEnd end, const QString& note) {
  TimerElapse.stop();
  TimerAnimate.stop();
  FAnimating = false;
  // A search shorter than a second would otherwise end with an empty clock.
  TimerElapseTimer();
  btnStopSearch->hide();
  QString text = note;
  if (end == TSearchEnd::seStopped) {
    lblCompleteRate->setText(QStringLiteral(" Search stopped"));
    FStopShown = true;
    const QString stoppedText =
        QStringLiteral("The search was stopped before it ended; its results were discarded.");
    // The stopped sentence comes first and any note follows on the next line; with no note, only
    // the stopped sentence is shown.
    text = text.isEmpty() ? stoppedText : stoppedText + QLatin1Char('\n') + text;
  }
  lblSearchNote->setText(text);
  lblSearchNote->setToolTip(text);
}

void TProgressPage::DoFindedFiles(const std::string& extension, std::int32_t foundcount) {
  // An empty extension or a count of zero or less adds no bar.
  if (extension.empty() || foundcount <= 0) return;
  ChartFind->AddBar(BarLabel(extension), foundcount);
}

void TProgressPage::DoFindGroupCount(std::int32_t foundcount) {
  lblFindedGroup->setText(GroupCountText(foundcount));
}

void TProgressPage::DoPendingItemCount(std::int32_t count, std::int32_t total) {
  lblPending->setText(PendingText(count));
  // The percentage is worked out from the pending count and the total, and the completion text is
  // rewritten on every pending count.
  lblCompleteRate->setText(CompletionText(CompletionPercent(count, total)));
}

void TProgressPage::TimerElapseTimer() {
  // The elapsed time is the gap between the start tick and the current tick, both 32-bit
  // millisecond counts.
  lblElapsetime->setText(ElapseTimeText(ElapsedClock(FStartElapseTime, FTicks())));
}

void TProgressPage::TimerAnimateTimer() {
  // Returns without a change when no search is animating, for example when this is called directly
  // after End.
  if (!FAnimating) return;
  ++FAnimationFrame;
  // The frames run 1 to 5 and then wrap to 1, so frame 0 exists only before the first tick. The
  // first tick shows "r1" again, the same picture Begin set.
  if (FAnimationFrame > kAnimationFrames) FAnimationFrame = 1;
  imgRefresh->setPixmap(LoadPicture(QStringLiteral("r%1").arg(FAnimationFrame), 48));
}

}  // namespace brindle
