/*
 * Implements the process-wide logger. Every TFFLogger shares the settings in Settings(), and the
 * object stored in CurrentLogger() is the one that GlobalLogger and FFmpeg's callback use. Each
 * report first meets a door of skip flag, level and Closed, checked before any lock is taken. A
 * report that passes becomes a TLogItem, which is handed out on the reporting thread in
 * synchronous mode or queued under the logger lock otherwise. UpdateSkip recomputes FSkip whenever
 * Active, the file settings or the handler change, and the current logger copies it into
 * CurrentSkip, which the FFmpeg callback tests.
 */
#include "medialib/FFLog.h"

#include <strings.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "medialib/FFFunctions.h"
#include "medialib/FFLogItem.h"
#include "medialib/FFLogLine.h"
#include "medialib/FFLogState.h"
#include "medialib/FFLogWriter.h"
#include "medialib/MainThreadDispatcher.h"

using namespace fflog;

namespace {

// Indexed by TLogLevel ordinal, so the names must stay in enum order.
constexpr const char* LEVEL_NAMES[] = {"Quiet",   "Panic",   "Fatal", "Error", "Warning",
                                       "Info",    "Verbose", "Debug", "Trace"};

}  // namespace

// Adding 7 before the shift makes a negative level round toward zero. For example, 24 gives 3+1=4
// (llWarning), -8 gives -1>>3=-1, then 0 (llQuiet), and 30 rounds down to llWarning. 100 gives 13,
// which is clamped to llTrace.
TLogLevel LogLevelFromFFmpeg(int level) {
  if (level < 0) level += 7;
  level = (level >> 3) + 1;
  if (level < llQuiet) return llQuiet;
  if (level > llTrace) return llTrace;
  return static_cast<TLogLevel>(level);
}

// A value outside the enum yields an empty string.
const char* LogLevelName(TLogLevel level) {
  const int index = static_cast<int>(level);
  return index >= llQuiet && index <= llTrace ? LEVEL_NAMES[index] : "";
}

// Runs under the handler lock, so a handler call in progress finishes first. An automatic logger
// is reset and unregistered. An explicit one makes the constructor throw before this object is
// registered. UpdateSkip runs after the store, so CurrentSkip reflects this object.
TFFLogger::TFFLogger(std::string name) : TFFBaseComponent(std::move(name)) {
  std::lock_guard lock(HandlerLock());
  TFFLogger* current = CurrentLogger().load();
  if (current && current->FAutoCreated) {
    // The automatic logger steps aside; it stays alive for anyone still holding it.
    current->ResetHandler();
    CurrentLogger().store(nullptr);
    current = nullptr;
  }
  if (current) throw std::logic_error("Allow creating only one instance of TFFLogger.");
  CurrentLogger().store(this);
  UpdateSkip();
}

// Does not register itself; GlobalLogger stores it. FSkip stays true until UpdateSkip runs.
TFFLogger::TFFLogger(TAutoCreate) : FAutoCreated(true) {}

// The lock order is the handler lock, then the skip lock, the same order as the constructor's call
// to UpdateSkip. Setting CurrentSkip makes the FFmpeg callback drop lines until another logger
// becomes current.
TFFLogger::~TFFLogger() {
  // Taking the handler lock waits for a handler call that is running on another thread.
  std::lock_guard lock(HandlerLock());
  FOnLog = nullptr;
  FHasOnLog.store(false);
  if (CurrentLogger().load() == this) {
    CurrentLogger().store(nullptr);
    std::lock_guard skipLock(SkipLock());
    Settings().CurrentSkip.store(true);
  }
  if (!Settings().Closed.load()) Runtime().File.Close();
}

void TFFLogger::ResetHandler() {
  FOnLog = nullptr;
  FHasOnLog.store(false);
  // A reset logger delivers on the main thread again, as a fresh automatic one does.
  FTriggerEventInMainThread.store(true);
  UpdateSkip();
}

// Skip is true when the logger is closed, when it is inactive, or when there is neither a handler
// nor a file. For example, Active with no OnLog, LogToFile on and no file name still skips. FSkip
// and CurrentSkip are written under one lock so they never disagree.
void TFFLogger::UpdateSkip() {
  const TLogSettings& settings = Settings();
  std::lock_guard lock(SkipLock());
  const bool skip = settings.Closed.load() ||
                    !(settings.Active.load() &&
                      (FHasOnLog.load() || (settings.LogToFile.load() && settings.LogFileNamed.load())));
  FSkip.store(skip);
  if (CurrentLogger().load() == this) Settings().CurrentSkip.store(skip);
}

