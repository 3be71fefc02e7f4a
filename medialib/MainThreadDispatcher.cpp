/*
 * Holds the installed dispatcher in an atomic pointer and routes main-thread checks and engine
 * deliveries through it; with none installed, calls run in place.
 */
#include "medialib/MainThreadDispatcher.h"

#include <atomic>

#include "medialib/EventSync.h"

namespace {
std::atomic<IMainThreadDispatcher*> gDispatcher{nullptr};
}  // namespace

void InstallMainThreadDispatcher(IMainThreadDispatcher* dispatcher) { gDispatcher.store(dispatcher); }

IMainThreadDispatcher* InstalledMainThreadDispatcher() { return gDispatcher.load(); }

bool IsMainThread() {
  IMainThreadDispatcher* dispatcher = gDispatcher.load();
  return dispatcher == nullptr || dispatcher->IsMainThread();
}

void RunInMainThread(const std::function<void()>& fn) {
  IMainThreadDispatcher* dispatcher = gDispatcher.load();
  // Delivered only for another thread with event sync on; otherwise fn runs directly on the
  // caller's thread.
  if (dispatcher != nullptr && EventSyncEnabled() && !dispatcher->IsMainThread()) {
    dispatcher->Deliver(fn);
  } else {
    fn();
  }
}

void ProcessPendingMessages() {
  IMainThreadDispatcher* dispatcher = gDispatcher.load();
  if (dispatcher != nullptr && dispatcher->IsMainThread()) dispatcher->ProcessDeliveries();
}
