// Joining our own threads from the main thread without freezing it: a thread may be
// waiting for the main thread to run one of its calls, so the wait keeps those running.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "medialib/MainThreadDispatcher.h"

inline void JoinPumping(std::thread& t, const std::atomic<bool>& done) {
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    t.detach();
    return;
  }
  if (IsMainThread()) {
    while (!done.load()) {
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  t.join();
}
