// The process-wide logger: every component and FFmpeg itself report through it.
// With no OnLog handler and no log file every report is dropped at the door.
//
// Threads: Log and the FFmpeg callback may be called from any thread. Finished lines go
// through a bounded ring to one writer thread, which writes the log file and raises
// OnLog (on the main thread unless TriggerEventInMainThread is off). In synchronous mode
// the reporting thread does that work itself.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

#include "medialib/FFBaseComponent.h"

enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug, llTrace };

// Where a report came from: FFmpeg's log callback or TFFLogger::Log.
enum TLogType { ltAVLog, ltLogger };

// FFmpeg level of a TLogLevel, (L - 1) * 8, and back.
constexpr int LogLevelToFFmpeg(TLogLevel level) { return (static_cast<int>(level) - 1) * 8; }
TLogLevel LogLevelFromFFmpeg(int level);
// "Quiet", "Panic", ... "Trace": the names put in lines.
const char* LogLevelName(TLogLevel level);

// FFmpeg's AV_LOG_SKIP_REPEATED and AV_LOG_PRINT_LEVEL bits of LogFlags.
constexpr int LOG_FLAG_SKIP_REPEATED = 1;
constexpr int LOG_FLAG_PRINT_LEVEL = 2;

using TLogEvent = std::function<void(const void* Sender, uint64_t AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

// The settings Active, LogLevel, LogFile, LogToFile, LogFlags and Synchronous are shared
// by the whole process, whichever logger object sets them; TriggerEventInMainThread and
// OnLog belong to the object. Only the current logger (GlobalLogger) raises OnLog.
class TFFLogger : public TFFBaseComponent {
 public:
  // Becomes the current logger, replacing an automatically created one. Throws
  // std::logic_error when another explicit logger is current.
  explicit TFFLogger(std::string name = {});
  ~TFFLogger() override;
  const char* ClassName() const override { return "TFFLogger"; }

  void Log(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const std::string& ALogMsg);
  void LogFmt(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  bool Active() const;
  void SetActive(bool value);
  TLogLevel LogLevel() const;
  void SetLogLevel(TLogLevel value);
  std::string LogFile() const;
  void SetLogFile(const std::string& value);
  bool LogToFile() const;
  void SetLogToFile(bool value);
  int LogFlags() const;
  void SetLogFlags(int value);
  bool Synchronous() const;
  void SetSynchronous(bool value);

  bool TriggerEventInMainThread() const { return FTriggerEventInMainThread.load(); }
  void SetTriggerEventInMainThread(bool value) { FTriggerEventInMainThread.store(value); }
  TLogEvent OnLog() const;
  bool HasOnLog() const { return FHasOnLog.load(); }
  // Like the destructor, waits for a call of the old handler running on another thread.
  void SetOnLog(TLogEvent value);

  bool AutoCreated() const { return FAutoCreated; }
  // True when reports are dropped at the door: not Active, or neither OnLog nor a file.
  bool Skip() const { return FSkip.load(std::memory_order_relaxed); }

  // Sets LogLevel from "quiet" .. "trace" (any letter case) or a decimal FFmpeg level.
  // Throws std::invalid_argument for any other text.
  void OptLogLevel(const std::string& arg);
  // Empties the open log file, or deletes LogFile when it is not open. False when that
  // failed.
  bool ClearLogFile();

  // Recomputes FSkip from the shared settings and this object's handler.
  void UpdateSkip();

 private:
  struct TAutoCreate {};
  explicit TFFLogger(TAutoCreate);
  friend TFFLogger& GlobalLogger();
  friend void ShutdownLogger();
  // Back to the state of a fresh automatic logger, when it stops being current.
  void ResetHandler();

  bool FAutoCreated = false;
  std::atomic<bool> FSkip{true};
  std::atomic<bool> FTriggerEventInMainThread{true};
  std::atomic<bool> FHasOnLog{false};
  TLogEvent FOnLog;  // guarded by the handler lock (FFLogState.h)
};

// The current logger, created with the defaults on first use.
TFFLogger& GlobalLogger();

// Installs the FFmpeg log callback; called by the loader whenever avutil is bound.
// Throws std::logic_error when av_log_set_callback or av_log_set_level is not bound.
void InstallAVLogCallback();

// The callback that InstallAVLogCallback hands to FFmpeg.
void FFmpegLogCallback(void* avcl, int level, const char* fmt, va_list vl)
    __attribute__((format(printf, 3, 0)));

// Hands out everything still pending (queued lines, an unfinished FFmpeg line, a held
// repeat count) and ends the writer thread; the next report starts a new one. On the main
// thread it keeps running main-thread calls while it waits, so OnLog cannot block it.
void FlushLogger();
// Flushes and closes the logger for good: later reports are dropped. Call it before the
// main-thread dispatcher goes away; it also runs when the process exits.
void ShutdownLogger();

// Shows the errors of log delivery (a log file that cannot be written, an OnLog handler
// that throws). The title is "Information". The default writes a line to standard error;
// the application may install a message box. Called on the delivering thread.
using TLogInformationHook = std::function<void(const std::string& ATitle, const std::string& AText)>;
void SetLogInformationHook(TLogInformationHook hook);
