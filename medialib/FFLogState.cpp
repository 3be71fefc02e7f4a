#include "medialib/FFLogState.h"

#include <unistd.h>

#include <cstdio>

#include "medialib/FFLogWriter.h"

namespace fflog {

namespace {

// Constant-initialised and trivially destructible: still usable by reports made while
// other static objects are destroyed at exit, which the Closed flag then drops.
constinit TLogSettings gSettings;
constinit std::mutex gLoggerLock;
constinit std::mutex gCallbackLock;
constinit std::mutex gSkipLock;
constinit std::recursive_mutex gHandlerLock;
constinit std::atomic<TFFLogger*> gCurrentLogger{nullptr};

}  // namespace

TLogSettings& Settings() { return gSettings; }
std::mutex& LoggerLock() { return gLoggerLock; }
std::mutex& CallbackLock() { return gCallbackLock; }
std::mutex& SkipLock() { return gSkipLock; }
std::recursive_mutex& HandlerLock() { return gHandlerLock; }
std::atomic<TFFLogger*>& CurrentLogger() { return gCurrentLogger; }

TLogRuntime::TLogRuntime() = default;

TLogRuntime::~TLogRuntime() { ShutdownLogger(); }

TLogQueue& TLogRuntime::LineQueue() {
  std::call_once(FLineQueueOnce, [this] { FLineQueue = std::make_unique<TLogQueue>(); });
  return *FLineQueue;
}

TLogQueue& TLogRuntime::OutputQueue() {
  std::call_once(FOutputQueueOnce, [this] { FOutputQueue = std::make_unique<TLogQueue>(); });
  return *FOutputQueue;
}

TLogRuntime& Runtime() {
  static TLogRuntime runtime;
  return runtime;
}

uint64_t CurrentThreadId() {
  thread_local const uint64_t id = static_cast<uint64_t>(::gettid());
  return id;
}

void ShowInformation(const std::string& text) {
  TLogInformationHook hook;
  {
    TLogRuntime& runtime = Runtime();
    std::lock_guard lock(runtime.HookLock);
    hook = runtime.InformationHook;
  }
  if (hook) {
    try {
      hook("Information", text);
      return;
    } catch (...) {
      // A failing hook must not take the writer thread down: fall back to the default.
    }
  }
  std::fprintf(stderr, "Information: %s\n", text.c_str());
}

}  // namespace fflog
