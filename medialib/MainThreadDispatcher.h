// How the library reaches "the main thread". The application installs one built on its
// event loop; tests and tools install the plain one (PlainDispatcher.h). Without a
// dispatcher the caller's thread counts as the main thread.
//
// Two kinds of call cross over: the engine's own deliveries (its events, its log lines),
// and everyone else's calls. A wait of the engine on the main thread runs the deliveries
// alone, so no window handler, timer or other queued call runs inside an open or a stop.
#pragma once

#include <functional>

class IMainThreadDispatcher {
 public:
  virtual ~IMainThreadDispatcher() = default;
  virtual bool IsMainThread() const = 0;
  // Runs fn on the main thread and returns once it has run (at once on the main thread).
  // False when fn did not run to its end: the main thread takes no more calls, or fn threw.
  virtual bool RunSync(const std::function<void()>& fn) = 0;
  // Queues fn for the main thread and returns; false, fn dropped, when no call is taken.
  virtual bool Post(std::function<void()> fn) = 0;
  // An engine delivery: run on the main thread as RunSync does, and also by the engine's
  // own waits there (ProcessDeliveries).
  virtual void Deliver(const std::function<void()>& fn) = 0;
  // Runs the engine deliveries that wait for the main thread, and nothing else.
  virtual void ProcessDeliveries() = 0;
};

void InstallMainThreadDispatcher(IMainThreadDispatcher* dispatcher);
IMainThreadDispatcher* InstalledMainThreadDispatcher();
bool IsMainThread();

// An engine delivery: on the main thread, waiting for it, when event synchronisation is on
// (EventSync.h) and the caller is another thread; otherwise directly.
void RunInMainThread(const std::function<void()>& fn);
// On the main thread: runs the engine deliveries waiting for it. Elsewhere: nothing.
void ProcessPendingMessages();
