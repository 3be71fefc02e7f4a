#include "services/MainThreadCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <memory>
#include <utility>

namespace {

// Made on the calling thread and moved to the main thread before its event is posted, so
// the call, and the destruction of what it captured, happen on the main thread alone.
class TMainThreadCall : public QObject {
 public:
  explicit TMainThreadCall(std::function<void()> fn) : FFn(std::move(fn)) {}

  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    // Runs once and goes at once: nothing else refers to it, and a deferred deletion would
    // outlive an event loop that is about to end.
    const std::unique_ptr<TMainThreadCall> self(this);
    FFn();
    return true;
  }

 private:
  std::function<void()> FFn;
};

}  // namespace

bool PostToMainThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  auto* call = new TMainThreadCall(std::move(fn));  // deletes itself when it has run
  call->moveToThread(app->thread());
  QCoreApplication::postEvent(call, new QEvent(QEvent::User));
  return true;
}
