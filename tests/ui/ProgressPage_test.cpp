// The search progress page: its texts, the clock rule, the chart's bars and the animation.

#include "ui/pages/ProgressPage.h"

#include <QLabel>
#include <QTest>

#include "common/SkipTally.h"
#include "support/QtTestSupport.h"
#include "ui/BarChart.h"
#include "ui/ProgressText.h"

namespace brindle::test {

class TProgressPageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void CompletionPercent_data();
  void CompletionPercent();
  void ElapsedClock_data();
  void ElapsedClock();
  void EventsUpdateTheLabels();
  void BarsFollowTheEvents();
  void AnimationCyclesFiveFramesAndRestarts();
  void ClockRunsFromBeginToEndAcrossATickWrap();
  void ShortSearchEndsWithAClock();
  void StoppedSearchSaysSoAndShowsTheNote();
  void SkipSummaryNamesRootsAndCounts();
};

// Each row gives the pending count, the total and the expected percent, which comes from the
// finished share (total minus pending). For 3 of 8 pending, 5 are done: 500 / 8 = 62.5, truncated
// to 62. With 1 of 3 pending, 200 / 3 = 66.6, which gives 66. A total of zero gives 0 and does not
// divide.
void TProgressPageTest::CompletionPercent_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("total");
  QTest::addColumn<int>("percent");
  QTest::newRow("five eighths is truncated") << 3 << 8 << 62;
  QTest::newRow("start") << 8 << 8 << 0;
  QTest::newRow("end") << 0 << 8 << 100;
  QTest::newRow("two thirds") << 1 << 3 << 66;
  QTest::newRow("no total") << 0 << 0 << 0;
}

void TProgressPageTest::CompletionPercent() {
  QFETCH(int, count);
  QFETCH(int, total);
  QFETCH(int, percent);
  QCOMPARE(brindle::CompletionPercent(count, total), percent);
}

// Start and now are millisecond ticks. For 3725000 ms, that is 3725 s, which reads as 1 h 2 min 5
// s. A start just under 2^32 (2^32 − 1000) with now at 2000 must still give 3000 ms, so the
// difference is taken modulo 2^32. Leftover milliseconds are dropped, so 999 ms shows zero.
void TProgressPageTest::ElapsedClock_data() {
  QTest::addColumn<quint32>("start");
  QTest::addColumn<quint32>("now");
  QTest::addColumn<QString>("clock");
  QTest::newRow("3,725 seconds") << 0u << 3725000u << "01:02:05";
  QTest::newRow("hours are not reduced") << 0u << 360000000u << "100:00:00";
  QTest::newRow("under a second") << 1000u << 1999u << "00:00:00";
  QTest::newRow("tick counter wraps") << 0xFFFFFC18u << 2000u << "00:00:03";
  QTest::newRow("a day") << 5u << 86400005u << "24:00:00";
}

void TProgressPageTest::ElapsedClock() {
  QFETCH(quint32, start);
  QFETCH(quint32, now);
  QFETCH(QString, clock);
  QCOMPARE(brindle::ElapsedClock(start, now), clock);
}

// The rate label starts at 0%. A pending count given before the search begins is shown by
// BeginSearchProgress. The pending and group labels reset to zero at that moment.
void TProgressPageTest::EventsUpdateTheLabels() {
  TProgressPage page;
  QCOMPARE(LabelText(page, "lblCompleteRate"), QStringLiteral(" 0% completed"));
  page.DoPendingItemCount(3, 8);  // keeps its text until the first pending count
  page.BeginSearchProgress();
  QCOMPARE(LabelText(page, "lblCompleteRate"), QStringLiteral(" 62% completed"));
  QCOMPARE(LabelText(page, "lblFindedGroup"), QStringLiteral("Find 0 group of duplicate files..."));
  QCOMPARE(LabelText(page, "lblPending"), QStringLiteral("Pending:  0 Item(s)"));
  QCOMPARE(LabelText(page, "lblElapsetime"), QStringLiteral("Elapse Time: "));
  page.DoPendingItemCount(5, 8);
  page.DoFindGroupCount(4);
  // With 5 of 8 still pending, 3 are done: 300 / 8 = 37.5, truncated to 37.
  QCOMPARE(LabelText(page, "lblCompleteRate"), QStringLiteral(" 37% completed"));
  QCOMPARE(LabelText(page, "lblPending"), QStringLiteral("Pending:  5 Item(s)"));
  QCOMPARE(LabelText(page, "lblFindedGroup"), QStringLiteral("Find 4 group of duplicate files..."));
  QVERIFY(!page.findChild<QWidget*>(QStringLiteral("btnStopSearch"))->isHidden());
  page.EndSearchProgress(TSearchEnd::seCompleted, QString());
  QVERIFY(page.findChild<QWidget*>(QStringLiteral("btnStopSearch"))->isHidden());
  QCOMPARE(LabelText(page, "lblFindedGroup"), QStringLiteral("Find 4 group of duplicate files..."));
}

