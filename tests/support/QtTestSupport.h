#pragma once
// Small helpers of the Qt Test suites: named children, answering a dialog from inside its own
// modal loop, and waiting until the events posted so far have been handled. Header-only and
// Qt-only, so that the engine's test support library never needs Qt. GUI thread only.

#include <QApplication>
#include <QLabel>
#include <QLatin1String>
#include <QMetaObject>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace brindle::test {

// The child of that object name, or nullptr.
template <typename T = QWidget>
T* Find(const QWidget& parent, const char* name) {
  return parent.findChild<T*>(QLatin1String(name));
}

// The child of that object name; a missing one ends the test program with its name.
template <typename T>
T* Child(const QWidget& parent, const char* name) {
  auto* child = Find<T>(parent, name);
  if (child == nullptr) qFatal("no child %s", name);
  return child;
}

// The text of the label of that name; "<missing name>" when there is none, so that a
// comparison fails with a message instead of a crash.
inline QString LabelText(const QWidget& parent, const char* name) {
  const auto* label = Find<QLabel>(parent, name);
  return label == nullptr ? QStringLiteral("<missing %1>").arg(QLatin1String(name)) : label->text();
}

// Runs f on the dialog that the next modal loop opens (nothing when none is open by then).
inline void WhenModalOpens(const std::function<void(QWidget*)>& f) {
  QTimer::singleShot(0, qApp, [f] {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) f(modal);
  });
}

// Handles events until every event posted to this thread before the call has been handled: a
// marker posted now is delivered after them. A test that must show that something did not
// happen waits for this instead of for a while. False only when the marker never came.
[[nodiscard]] inline bool HandlePostedEvents() {
  auto reached = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      qApp, [reached] { *reached = true; }, Qt::QueuedConnection);
  return QTest::qWaitFor([reached] { return *reached; });
}

}  // namespace brindle::test
