#pragma once
// TQtDispatcher: the engine's dispatcher on top of Qt's event loop. Post queues the call as an
// event to this object, so it runs on the thread the object lives on (the GUI thread), in the
// order posted, between other events. Workers never touch a widget: all they can do is post.
//
// Create it on the GUI thread before anything that posts to it, and destroy it after that
// (calls still queued when it goes are dropped by Qt). Post is thread-safe.

#include <QObject>
#include <functional>

#include "common/Task.h"

namespace brindle {

class TQtDispatcher final : public QObject, public IDispatcher {
  Q_OBJECT

 public:
  explicit TQtDispatcher(QObject* parent = nullptr);

  void Post(std::function<void()> call) override;
};

}  // namespace brindle