// A leading dot is dropped from the bar's label, yet "mp3" and ".mp3" stay two bars, each in its
// own palette colour. An empty extension or a zero count adds no bar.
void TProgressPageTest::BarsFollowTheEvents() {
  TProgressPage page;
  page.BeginSearchProgress();
  page.DoFindedFiles("mp3", 3);
  page.DoFindedFiles(".mp3", 2);
  page.DoFindedFiles("tar.gz", 1);
  page.DoFindedFiles("", 5);     // no extension: no bar
  page.DoFindedFiles("wav", 0);  // no group: no bar
  const auto& bars = page.Chart()->Bars();
  QCOMPARE(bars.size(), std::size_t{3});
  QCOMPARE(bars[0].Label, QStringLiteral("mp3"));
  QCOMPARE(bars[1].Label, QStringLiteral("mp3"));
  QCOMPARE(bars[2].Label, QStringLiteral("tar.gz"));
  QCOMPARE(bars[0].Value, 3);
  QCOMPARE(bars[2].Value, 1);
  QVERIFY(bars[0].Colour != bars[1].Colour);
  QCOMPARE(bars[0].Colour, TBarChart::PaletteColour(0));
  page.Chart()->resize(385, 336);
  QVERIFY(!page.Chart()->grab().isNull());  // paints with bars without trouble
  page.EndSearchProgress(TSearchEnd::seCompleted, QString());
  QCOMPARE(page.Chart()->Bars().size(), std::size_t{3});  // kept until the next search
  page.BeginSearchProgress();
  QVERIFY(page.Chart()->Bars().empty());
}

// The animation counts frames 1 to 5 and wraps back to 1, so after six ticks the label shows the
// first picture again. Ticks while no search runs leave the frame where it is.
void TProgressPageTest::AnimationCyclesFiveFramesAndRestarts() {
  TProgressPage page;
  page.TimerAnimateTimer();  // before any search: nothing
  QCOMPARE(page.AnimationFrame(), 0);
  page.BeginSearchProgress();
  QVERIFY(page.Animating());
  const QImage first = [&] {
    page.TimerAnimateTimer();
    return page.findChild<QLabel*>(QStringLiteral("imgRefresh"))->pixmap().toImage();
  }();
  QCOMPARE(page.AnimationFrame(), 1);
  QVERIFY(!first.isNull());
  for (int frame : {2, 3, 4, 5, 1}) {
    page.TimerAnimateTimer();
    QCOMPARE(page.AnimationFrame(), frame);
  }
  QCOMPARE(page.findChild<QLabel*>(QStringLiteral("imgRefresh"))->pixmap().toImage(), first);
  page.TimerAnimateTimer();
  page.EndSearchProgress(TSearchEnd::seCompleted, QString());
  QVERIFY(!page.Animating());
  page.TimerAnimateTimer();
  QCOMPARE(page.AnimationFrame(), 2);  // stopped where it was
  page.BeginSearchProgress();
  page.TimerAnimateTimer();
  QCOMPARE(page.AnimationFrame(), 1);  // a new search starts at "r1"
  // The real timer drives it at 100 ms.
  QTRY_VERIFY_WITH_TIMEOUT(page.AnimationFrame() >= 3, 2000);
}

