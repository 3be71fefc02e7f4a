#include "services/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <utility>

#include "services/MainThreadCall.h"

TQtMainThreadDispatcher& QtMainThread() {
  static TQtMainThreadDispatcher& dispatcher = *new TQtMainThreadDispatcher;
  return dispatcher;
}

bool TQtMainThreadDispatcher::IsMainThread() const {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

bool TQtMainThreadDispatcher::DoorClosed() {
  std::lock_guard lock(FDoor);
  return FClosed;
}

// Under the door, so the application object cannot go between the test and the post. The
// call, and the destruction of what fn captured, happen on the main thread.
bool TQtMainThreadDispatcher::PostLocked(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || FClosed) return false;
  QMetaObject::invokeMethod(
      app,
      [fn = std::move(fn)] {
        // The door is taken before anything the call carries is read: Qt's own hand-over of
        // the call is invisible to the thread sanitizer, this lock is not. So the call
        // carries no pointer to its dispatcher, which is the one of QtMainThread(). A call
        // still queued when the door closed is dropped: its caller may have gone.
        if (!QtMainThread().DoorClosed()) fn();
      },
      Qt::QueuedConnection);
  return true;
}

bool TQtMainThreadDispatcher::Post(std::function<void()> fn) {
  std::lock_guard lock(FDoor);
  return PostLocked(std::move(fn));
}

bool TQtMainThreadDispatcher::RunSync(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return true;
  }
  // Shared with the queued call, which may outlive this caller once the door has closed.
  struct TState {
    bool Finished = false;   // guarded by the door
    bool Succeeded = false;  // guarded by the door
  };
  // Wakes the caller however the call leaves, returning or throwing: an error goes on to
  // the application's handler on the main thread, and the caller sees a call that failed.
  class TFinish {
   public:
    TFinish(std::shared_ptr<TState> state, TQtMainThreadDispatcher& owner)
        : FState(std::move(state)), FOwner(owner) {}
    TFinish(const TFinish&) = delete;
    TFinish& operator=(const TFinish&) = delete;
    ~TFinish() {
      std::lock_guard done(FOwner.FDoor);
      FState->Finished = true;
      FState->Succeeded = FReturned;
      FOwner.FCallDone.notify_all();
    }
    void Returned() { FReturned = true; }

   private:
    std::shared_ptr<TState> FState;
    TQtMainThreadDispatcher& FOwner;
    bool FReturned = false;
  };
  auto state = std::make_shared<TState>();
  std::unique_lock lock(FDoor);
  // A copy: the door closing lets the caller go while the call may still wait in the queue.
  const bool posted = PostLocked([this, state, fn] {
    TFinish finish(state, *this);
    fn();
    finish.Returned();
  });
  if (!posted) return false;
  FCallDone.wait(lock, [&] { return state->Finished || FClosed; });
  return state->Succeeded;
}

void TQtMainThreadDispatcher::Deliver(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || IsMainThread()) {
    fn();
    return;
  }
  auto delivery = std::make_shared<TDelivery>();
  delivery->Fn = &fn;
  {
    std::lock_guard lock(FDeliveryLock);
    FDeliveries.push_back(delivery);
  }
  // The event loop runs it when no wait of the engine does first. The queued call carries
  // nothing: Qt's hand-over is invisible to the thread sanitizer, so all it reads comes
  // from behind the delivery lock, and the dispatcher is the one of QtMainThread().
  QMetaObject::invokeMethod(
      app, [] { QtMainThread().ProcessDeliveries(); }, Qt::QueuedConnection);
  std::unique_lock lock(FDeliveryLock);
  FDelivered.wait(lock, [&] { return delivery->Finished; });
}

void TQtMainThreadDispatcher::ProcessDeliveries() {
  if (!IsMainThread()) return;
  for (;;) {
    std::shared_ptr<TDelivery> delivery;
    {
      std::lock_guard lock(FDeliveryLock);
      if (FDeliveries.empty()) return;
      delivery = std::move(FDeliveries.front());
      FDeliveries.pop_front();
    }
    std::exception_ptr error;
    try {
      (*delivery->Fn)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(FDeliveryLock);
      delivery->Finished = true;
    }
    FDelivered.notify_all();
    // An error goes on to the application's handler from the event loop, not into the
    // engine's wait that may be running this.
    if (error) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [error] { std::rethrow_exception(error); },
          Qt::QueuedConnection);
    }
  }
}

void TQtMainThreadDispatcher::CloseDoor() {
  std::lock_guard lock(FDoor);
  FClosed = true;
  FCallDone.notify_all();
}

void TQtMainThreadDispatcher::ReopenDoor() {
  std::lock_guard lock(FDoor);
  FClosed = false;
}

bool PostToMainThread(std::function<void()> fn) { return QtMainThread().Post(std::move(fn)); }
bool SendToMainThread(std::function<void()> fn) { return QtMainThread().RunSync(fn); }
void RunOrPostToMainThread(std::function<void()> fn) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread())
    fn();
  else
    PostToMainThread(std::move(fn));
}
void CloseMainThreadCalls() { QtMainThread().CloseDoor(); }
void ReopenMainThreadCalls() { QtMainThread().ReopenDoor(); }
