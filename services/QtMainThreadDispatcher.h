// The main thread of the Qt program: the thread of the QCoreApplication. One process-wide
// dispatcher serves the station-service threads (MainThreadCall.h) and, once installed,
// the media library's engine (its deliveries).
//
// Threads: any thread calls RunSync, Post and Deliver; the main thread runs the calls, and
// ProcessDeliveries runs there only. The door (FDoor) guards the posting of calls against
// the application object going away; the delivery queue has a lock of its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "medialib/MainThreadDispatcher.h"

class TQtMainThreadDispatcher final : public IMainThreadDispatcher {
 public:
  bool IsMainThread() const override;
  bool RunSync(const std::function<void()>& fn) override;
  bool Post(std::function<void()> fn) override;
  void Deliver(const std::function<void()>& fn) override;
  void ProcessDeliveries() override;

  // The program closes the door on the main thread as it leaves its event loop: no call is
  // taken any more, and every thread waiting in RunSync is let go. Engine deliveries go on.
  void CloseDoor();
  // For tests that go on with a new event loop after closing: calls are taken again.
  void ReopenDoor();

 private:
  struct TDelivery {
    const std::function<void()>* Fn = nullptr;
    bool Finished = false;  // guarded by FDeliveryLock
  };

  bool DoorClosed();
  bool PostLocked(std::function<void()> fn);

  std::mutex FDoor;
  std::condition_variable FCallDone;
  bool FClosed = false;  // guarded by FDoor

  std::mutex FDeliveryLock;
  std::condition_variable FDelivered;
  std::deque<std::shared_ptr<TDelivery>> FDeliveries;  // guarded by FDeliveryLock
};

// The process's one Qt dispatcher. Never destroyed: threads may still wait on it as the
// process exits, and a condition with waiters cannot be destroyed.
TQtMainThreadDispatcher& QtMainThread();

// Installs the Qt dispatcher for the media library for as long as the object lives.
class TMainThreadDispatcherInstaller {
 public:
  TMainThreadDispatcherInstaller() { InstallMainThreadDispatcher(&QtMainThread()); }
  ~TMainThreadDispatcherInstaller() { InstallMainThreadDispatcher(nullptr); }
  TMainThreadDispatcherInstaller(const TMainThreadDispatcherInstaller&) = delete;
  TMainThreadDispatcherInstaller& operator=(const TMainThreadDispatcherInstaller&) = delete;
};