// The tick source is captured by reference, so raising tick moves the page's clock. 0xFFFFF000
// plus 3725000 passes 2^32, and the clock must still read 3725 s.
void TProgressPageTest::ClockRunsFromBeginToEndAcrossATickWrap() {
  TProgressPage page;
  std::uint32_t tick = 0xFFFFF000u;
  page.SetTickSource([&] { return tick; });
  page.BeginSearchProgress();
  tick += 3725000u;  // wraps past 2^32
  page.TimerElapseTimer();
  QCOMPARE(LabelText(page, "lblElapsetime"), QStringLiteral("Elapse Time: 01:02:05"));
}

// The search lasts 400 ms and no elapse-timer tick runs. EndSearchProgress itself must write the
// clock, rounded down to zero seconds.
void TProgressPageTest::ShortSearchEndsWithAClock() {
  TProgressPage page;
  std::uint32_t tick = 500;
  page.SetTickSource([&] { return tick; });
  page.BeginSearchProgress();
  tick += 400;
  page.EndSearchProgress(TSearchEnd::seCompleted, QString());
  QCOMPARE(LabelText(page, "lblElapsetime"), QStringLiteral("Elapse Time: 00:00:00"));
}

// A stopped search replaces the rate with " Search stopped". The note says the results were
// discarded and appends the note passed to EndSearchProgress.
void TProgressPageTest::StoppedSearchSaysSoAndShowsTheNote() {
  TProgressPage page;
  page.BeginSearchProgress();
  page.DoPendingItemCount(0, 4);
  page.EndSearchProgress(TSearchEnd::seStopped, QStringLiteral("Passed over: something."));
  QCOMPARE(LabelText(page, "lblCompleteRate"), QStringLiteral(" Search stopped"));
  const QString note = LabelText(page, "lblSearchNote");
  QVERIFY(note.contains(QStringLiteral("stopped")));
  QVERIFY(note.contains(QStringLiteral("discarded")));
  QVERIFY(note.contains(QStringLiteral("Passed over: something.")));
  // The next search shows its own progress from its first moment, before any event.
  page.BeginSearchProgress();
  QCOMPARE(LabelText(page, "lblSearchNote"), QString());
  QCOMPARE(LabelText(page, "lblCompleteRate"), CompletionText(0));
  // One that never started keeps showing its start, and no stop.
  page.EndSearchProgress(TSearchEnd::seNotStarted, QString());
  QCOMPARE(LabelText(page, "lblCompleteRate"), CompletionText(0));
  QCOMPARE(LabelText(page, "lblSearchNote"), QString());
  QVERIFY(!page.Animating());
}

// An empty tally gives an empty summary. A skipped root is named with its path and reason,
// unreadable files are counted, and AddCount adds damaged records without paths. Everything stays
// on one line.
void TProgressPageTest::SkipSummaryNamesRootsAndCounts() {
  TSkipTally skips;
  QCOMPARE(SkipSummary(skips), QString());
  skips.Add(TSkipKind::skRoot, "/mnt/locked", "Permission denied");
  skips.Add(TSkipKind::skUnreadable, "/a/b.mp3", "Input/output error");
  skips.Add(TSkipKind::skUnreadable, "/a/c.mp3", "Input/output error");
  skips.AddCount(TSkipKind::skDamagedRecord, 3);
  const QString line = SkipSummary(skips);
  QVERIFY2(line.contains(QStringLiteral("/mnt/locked could not be read (Permission denied)")),
           qPrintable(line));
  QVERIFY2(line.contains(QStringLiteral("2 file(s) could not be read")), qPrintable(line));
  QVERIFY2(line.contains(QStringLiteral("3 damaged record(s)")), qPrintable(line));
  QVERIFY(!line.contains(QLatin1Char('\n')));
}

}  // namespace brindle::test

// QTEST_MAIN builds the application object the page's widgets need, then runs each private slot in
// turn.
QTEST_MAIN(brindle::test::TProgressPageTest)
#include "ProgressPage_test.moc"
