// A main-thread dispatcher without a toolkit, for tools and tests. The thread that
// constructs it is the main thread. RunSync from another thread queues the call and waits
// until the main thread runs it in ProcessPending (or ProcessUntil); on the main thread it
// runs at once. Installs itself on construction and uninstalls on destruction; destroy it
// only once the threads that call RunSync have ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "medialib/FFUtils.h"

class TPlainDispatcher final : public IMainThreadDispatcher {
 public:
  TPlainDispatcher() : FMainThread(std::this_thread::get_id()) { InstallMainThreadDispatcher(this); }
  ~TPlainDispatcher() override {
    InstallMainThreadDispatcher(nullptr);
    // Release any caller still waiting, so no thread blocks on a dispatcher that is gone.
    ProcessPending();
  }
  TPlainDispatcher(const TPlainDispatcher&) = delete;
  TPlainDispatcher& operator=(const TPlainDispatcher&) = delete;

  bool IsMainThread() const override { return std::this_thread::get_id() == FMainThread; }

  void RunSync(const std::function<void()>& fn) override {
    if (IsMainThread()) {
      fn();
      return;
    }
    auto call = std::make_shared<TCall>();
    call->Fn = fn;
    std::unique_lock lock(FMutex);
    FQueue.push_back(call);
    FWake.notify_all();
    FDone.wait(lock, [&] { return call->Finished; });
  }

  void ProcessPending() override {
    for (;;) {
      std::shared_ptr<TCall> call;
      {
        std::lock_guard lock(FMutex);
        if (FQueue.empty()) return;
        call = FQueue.front();
        FQueue.pop_front();
      }
      call->Fn();
      std::lock_guard lock(FMutex);
      call->Finished = true;
      FDone.notify_all();
    }
  }

  // Whether a call waits to be run (for tests that need one queued before they go on).
  bool HasQueued() {
    std::lock_guard lock(FMutex);
    return !FQueue.empty();
  }

  // Runs queued calls as they arrive until done() holds or the timeout passes; returns
  // done(). For tests that wait on the main thread for something other threads report.
  bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      ProcessPending();
      if (done()) return true;
      std::unique_lock lock(FMutex);
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // Short slices: done() may change without a queued call.
      FWake.wait_for(lock, std::chrono::milliseconds(5), [&] { return !FQueue.empty(); });
    }
  }

 private:
  struct TCall {
    std::function<void()> Fn;
    bool Finished = false;  // guarded by FMutex
  };
  const std::thread::id FMainThread;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FDone;
  std::deque<std::shared_ptr<TCall>> FQueue;
};
