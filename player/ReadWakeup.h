// The read loop's wake-up (continue_read_thread): decoders send one when their queue runs
// low, Stop and seeks when the loop must act at once. A wake-up sent while the loop is not
// yet waiting is kept, not lost: the loop's next wait returns at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class TReadWakeup {
 public:
  void Notify() {
    {
      std::lock_guard lock(FMutex);
      FPending = true;
    }
    FCond.notify_all();
  }
  void Wait() {
    std::unique_lock lock(FMutex);
    FCond.wait(lock, [this] { return FPending; });
    FPending = false;
  }
  // True when woken (also by a wake-up sent before the call), false when the time ran out.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(FMutex);
    const bool woken = FCond.wait_for(lock, timeout, [this] { return FPending; });
    FPending = false;
    return woken;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FPending = false;
};
