// Set once when the stand-in shuts down; slow replies and paced streams wait on it so that
// shutdown never waits for a timer to run out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class StopLatch {
 public:
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  bool Stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  // Waits for the duration or for Stop, whichever comes first; true when stopped.
  template <class Rep, class Period>
  bool WaitFor(std::chrono::duration<Rep, Period> duration) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return stopped_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopped_ = false;
};
