#include "app/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// One call handed to the GUI thread. The waiting side is woken when the queued call is done
// with, whether it ran or was discarded unrun (its receiver gone at shutdown), so a caller
// never waits for a call that cannot come. Standard primitives rather than a blocking queued
// connection: the hand-back is then visible to the thread sanitizer.
struct TPendingCall {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
};

class TFinishOnDestroy {
 public:
  explicit TFinishOnDestroy(std::shared_ptr<TPendingCall> call) : FCall(std::move(call)) {}
  ~TFinishOnDestroy() {
    {
      std::lock_guard lock(FCall->Lock);
      FCall->Finished = true;
    }
    FCall->Done.notify_one();
  }
  TFinishOnDestroy(const TFinishOnDestroy&) = delete;
  TFinishOnDestroy& operator=(const TFinishOnDestroy&) = delete;

 private:
  std::shared_ptr<TPendingCall> FCall;
};

std::mutex& HandOverLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

TQtMainThreadDispatcher::TQtMainThreadDispatcher(QObject* context) : FContext(context) {}

bool TQtMainThreadDispatcher::IsMainThread() const {
  return QThread::currentThread() == FContext->thread();
}

void TQtMainThreadDispatcher::RunSync(const std::function<void()>& fn) {
  // Queued from the main thread itself, the call would wait for ever.
  if (IsMainThread()) {
    fn();
    return;
  }
  auto call = std::make_shared<TPendingCall>();
  auto finish = std::make_shared<TFinishOnDestroy>(call);
  // Posted under the hand-over lock and run after taking it, before anything the call
  // carries is read: Qt's own hand-over of the event is invisible to the thread sanitizer,
  // this lock is not.
  {
    const std::lock_guard posting(HandOverLock());
    QMetaObject::invokeMethod(
        FContext, [finish = std::move(finish), &fn]() mutable {
          { const std::lock_guard handedOver(HandOverLock()); }
          // Released before an error thrown by fn leaves the call, so the caller wakes then too.
          const std::shared_ptr<TFinishOnDestroy> finishing = std::move(finish);
          fn();
        },
        Qt::QueuedConnection);
  }
  std::unique_lock lock(call->Lock);
  call->Done.wait(lock, [&call] { return call->Finished; });
}

void TQtMainThreadDispatcher::ProcessPending() {
  if (!IsMainThread()) return;
  // Posted calls are delivered here directly as well: a player's wait inside the handler of
  // a posted event (a station-service call) was seen to miss, for its whole 10 s, a call
  // posted meanwhile when it relied on processEvents alone.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TMainThreadDispatcherInstaller::TMainThreadDispatcherInstaller(QObject* context)
    : FDispatcher(context) {
  InstallMainThreadDispatcher(&FDispatcher);
}

TMainThreadDispatcherInstaller::~TMainThreadDispatcherInstaller() {
  InstallMainThreadDispatcher(nullptr);
}
