#include "medialib/FFLogWriter.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <exception>

#include "medialib/FFLogState.h"
#include "medialib/MainThreadDispatcher.h"

namespace fflog {

namespace {

void AppendWithCrLf(std::string& line, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      line += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      line += "\r\n";
    } else {
      line += c;
    }
  }
}

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown error while delivering a log line";
  }
}

// Calls the current logger's handler, holding the handler lock so that a logger being
// destroyed waits for the call to end. A failure is shown once the lock is released.
void CallOnLog(const TLogItem& item, const std::string& line) {
  std::string failure;
  {
    std::lock_guard lock(HandlerLock());
    TFFLogger* logger = CurrentLogger().load();
    if (!logger) return;
    const TLogEvent handler = logger->OnLog();
    if (!handler) return;
    const void* sender = item.LogType == ltLogger ? item.Reporter : logger;
    try {
      handler(sender, item.ThreadID, item.LogLevel, line);
      return;
    } catch (...) {
      failure = CurrentExceptionText();
    }
  }
  ShowInformation(failure);
}

void RaiseOnLog(const TLogItem& item, const std::string& line) {
  bool inMainThread = false;
  {
    std::lock_guard lock(HandlerLock());
    TFFLogger* logger = CurrentLogger().load();
    if (!logger || !logger->HasOnLog()) return;
    inMainThread = logger->TriggerEventInMainThread();
  }
  if (inMainThread) {
    RunInMainThread([&] { CallOnLog(item, line); });
  } else {
    CallOnLog(item, line);
  }
}

void SwitchLogToFileOff() {
  Settings().LogToFile.store(false);
  std::lock_guard lock(HandlerLock());
  if (TFFLogger* logger = CurrentLogger().load()) logger->UpdateSkip();
}

}  // namespace

std::string FormatLogLine(const TLogItem& item, int flags) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(item.LogTime);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto millis = duration_cast<milliseconds>(item.LogTime.time_since_epoch()).count() % 1000;

  char head[64];
  std::snprintf(head, sizeof head, "%02d:%02d:%02d.%03d [%.8" PRIX64 "]%s ", local.tm_hour,
                local.tm_min, local.tm_sec, static_cast<int>(millis), item.ThreadID,
                item.FromMainThread ? "*" : "");

  std::string line;
  line.reserve(sizeof head + REPORTER_INFO_SIZE + item.TextLen + 32);
  line += head;
  line += item.ReporterInfo;
  if (flags & LOG_FLAG_PRINT_LEVEL) {
    line += '[';
    line += LogLevelName(item.LogLevel);
    line += "] ";
  }
  AppendWithCrLf(line, item.TextView());
  if (item.Repeats > 1) line += " (repeated " + std::to_string(item.Repeats) + " times)";
  return line;
}

void HandOut(TLogItem& item) {
  try {
    const std::string line = FormatLogLine(item, Settings().Flags.load());
    item.ExtraMsg.reset();
    item.ExtraSize = 0;
    if (Settings().LogToFile.load()) {
      if (auto error = Runtime().File.WriteLine(line)) {
        SwitchLogToFileOff();
        ShowInformation(*error);
      }
    }
    RaiseOnLog(item, line);
  } catch (...) {
    ShowInformation(CurrentExceptionText());
  }
}

void Enqueue(TLogItem&& item) {
  TLogRuntime& runtime = Runtime();
  {
    std::lock_guard lock(runtime.WriterLock);
    if (!runtime.Writer) {
      try {
        runtime.Writer = std::make_unique<TLogThread>(runtime.OutputQueue());
      } catch (...) {
        // No thread to be had now: the entry waits in the ring and the next report tries
        // again, rather than an exception reaching a reporting thread.
      }
    }
  }
  runtime.OutputQueue().Push(std::move(item));
}

void Deliver(TLogItem&& item) {
  if (Settings().Synchronous.load()) {
    HandOut(item);
  } else {
    Enqueue(std::move(item));
  }
}

void StopWriter() {
  TLogRuntime& runtime = Runtime();
  std::unique_ptr<TLogThread> writer;
  {
    std::lock_guard lock(runtime.WriterLock);
    // A handler running on the writer thread cannot wait for its own thread.
    if (!runtime.Writer || runtime.Writer->Id() == std::this_thread::get_id()) return;
    writer = std::move(runtime.Writer);
  }
  writer->RequestStop();
  // The writer may be waiting for the main thread to run OnLog: keep serving it, in short
  // slices since each handed-out line may need one such call.
  while (!writer->WaitFinished(std::chrono::milliseconds(1))) {
    if (IsMainThread()) ProcessPendingMessages();
  }
}

bool WriterRunning() {
  TLogRuntime& runtime = Runtime();
  std::lock_guard lock(runtime.WriterLock);
  return runtime.Writer != nullptr;
}

TLogThread::TLogThread(TLogQueue& queue) : FQueue(queue), FThread([this] { Execute(); }) {}

TLogThread::~TLogThread() {
  RequestStop();
  if (FThread.joinable()) FThread.join();
}

void TLogThread::RequestStop() {
  FStop.store(true);
  FQueue.Wake();
}

bool TLogThread::WaitFinished(std::chrono::milliseconds timeout) {
  return FFinished.Wait(timeout);
}

void TLogThread::Execute() {
  TLogItem item;
  for (;;) {
    if (FQueue.Pop(item)) {
      HandOut(item);
      item.Clear();
      continue;
    }
    if (FStop.load()) break;
    // Set by every entry and by RequestStop; reset by the Pop that found the ring empty.
    FQueue.Ready().Wait();
  }
  FFinished.Set();
}

}  // namespace fflog
