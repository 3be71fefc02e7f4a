/*
 * Joins FFmpeg log fragments into whole lines under the callback lock. Each call takes the calling
 * thread's pending entry from the line queue, or starts one, and appends the fragment. At a line
 * feed it re-queues the text after the feed, then runs the finished line through repeat
 * suppression. Finished lines are queued for the writer thread under the lock, or in synchronous
 * mode handed out after it is released.
 */
#include "medialib/FFLogLine.h"

#include <chrono>
#include <vector>

#include "medialib/FFLogState.h"
#include "medialib/FFLogWriter.h"
#include "medialib/MainThreadDispatcher.h"

namespace fflog {

namespace {

void StartLine(TLogItem& item, void* avcl, int level, uint64_t threadId,
               std::chrono::system_clock::time_point now) {
  item.LogTime = now;
  item.LogType = ltAVLog;
  item.Reporter = avcl;
  item.ThreadID = threadId;
  item.FromMainThread = IsMainThread();
  item.LogLevel = LogLevelFromFFmpeg(level);
  item.SetReporterInfoFromContext(avcl);
}

bool SameLine(const TLogItem& a, const TLogItem& b) {
  return a.ThreadID == b.ThreadID && a.Reporter == b.Reporter && a.TextView() == b.TextView();
}

}  // namespace

void AssembleFragment(void* avcl, int level, const char* format, va_list args) {
  const bool synchronous = Settings().Synchronous.load();
  TLogRuntime& runtime = Runtime();
  // At most a held repeat count and this line become ready at once.
  TLogItem ready[2];
  int readyCount = 0;
  {
    std::lock_guard lock(CallbackLock());
    const uint64_t threadId = CurrentThreadId();
    const auto now = std::chrono::system_clock::now();

    // A continued line keeps the reporter, level and time of its first fragment.
    TLogItem item;
    if (!runtime.LineQueue().TakeFirst([threadId](const TLogItem& e) { return e.ThreadID == threadId; }, item)) {
      StartLine(item, avcl, level, threadId, now);
    }
    const size_t appendedFrom = item.TextLen;
    item.AppendFormat(format, args);
    item.ReplaceControlChars(appendedFrom);

    const std::string_view text = item.TextView();
    // rfind takes the last line feed, so several lines in one fragment are delivered as one entry,
    // whose inner breaks FormatLogLine turns into CR LF.
    const size_t lineFeed = text.rfind('\n');
    if (lineFeed == std::string_view::npos) {
      runtime.LineQueue().Push(std::move(item));
      return;
    }
    if (lineFeed + 1 < text.size()) {
      TLogItem rest;
      StartLine(rest, avcl, level, threadId, now);
      rest.SetRest(text.substr(lineFeed + 1));
      runtime.LineQueue().Push(std::move(rest));
    }
    item.TruncateText(lineFeed);

    const bool skipRepeated = (Settings().Flags.load() & LOG_FLAG_SKIP_REPEATED) != 0;
    // A repeat only raises the held copy's count and time, and nothing is delivered.
    if (skipRepeated && runtime.HasSavedLast && SameLine(runtime.SavedLast, item)) {
      ++runtime.SavedLast.Repeats;
      runtime.SavedLast.LogTime = now;
      return;
    }
    // The held line is delivered only when it has repeats to report, since its first occurrence
    // was already delivered.
    if (runtime.HasSavedLast && runtime.SavedLast.Repeats > 0) {
      ready[readyCount++] = std::move(runtime.SavedLast);
      runtime.HasSavedLast = false;
    }
    if (skipRepeated) {
      // Clone gives SavedLast its own ExtraMsg, because item itself is moved into ready.
      runtime.SavedLast = item.Clone();
      runtime.HasSavedLast = true;
    }
    ready[readyCount++] = std::move(item);

    // Queued under the callback lock, so lines keep the order in which they were finished.
    if (!synchronous) {
      for (int i = 0; i < readyCount; ++i) Enqueue(std::move(ready[i]));
    }
  }
  // Handed out without the lock: OnLog may log again or wait for the main thread.
  if (synchronous) {
    for (int i = 0; i < readyCount; ++i) HandOut(ready[i]);
  }
}

void FlushPendingLines() {
  TLogRuntime& runtime = Runtime();
  std::vector<TLogItem> ready;
  {
    std::lock_guard lock(CallbackLock());
    if (runtime.HasSavedLast && runtime.SavedLast.Repeats > 0) ready.push_back(std::move(runtime.SavedLast));
    runtime.HasSavedLast = false;
    runtime.SavedLast.Clear();
    TLogItem item;
    // Unfinished lines are delivered without their line feed. Empty ones are dropped.
    while (runtime.LineQueue().Pop(item)) {
      if (!item.Empty()) ready.push_back(std::move(item));
    }
  }
  for (TLogItem& item : ready) Deliver(std::move(item));
}

}  // namespace fflog
