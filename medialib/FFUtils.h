// Error texts, names for FFmpeg, integer-list options, the main-thread dispatcher and the
// process-wide terminating flag and event synchronisation switch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Text of an FFmpeg-style error code; "prefix: text" when prefix is not empty.
std::string ErrorText(const std::string& prefix, int code);

// How the library reaches "the main thread". The application installs one built on its
// event loop; tests install a plain one. Without a dispatcher the caller's thread counts
// as the main thread.
class IMainThreadDispatcher {
 public:
  virtual ~IMainThreadDispatcher() = default;
  virtual bool IsMainThread() const = 0;
  // Runs fn on the main thread and returns when it has run.
  virtual void RunSync(const std::function<void()>& fn) = 0;
  // Runs the calls and messages that are waiting for the main thread, then returns.
  virtual void ProcessPending() = 0;
};

void InstallMainThreadDispatcher(IMainThreadDispatcher* dispatcher);
bool IsMainThread();

// On the main thread, waiting for it, when the event synchronisation switch is on and the
// caller is another thread; otherwise directly.
void RunInMainThread(const std::function<void()>& fn);
void ProcessPendingMessages();

bool Terminating();
void SetTerminating(bool value);
bool EventSyncEnabled();
void SetEventSyncEnabled(bool value);
