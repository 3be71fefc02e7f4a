// A manual-reset event: stays signalled until reset, wakes every waiter.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class TManualResetEvent {
 public:
  explicit TManualResetEvent(bool initiallySet) : FSet(initiallySet) {}

  void Set() {
    {
      std::lock_guard lock(FMutex);
      FSet = true;
    }
    FCond.notify_all();
  }
  void Reset() {
    std::lock_guard lock(FMutex);
    FSet = false;
  }
  bool IsSet() const {
    std::lock_guard lock(FMutex);
    return FSet;
  }
  // True when the event is (or becomes) signalled within the time.
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(FMutex);
    return FCond.wait_for(lock, timeout, [this] { return FSet; });
  }

 private:
  mutable std::mutex FMutex;
  std::condition_variable FCond;
  bool FSet;
};
