// The engine's dispatcher on Qt's event loop: calls posted from another thread run on the GUI
// thread, in the order posted; an exception in one does not stop the others.

#include "ui/QtDispatcher.h"

#include <QTest>
#include <QThread>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brindle::test {

class TQtDispatcherTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void PostedCallsRunOnTheGuiThreadInOrder();
};

void TQtDispatcherTest::PostedCallsRunOnTheGuiThreadInOrder() {
  TQtDispatcher dispatcher;
  std::vector<int> seen;
  bool allOnGuiThread = true;
  QThread* const gui = QThread::currentThread();
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) {
      dispatcher.Post([&, i] {
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == gui;
        seen.push_back(i);
        if (i == 500) throw std::runtime_error("a failing call");
      });
    }
  });
  worker.join();
  QVERIFY(seen.empty());  // nothing runs until the event loop does
  QTRY_COMPARE(seen.size(), std::size_t{1000});
  QVERIFY(allOnGuiThread);
  for (int i = 0; i < 1000; ++i) QCOMPARE(seen[static_cast<std::size_t>(i)], i);
}

}  // namespace brindle::test

QTEST_MAIN(brindle::test::TQtDispatcherTest)
#include "QtDispatcher_test.moc"
