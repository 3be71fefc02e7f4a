// Delivery of finished log entries: the writer thread, the line format, the log file and
// the OnLog handler.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "medialib/FFLogItem.h"
#include "medialib/FFLogQueue.h"
#include "medialib/WaitEvent.h"

namespace fflog {

// "hh:nn:ss.zzz [%.8X]* [reporter] [Level] text (repeated N times)": the "*" marks the
// main thread, the level only with LOG_FLAG_PRINT_LEVEL, line breaks become CR LF.
std::string FormatLogLine(const TLogItem& item, int flags);

// Formats the entry, writes the log file and raises OnLog, in the calling thread. Errors
// go to the information hook; nothing is thrown.
void HandOut(TLogItem& item);

// Queues a finished entry for the writer thread, starting it when none runs.
void Enqueue(TLogItem&& item);
// In synchronous mode hands the entry out here, otherwise queues it. Call it holding no
// logger lock in synchronous mode.
void Deliver(TLogItem&& item);

// Lets the writer thread hand out what is queued, then ends and joins it. On the main
// thread it runs main-thread calls while it waits.
void StopWriter();
bool WriterRunning();

class TLogThread {
 public:
  explicit TLogThread(TLogQueue& queue);
  ~TLogThread();
  TLogThread(const TLogThread&) = delete;
  TLogThread& operator=(const TLogThread&) = delete;

  // Ends the thread once the queue is empty.
  void RequestStop();
  // Waits up to timeout; true once the loop has ended.
  bool WaitFinished(std::chrono::milliseconds timeout);
  std::thread::id Id() const { return FThread.get_id(); }

 private:
  void Execute();

  TLogQueue& FQueue;
  std::atomic<bool> FStop{false};
  TWaitEvent FFinished{false};
  std::thread FThread;     // last: starts once the members above exist
};

}  // namespace fflog