// Lower TLogLevel values are more severe. llInfo maps to 32, so it is dropped when the stored
// level is 24. Relaxed loads let a report racing a settings change either pass or drop.
void TFFLogger::Log(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const std::string& ALogMsg) {
  const TLogSettings& settings = Settings();
  // The door: with nothing to deliver to, no lock is taken and no thread started.
  if (FSkip.load(std::memory_order_relaxed) ||
      LogLevelToFFmpeg(ALogLevel) > settings.Level.load(std::memory_order_relaxed) ||
      settings.Closed.load(std::memory_order_relaxed)) {
    return;
  }

  TLogItem item;
  item.LogTime = std::chrono::system_clock::now();
  item.LogType = ltLogger;
  item.Reporter = Sender;
  item.ThreadID = CurrentThreadId();
  item.FromMainThread = IsMainThread();
  item.LogLevel = ALogLevel;
  // Text ends at its first zero byte, as every C consumer of the line would read it.
  const std::string_view text(ALogMsg.c_str());
  item.SetText(text);
  if (Sender) {
    // A prefix longer than REPORTER_INFO_SIZE is cut short by snprintf.
    char prefix[REPORTER_INFO_SIZE];
    std::snprintf(prefix, sizeof prefix, "[%s.%s] ", Sender->ClassName(), Sender->Name().c_str());
    item.SetReporterInfo(prefix);
  }

  // Synchronous delivery happens on the caller's thread without the logger lock. Otherwise the
  // item is queued for the writer thread.
  if (settings.Synchronous.load()) {
    HandOut(item);
    return;
  }
  std::lock_guard lock(LoggerLock());
  Enqueue(std::move(item));
}

