// Helpers for the logger tests: a logger fixture that captures OnLog, a way to feed the
// FFmpeg callback directly, and a worker thread that runs steps in order.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "medialib/FFLog.h"

namespace logtest {

// Calls the FFmpeg log callback as FFmpeg would, with a va_list.
inline void Feed(void* context, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline void Feed(void* context, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FFmpegLogCallback(context, level, format, args);
  va_end(args);
}

// The line without its time and thread number: "[reporter] [Level] text".
inline std::string WithoutHead(const std::string& line) {
  static const std::regex head(R"(^\d\d:\d\d:\d\d\.\d{3} \[[0-9A-F]{8,}\]\*? )");
  return std::regex_replace(line, head, "", std::regex_constants::format_first_only);
}

struct TLogCall {
  const void* Sender;
  uint64_t ThreadID;
  TLogLevel Level;
  std::string Line;
  std::thread::id RanOn;
};

class TLogCapture {
 public:
  TLogEvent Handler() {
    return [this](const void* sender, uint64_t threadId, TLogLevel level, const std::string& line) {
      std::lock_guard lock(FLock);
      FCalls.push_back({sender, threadId, level, line, std::this_thread::get_id()});
    };
  }
  std::vector<TLogCall> Calls() const {
    std::lock_guard lock(FLock);
    return FCalls;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const TLogCall& call : Calls()) messages.push_back(WithoutHead(call.Line));
    return messages;
  }
  void Clear() {
    std::lock_guard lock(FLock);
    FCalls.clear();
  }

 private:
  mutable std::mutex FLock;
  std::vector<TLogCall> FCalls;
};

struct TInformation {
  std::string Title;
  std::string Text;
};

// An explicit logger delivering synchronously to a capture, OnLog in the reporting thread.
// Every shared setting goes back to its default afterwards.
class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FLogger = std::make_unique<TFFLogger>("FFLogger1");
    FLogger->SetSynchronous(true);
    FLogger->SetTriggerEventInMainThread(false);
    FLogger->SetOnLog(FCapture.Handler());
    SetLogInformationHook([this](const std::string& title, const std::string& text) {
      std::lock_guard lock(FInfoLock);
      FInformation.push_back({title, text});
    });
  }

  void TearDown() override {
    FlushLogger();
    FLogger->SetActive(true);
    FLogger->SetLogLevel(llInfo);
    FLogger->SetLogFlags(LOG_FLAG_SKIP_REPEATED | LOG_FLAG_PRINT_LEVEL);
    FLogger->SetLogToFile(false);
    FLogger->SetLogFile("");
    FLogger->SetSynchronous(false);
    FLogger.reset();
    SetLogInformationHook(nullptr);
  }

  std::vector<TInformation> Information() {
    std::lock_guard lock(FInfoLock);
    return FInformation;
  }

  std::unique_ptr<TFFLogger> FLogger;
  TLogCapture FCapture;
  std::mutex FInfoLock;
  std::vector<TInformation> FInformation;
};

// A thread that runs the steps given to it, one at a time, in order; Run waits for each.
class TWorker {
 public:
  TWorker() : FThread([this] { Execute(); }) {}
  ~TWorker() {
    {
      std::lock_guard lock(FLock);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  void Run(std::function<void()> step) {
    std::packaged_task<void()> task(std::move(step));
    auto done = task.get_future();
    {
      std::lock_guard lock(FLock);
      FTasks.push_back(std::move(task));
    }
    FWake.notify_all();
    done.get();
  }

 private:
  void Execute() {
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::unique_lock lock(FLock);
        FWake.wait(lock, [this] { return FStop || !FTasks.empty(); });
        if (FTasks.empty()) return;
        task = std::move(FTasks.front());
        FTasks.pop_front();
      }
      task();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::packaged_task<void()>> FTasks;
  bool FStop = false;
  std::thread FThread;
};

}  // namespace logtest
