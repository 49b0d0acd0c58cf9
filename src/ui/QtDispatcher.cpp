#include "ui/QtDispatcher.h"

#include <QMetaObject>
#include <exception>
#include <utility>

#include "common/DebugTrace.h"

namespace brindle {

TQtDispatcher::TQtDispatcher(QObject* parent) : QObject(parent) {}

// A queued invocation is an event posted to this object's thread; posted events of one
// receiver keep their order, which is what the task monitors rely on (messages before the end).
// An exception must not unwind through Qt's event loop, so a failing call is logged and dropped.
void TQtDispatcher::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(
      this,
      [call = std::move(call)] {
        try {
          call();
        } catch (const std::exception& error) {
          DebugTrace("dispatched call failed: %s", error.what());
        } catch (...) {
          DebugTrace("dispatched call failed");
        }
      },
      Qt::QueuedConnection);
}

}  // namespace brindle