// The door is checked before formatting. vsnprintf consumes its va_list, so the size is measured
// on a copy. One extra byte holds the terminating zero, and the string is then trimmed back. A
// formatting error leaves the text empty, and that empty text is still passed to Log.
void TFFLogger::LogFmt(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const char* format, ...) {
  if (Skip() || LogLevelToFFmpeg(ALogLevel) > Settings().Level.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  va_end(args);
  Log(Sender, ALogLevel, text);
}

bool TFFLogger::Active() const { return Settings().Active.load(); }

void TFFLogger::SetActive(bool value) {
  std::lock_guard lock(LoggerLock());
  Settings().Active.store(value);
  UpdateSkip();
}

TLogLevel TFFLogger::LogLevel() const { return LogLevelFromFFmpeg(Settings().Level.load()); }

// The level is pushed to FFmpeg only when it changes and avutil is bound. InstallAVLogCallback
// applies the stored level later otherwise. The level does not affect FSkip.
void TFFLogger::SetLogLevel(TLogLevel value) {
  std::lock_guard lock(LoggerLock());
  const int level = LogLevelToFFmpeg(value);
  if (Settings().Level.exchange(level) != level && fn::av_log_set_level) fn::av_log_set_level(level);
}

std::string TFFLogger::LogFile() const { return Runtime().File.Path(); }

void TFFLogger::SetLogFile(const std::string& value) {
  std::lock_guard lock(LoggerLock());
  // If the path cannot be set, LogFileNamed and the skip flag are left unchanged.
  if (!Runtime().File.SetPath(value)) return;
  Settings().LogFileNamed.store(!value.empty());
  UpdateSkip();
}

bool TFFLogger::LogToFile() const { return Settings().LogToFile.load(); }

void TFFLogger::SetLogToFile(bool value) {
  std::lock_guard lock(LoggerLock());
  // An unchanged value does nothing. A change closes the current file.
  if (Settings().LogToFile.exchange(value) == value) return;
  Runtime().File.Close();
  UpdateSkip();
}

int TFFLogger::LogFlags() const { return Settings().Flags.load(); }

void TFFLogger::SetLogFlags(int value) {
  std::lock_guard lock(LoggerLock());
  // As with the level, flags are pushed to FFmpeg only on a change while avutil is bound.
  if (Settings().Flags.exchange(value) != value && fn::av_log_set_flags) fn::av_log_set_flags(value);
}

bool TFFLogger::Synchronous() const { return Settings().Synchronous.load(); }

// Takes no lock; Log reads this flag once for each report.
void TFFLogger::SetSynchronous(bool value) { Settings().Synchronous.store(value); }

TLogEvent TFFLogger::OnLog() const {
  std::lock_guard lock(HandlerLock());
  return FOnLog;
}

void TFFLogger::SetOnLog(TLogEvent value) {
  // Not under the logger lock: a running handler holds the handler lock and may log.
  std::lock_guard lock(HandlerLock());
  FOnLog = std::move(value);
  FHasOnLog.store(static_cast<bool>(FOnLog));
  UpdateSkip();
}

// Names are tried first, in any letter case. Otherwise the whole text must be a decimal number
// with an optional '+' or '-'. For example, "+32" becomes llInfo, while "32x", "" and "+" throw.
void TFFLogger::OptLogLevel(const std::string& arg) {
  static constexpr struct {
    const char* Name;
    int Level;
  } NAMED_LEVELS[] = {{"quiet", -8},   {"panic", 0},    {"fatal", 8},
                      {"error", 16},   {"warning", 24}, {"info", 32},
                      {"verbose", 40}, {"debug", 48},   {"trace", 56}};
  for (const auto& named : NAMED_LEVELS) {
    if (strcasecmp(arg.c_str(), named.Name) == 0) {
      SetLogLevel(LogLevelFromFFmpeg(named.Level));
      return;
    }
  }
  const char* first = arg.data();
  const char* last = arg.data() + arg.size();
  if (first != last && *first == '+') ++first;
  int level = 0;
  const auto [end, error] = std::from_chars(first, last, level);
  if (first == last || error != std::errc() || end != last) {
    throw std::invalid_argument("\"" + arg + "\" is not a valid integer value");
  }
  SetLogLevel(LogLevelFromFFmpeg(level));
}

bool TFFLogger::ClearLogFile() {
  std::lock_guard lock(LoggerLock());
  return Runtime().File.Clear();
}

// The acquire load is the fast path, and the check is repeated under the handler lock. The
// automatic logger is created once and stored again whenever no logger is current, for example
// after an explicit one has been destroyed.
TFFLogger& GlobalLogger() {
  if (TFFLogger* current = CurrentLogger().load(std::memory_order_acquire)) return *current;
  std::lock_guard lock(HandlerLock());
  if (TFFLogger* current = CurrentLogger().load()) return *current;
  // Never freed: a component may still hold it after an explicit logger has replaced it,
  // or report from a static destructor at exit. Replaced, it is reset, not destroyed.
  static TFFLogger* const automatic = new TFFLogger(TFFLogger::TAutoCreate{});
  CurrentLogger().store(automatic);
  automatic->UpdateSkip();
  return *automatic;
}

// level uses FFmpeg's scale, where higher numbers are more verbose. A null fmt, a level above the
// stored one, or a closed logger ends the call at once.
void FFmpegLogCallback(void* avcl, int level, const char* fmt, va_list vl) {
  const TLogSettings& settings = Settings();
  if (!fmt || level > settings.Level.load(std::memory_order_relaxed) ||
      settings.Closed.load(std::memory_order_relaxed)) {
    return;
  }
  // Makes a current logger exist; its UpdateSkip sets CurrentSkip before the check below.
  if (!CurrentLogger().load(std::memory_order_acquire)) GlobalLogger();
  // The door for FFmpeg: no lock is taken while nothing can receive the line.
  if (settings.CurrentSkip.load(std::memory_order_relaxed)) return;
  try {
    AssembleFragment(avcl, level, fmt, vl);
  } catch (...) {
    // Nothing may unwind into FFmpeg; a line that cannot be assembled is lost.
  }
}

// Throws before touching FFmpeg when either required pointer is null. The stored flags and level
// are then applied, so settings made before avutil was loaded take effect.
void InstallAVLogCallback() {
  if (!fn::av_log_set_callback || !fn::av_log_set_level) {
    throw std::logic_error("InstallAVLogCallback: av_log_set_callback and av_log_set_level must be bound");
  }
  fn::av_log_set_callback(&FFmpegLogCallback);
  if (fn::av_log_set_flags) fn::av_log_set_flags(Settings().Flags.load());
  fn::av_log_set_level(Settings().Level.load());
}

// Pending lines are handed out before the writer stops, so none are left in the queue.
void FlushLogger() {
  FlushPendingLines();
  StopWriter();
}

void ShutdownLogger() {
  // The exchange makes this run once only. Closed also makes every later UpdateSkip compute true.
  if (Settings().Closed.exchange(true)) return;
  {
    std::lock_guard lock(SkipLock());
    // Stops the FFmpeg callback before flushing, so no new lines arrive during the flush.
    Settings().CurrentSkip.store(true);
  }
  FlushLogger();
  Runtime().File.Close();
  std::lock_guard lock(HandlerLock());
  TFFLogger* current = CurrentLogger().load();
  // Only the automatic logger is reset, because it is never destroyed and would otherwise keep its
  // handler.
  if (current && current->AutoCreated()) current->ResetHandler();
}

void SetLogInformationHook(TLogInformationHook hook) {
  TLogRuntime& runtime = Runtime();
  // The hook is replaced under its own lock, so a delivering thread never reads it half-assigned.
  std::lock_guard lock(runtime.HookLock);
  runtime.InformationHook = std::move(hook);
}
