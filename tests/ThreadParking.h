// Whether a thread of this process is parked in the kernel on a futex, and on which word: a
// test waits until a thread really waits on a lock or a condition instead of sleeping for a
// while and hoping it got there.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace thread_parking {

using namespace std::chrono_literals;

// A thread's kernel id, which the thread writes itself as it starts.
using TThreadId = std::atomic<pid_t>;

inline void Publish(TThreadId& id) { id = ::gettid(); }

// The futex word the thread waits on; nothing while it runs or waits in another call.
inline std::optional<std::uintptr_t> FutexWord(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long call = -1;
  std::string word;
  if (!(in >> call >> word) || call != SYS_futex) return std::nullopt;
  return static_cast<std::uintptr_t>(std::stoull(word, nullptr, 16));
}

// Waits until the thread is parked on a futex word within [object, object + size), or on
// any word when no object is given. False when the thread ended first or `limit` passed.
inline bool WaitUntilParked(const TThreadId& id, const void* object = nullptr, std::size_t size = 0,
                            std::chrono::milliseconds limit = 10s) {
  const auto begin = reinterpret_cast<std::uintptr_t>(object);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (; std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
    const pid_t thread = id;
    if (thread == 0) continue;
    if (!std::filesystem::exists("/proc/self/task/" + std::to_string(thread))) return false;
    const std::optional<std::uintptr_t> word = FutexWord(thread);
    if (word && (!object || (*word >= begin && *word < begin + size))) return true;
  }
  return false;
}

}  // namespace thread_parking
