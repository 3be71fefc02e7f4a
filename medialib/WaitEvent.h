// The one wait primitive of the engine: an event that stays set until reset and wakes every
// waiter. Waiters that own the event alone may consume it (Take): a Set sent while nobody
// waits is then kept, not lost, and the next Take returns at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class TWaitEvent {
 public:
  explicit TWaitEvent(bool initiallySet = false) : FSet(initiallySet) {}
  TWaitEvent(const TWaitEvent&) = delete;
  TWaitEvent& operator=(const TWaitEvent&) = delete;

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
  // True when the event is (or becomes) set within the time; it stays set.
  template <class Rep, class Period>
  bool Wait(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(FMutex);
    return FCond.wait_for(lock, timeout, [this] { return FSet; });
  }
  // Waits until set; it stays set.
  void Wait() {
    std::unique_lock lock(FMutex);
    FCond.wait(lock, [this] { return FSet; });
  }
  // Waits until set and resets it.
  void Take() {
    std::unique_lock lock(FMutex);
    FCond.wait(lock, [this] { return FSet; });
    FSet = false;
  }
  // As Take, giving up after the time: true when it was set.
  template <class Rep, class Period>
  bool TakeFor(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(FMutex);
    const bool set = FCond.wait_for(lock, timeout, [this] { return FSet; });
    FSet = false;
    return set;
  }

 private:
  mutable std::mutex FMutex;
  std::condition_variable FCond;
  bool FSet;
};
