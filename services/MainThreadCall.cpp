#include "services/MainThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// The door: guards posting against the application object going away, and lets waiting
// callers go when it closes. Never destroyed: threads may still wait on it as the process
// exits, and a condition with waiters cannot be destroyed.
struct TDoor {
  std::mutex Lock;
  std::condition_variable CallDone;
  bool Closed = false;  // guarded by Lock
};

TDoor& Door() {
  static TDoor& door = *new TDoor;
  return door;
}

bool DoorClosed() {
  std::lock_guard lock(Door().Lock);
  return Door().Closed;
}

// Under the door's lock, so the application object cannot go between the test and the
// post. The call, and the destruction of what fn captured, happen on the main thread.
bool PostLocked(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || Door().Closed) return false;
  QMetaObject::invokeMethod(
      app,
      [fn = std::move(fn)] {
        // The door's lock is taken before fn is touched: Qt's own hand-over of the call is
        // invisible to the thread sanitizer, this lock is not. A call still queued when the
        // door closed is dropped: its caller may have gone.
        if (!DoorClosed()) fn();
      },
      Qt::QueuedConnection);
  return true;
}

}  // namespace

bool PostToMainThread(std::function<void()> fn) {
  std::lock_guard lock(Door().Lock);
  return PostLocked(std::move(fn));
}

bool SendToMainThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    fn();
    return true;
  }
  // Shared with the queued call, which may outlive this caller once the door has closed.
  struct TState {
    bool Finished = false;   // guarded by the door's lock
    bool Succeeded = false;  // guarded by the door's lock
  };
  // Wakes the caller however the call leaves, returning or throwing: an error goes on to
  // the application's handler on the main thread, and the caller sees a call that failed.
  class TFinish {
   public:
    TFinish(std::shared_ptr<TState> state, TDoor& door) : FState(std::move(state)), FDoor(door) {}
    TFinish(const TFinish&) = delete;
    TFinish& operator=(const TFinish&) = delete;
    ~TFinish() {
      std::lock_guard done(FDoor.Lock);
      FState->Finished = true;
      FState->Succeeded = FReturned;
      FDoor.CallDone.notify_all();
    }
    void Returned() { FReturned = true; }

   private:
    std::shared_ptr<TState> FState;
    TDoor& FDoor;
    bool FReturned = false;
  };
  auto state = std::make_shared<TState>();
  TDoor& door = Door();
  std::unique_lock lock(door.Lock);
  const bool posted = PostLocked([state, fn = std::move(fn), &door] {
    TFinish finish(state, door);
    fn();
    finish.Returned();
  });
  if (!posted) return false;
  door.CallDone.wait(lock, [&] { return state->Finished || door.Closed; });
  return state->Succeeded;
}

void CloseMainThreadCalls() {
  std::lock_guard lock(Door().Lock);
  Door().Closed = true;
  Door().CallDone.notify_all();
}

void ReopenMainThreadCalls() {
  std::lock_guard lock(Door().Lock);
  Door().Closed = false;
}
