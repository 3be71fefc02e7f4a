// The logger's process-wide state.
//
// Lock order (never the other way round):
//   logger lock -> writer lock, then output queue;  logger lock -> log file, skip lock;
//   callback lock -> line queue, then writer lock, then output queue (one at a time);
//   handler lock -> skip lock.
// The writer thread takes only the queues, the log file and the handler lock. While OnLog
// runs only the handler lock is held, so a logger's destructor can wait for the call; the
// logger and callback locks are never held then, so a handler may log.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "medialib/FFLog.h"
#include "medialib/FFLogFile.h"
#include "medialib/FFLogItem.h"
#include "medialib/FFLogQueue.h"

namespace fflog {

// Shared by every logger object. Read at the door without any lock.
struct TLogSettings {
  std::atomic<bool> Active{true};
  std::atomic<int> Level{LogLevelToFFmpeg(llInfo)};
  std::atomic<bool> LogToFile{false};
  std::atomic<bool> LogFileNamed{false};
  std::atomic<int> Flags{LOG_FLAG_SKIP_REPEATED | LOG_FLAG_PRINT_LEVEL};
  std::atomic<bool> Synchronous{false};
  // FSkip of the current logger, for the FFmpeg callback; true while there is none.
  std::atomic<bool> CurrentSkip{true};
  // Set by ShutdownLogger: every later report is dropped.
  std::atomic<bool> Closed{false};
};

TLogSettings& Settings();
std::mutex& LoggerLock();
std::mutex& CallbackLock();
std::mutex& SkipLock();
// Guards which logger is current and every OnLog handler; re-entrant so that a handler
// may replace handlers.
std::recursive_mutex& HandlerLock();
std::atomic<TFFLogger*>& CurrentLogger();

class TLogThread;

// What exists only once something is logged: created on first use, destroyed at exit
// after the logger has been shut down.
struct TLogRuntime {
  TLogRuntime();
  ~TLogRuntime();
  TLogRuntime(const TLogRuntime&) = delete;
  TLogRuntime& operator=(const TLogRuntime&) = delete;

  TLogQueue& LineQueue();
  TLogQueue& OutputQueue();

  TLogFile File;

  // The last FFmpeg line, for repeat suppression; guarded by the callback lock.
  TLogItem SavedLast;
  bool HasSavedLast = false;

  std::mutex WriterLock;
  std::unique_ptr<TLogThread> Writer;  // guarded by WriterLock

  std::mutex HookLock;
  TLogInformationHook InformationHook;  // guarded by HookLock; empty: standard error

 private:
  std::once_flag FLineQueueOnce, FOutputQueueOnce;
  std::unique_ptr<TLogQueue> FLineQueue, FOutputQueue;
};

TLogRuntime& Runtime();

// The kernel's id of the calling thread, the number shown in lines.
uint64_t CurrentThreadId();

// Shows an error of log delivery through the installed hook, titled "Information".
void ShowInformation(const std::string& text);

}  // namespace fflog
