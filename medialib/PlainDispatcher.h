// A main-thread dispatcher without a toolkit, for tools and tests. The thread that
// constructs it is the main thread. A call from another thread is queued and, for RunSync
// and Deliver, waited for until the main thread runs it: every call in ProcessPending or
// ProcessUntil, the engine's deliveries alone in ProcessDeliveries. On the main thread a
// call runs at once. Installs itself on construction and uninstalls on destruction; destroy
// it only once the threads that call it have ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "medialib/MainThreadDispatcher.h"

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

  bool RunSync(const std::function<void()>& fn) override { return Wait(fn, false); }
  void Deliver(const std::function<void()>& fn) override { Wait(fn, true); }

  bool Post(std::function<void()> fn) override {
    auto call = std::make_shared<TCall>();
    call->Fn = std::move(fn);
    Queue(call);
    return true;
  }

  void ProcessDeliveries() override { RunQueued(true); }
  void ProcessPending() { RunQueued(false); }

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
    bool Delivery = false;
    bool Finished = false;  // guarded by FMutex
    bool Returned = false;  // guarded by FMutex
  };

  void Queue(const std::shared_ptr<TCall>& call) {
    std::lock_guard lock(FMutex);
    FQueue.push_back(call);
    FWake.notify_all();
  }

  bool Wait(const std::function<void()>& fn, bool delivery) {
    if (IsMainThread()) {
      fn();
      return true;
    }
    auto call = std::make_shared<TCall>();
    call->Fn = fn;
    call->Delivery = delivery;
    Queue(call);
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return call->Finished; });
    return call->Returned;
  }

  // Runs the queued calls in their order; deliveriesOnly leaves the others queued.
  void RunQueued(bool deliveriesOnly) {
    for (;;) {
      std::shared_ptr<TCall> call;
      {
        std::lock_guard lock(FMutex);
        for (auto it = FQueue.begin(); it != FQueue.end(); ++it) {
          if (deliveriesOnly && !(*it)->Delivery) continue;
          call = *it;
          FQueue.erase(it);
          break;
        }
        if (!call) return;
      }
      call->Fn();
      std::lock_guard lock(FMutex);
      call->Finished = call->Returned = true;
      FDone.notify_all();
    }
  }

  const std::thread::id FMainThread;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FDone;
  std::deque<std::shared_ptr<TCall>> FQueue;
};
