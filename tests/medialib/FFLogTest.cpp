// The logger's entry: levels, settings, the door, Log lines, delivery through the writer
// thread and the main thread, handler failures and shutdown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavutil/log.h>
}

#include "LogTestSupport.h"
#include "MediaTestSupport.h"
#include "medialib/FFFunctions.h"
#include "medialib/FFLoad.h"
#include "medialib/FFLogState.h"
#include "medialib/FFLogWriter.h"
#include "medialib/PlainDispatcher.h"

namespace {

using namespace logtest;
using namespace std::chrono_literals;

// The TFFLogger entry points are tested here. The tests cover level mapping to and from FFmpeg
// numbers, OptLogLevel parsing, Skip, and the single explicit logger that replaces the automatic
// GlobalLogger. They also cover the early exit that drops reports without taking LoggerLock or
// CallbackLock. Further tests check the line format and delivery, either at once or through the
// writer thread, with OnLog raised on the main thread through TPlainDispatcher. Fixture tests read
// FCapture, which records each OnLog call. Queued reports reach it only after FlushLogger, which
// also stops the writer. Shutdown is permanent, so it runs in a death-test child.
class TFakePlayer : public TFFBaseComponent {
 public:
  using TFFBaseComponent::TFFBaseComponent;
  // The logger puts this name before the component's own, as in "[TFFPlayer.FFPlayer1]".
  const char* ClassName() const override { return "TFFPlayer"; }
};

// Eight or more upper-case hex digits, matching the thread id in a line's head.
std::string Hex8(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
  return text;
}

// The kernel thread id from gettid. The tests expect it as the call's ThreadID and inside the
// head.
uint64_t ThisThreadId() { return static_cast<uint64_t>(::gettid()); }

TEST(LogLevelTest, FFmpegLevelsMapBothWays) {
  const struct {
    TLogLevel Level;
    int FFmpeg;
    const char* Name;
  } levels[] = {{llQuiet, -8, "Quiet"}, {llPanic, 0, "Panic"},     {llFatal, 8, "Fatal"},
                {llError, 16, "Error"}, {llWarning, 24, "Warning"}, {llInfo, 32, "Info"},
                {llVerbose, 40, "Verbose"}, {llDebug, 48, "Debug"}, {llTrace, 56, "Trace"}};
  // Each listed level maps exactly both ways and has the printed name shown.
  for (const auto& l : levels) {
    EXPECT_EQ(LogLevelToFFmpeg(l.Level), l.FFmpeg);
    EXPECT_EQ(LogLevelFromFFmpeg(l.FFmpeg), l.Level);
    EXPECT_STREQ(LogLevelName(l.Level), l.Name);
  }
  // Between the steps, and beyond both ends.
  const struct {
    int FFmpeg;
    TLogLevel Level;
  } between[] = {{20, llError}, {60, llTrace}, {-20, llQuiet}, {-1, llPanic},
                 {7, llPanic},  {1000, llTrace}, {-1000, llQuiet}};
  // A value of 20 gives llError and 7 gives llPanic, the step below each. A value of -1 gives
  // llPanic while -20 gives llQuiet. 1000 and -1000 land on llTrace and llQuiet.
  for (const auto& b : between) EXPECT_EQ(LogLevelFromFFmpeg(b.FFmpeg), b.Level) << b.FFmpeg;
}

using LoggerTest = LogFixture;

TEST_F(LoggerTest, OptLogLevelTakesNamesAndNumbers) {
  const struct {
    const char* Arg;
    TLogLevel Level;
  } cases[] = {{"VERBOSE", llVerbose}, {"quiet", llQuiet}, {"Warning", llWarning},
               {"20", llError},        {"-8", llQuiet},    {"+48", llDebug},
               {"60", llTrace}};
  for (const auto& c : cases) {
    // LogLevel is reset before each case, so a result cannot carry over from the previous one.
    FLogger->SetLogLevel(llInfo);
    // Names match in any letter case. Numbers map like FFmpeg levels, so "20" gives llError, "+48"
    // gives llDebug and "60" gives llTrace.
    FLogger->OptLogLevel(c.Arg);
    EXPECT_EQ(FLogger->LogLevel(), c.Level) << c.Arg;
  }
  FLogger->SetLogLevel(llInfo);
  // Empty input, unknown names, trailing characters, a leading space and an overlong number all
  // throw invalid_argument. Each leaves LogLevel unchanged.
  for (const char* bad : {"", "loud", "12x", " 16", "99999999999"}) {
    EXPECT_THROW(FLogger->OptLogLevel(bad), std::invalid_argument) << '"' << bad << '"';
    EXPECT_EQ(FLogger->LogLevel(), llInfo) << bad;
  }
}

TEST_F(LoggerTest, SkipFollowsActiveHandlerAndFile) {
  const struct {
    bool Active, Handler, ToFile;
    const char* File;
    bool Skip;
  } cases[] = {
      {true, true, false, "", false},      {false, true, false, "", true},
      {true, false, false, "", true},      {true, false, true, "", true},
      {true, false, false, "x.log", true}, {true, false, true, "x.log", false},
      {false, false, true, "x.log", true},
  };
  // In these rows, Skip is false only for an active logger with a handler, or an active logger
  // with file logging on and a non-empty file name.
  for (const auto& c : cases) {
    FLogger->SetActive(c.Active);
    FLogger->SetOnLog(c.Handler ? FCapture.Handler() : TLogEvent{});
    FLogger->SetLogToFile(c.ToFile);
    FLogger->SetLogFile(c.File);
    EXPECT_EQ(FLogger->Skip(), c.Skip)
        << c.Active << c.Handler << c.ToFile << '"' << c.File << '"';
  }
  // File logging is switched off again so the logger is not left writing to "x.log".
  FLogger->SetLogToFile(false);
}

TEST_F(LoggerTest, OnlyOneExplicitLoggerAtATime) {
  // The fixture's logger is the explicit one, and GlobalLogger returns it.
  EXPECT_EQ(&GlobalLogger(), FLogger.get());
  EXPECT_FALSE(FLogger->AutoCreated());
  // The second constructor must throw logic_error. Reaching ADD_FAILURE means it was built.
  try {
    TFFLogger second("FFLogger2");
    ADD_FAILURE() << "a second logger was created";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Allow creating only one instance of TFFLogger.");
  }
  EXPECT_EQ(&GlobalLogger(), FLogger.get());
}

TEST(LoggerLifeTest, AnExplicitLoggerReplacesTheAutomaticOne) {
  // With no explicit logger alive, GlobalLogger gives an automatically created one.
  TFFLogger& automatic = GlobalLogger();
  EXPECT_TRUE(automatic.AutoCreated());
  automatic.SetOnLog([](const void*, uint64_t, TLogLevel, const std::string&) {});
  {
    // Constructing an explicit logger makes it the global one. Once it is gone, GlobalLogger gives
    // an automatic logger with nothing set, so Skip is true.
    TFFLogger placed("FFLogger1");
    EXPECT_EQ(&GlobalLogger(), &placed);
    // The replaced one keeps nothing of its handler.
    EXPECT_FALSE(automatic.HasOnLog());
  }
  TFFLogger& again = GlobalLogger();
  EXPECT_TRUE(again.AutoCreated());
  EXPECT_TRUE(again.Skip());
}

// With no handler and no file (the program's own set-up) reports never reach a lock or
// the writer thread: both locks are held here while another thread reports.
TEST(LoggerDoorTest, WithNothingConfiguredReportsStopAtTheDoor) {
  TFFLogger& logger = GlobalLogger();
  ASSERT_TRUE(logger.Skip());
  // The automatic logger has no handler and no file, and no writer runs at the start.
  ASSERT_FALSE(fflog::WriterRunning());
  TFakePlayer player("FFPlayer1");

  // With both locks held here, a report that tried to take one would block, and wait_for would
  // time out after 10 s.
  std::unique_lock loggerLock(fflog::LoggerLock());
  std::unique_lock callbackLock(fflog::CallbackLock());
  auto reports = std::async(std::launch::async, [&] {
    for (int i = 0; i < 100; ++i) {
      // Log, LogFmt and the FFmpeg callback path are each tried 100 times.
      logger.Log(&player, llError, "dropped");
      logger.LogFmt(&player, llInfo, "dropped %d", i);
      Feed(nullptr, AV_LOG_ERROR, "dropped %d\n", i);
    }
  });
  const bool returned = reports.wait_for(10s) == std::future_status::ready;
  // The locks are released before get, so a blocked report can still finish and the test ends
  // instead of hanging.
  loggerLock.unlock();
  callbackLock.unlock();
  reports.get();
  EXPECT_TRUE(returned) << "a report waited for a logger lock";
  EXPECT_FALSE(fflog::WriterRunning());
  // Neither queue received anything.
  EXPECT_EQ(fflog::Runtime().LineQueue().Count(), 0u);
  EXPECT_EQ(fflog::Runtime().OutputQueue().Count(), 0u);
}

TEST_F(LoggerTest, ReportsAboveLogLevelStopAtTheDoor) {
  // Asynchronous mode, so a report that got past the early exit would head for the writer.
  FLogger->SetSynchronous(false);
  std::unique_lock loggerLock(fflog::LoggerLock());
  std::unique_lock callbackLock(fflog::CallbackLock());
  auto reports = std::async(std::launch::async, [&] {
    // Both levels are finer than llInfo, and both are expected to stop before any lock.
    FLogger->Log(nullptr, llVerbose, "too detailed");
    Feed(nullptr, AV_LOG_DEBUG, "too detailed\n");
  });
  const bool returned = reports.wait_for(10s) == std::future_status::ready;
  loggerLock.unlock();
  callbackLock.unlock();
  reports.get();
  EXPECT_TRUE(returned);
  // The flush shows that nothing was queued to come out later.
  FlushLogger();
  EXPECT_TRUE(FCapture.Calls().empty());
}

TEST_F(LoggerTest, InfoReportFromTheMainThreadReadsAsALine) {
  TPlainDispatcher dispatcher;
  // With the dispatcher in place and main-thread events on, this report is delivered before Log
  // returns. Its head carries the '*' mark after the thread id.
  FLogger->SetTriggerEventInMainThread(true);
  TFakePlayer player("FFPlayer1");
  FLogger->Log(&player, llInfo, "Playing");

  const auto calls = FCapture.Calls();
  ASSERT_EQ(calls.size(), 1u);
  // Head: time as hh:mm:ss.mmm, then the hex thread id in brackets followed by '*', then
  // "[Class.Name]", "[Level]" and the text.
  const std::regex expected(R"(^\d\d:[0-5]\d:[0-5]\d\.\d{3} \[)" + Hex8(ThisThreadId()) +
                            R"(\]\* \[TFFPlayer\.FFPlayer1\] \[Info\] Playing$)");
  EXPECT_TRUE(std::regex_match(calls[0].Line, expected)) << calls[0].Line;
  // Compared as a TFFBaseComponent pointer, because that is the type Log receives the sender as.
  EXPECT_EQ(calls[0].Sender, static_cast<const TFFBaseComponent*>(&player));
  EXPECT_EQ(calls[0].ThreadID, ThisThreadId());
  EXPECT_EQ(calls[0].Level, llInfo);

  // Another thread's line has no main-thread mark.
  FLogger->SetTriggerEventInMainThread(false);
  uint64_t workerId = 0;
  // The worker is joined before the check. Its line must show its own id and no '*'.
  std::thread([&] {
    workerId = ThisThreadId();
    FLogger->Log(&player, llWarning, "from a worker");
  }).join();
  const auto after = FCapture.Calls();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NE(workerId, ThisThreadId());
  EXPECT_NE(after[1].Line.find(" [" + Hex8(workerId) + "] [TFFPlayer.FFPlayer1] [Warning] from a worker"),
            std::string::npos)
      << after[1].Line;
}

TEST_F(LoggerTest, LogTextsAndFilters) {
  TFakePlayer player("FFPlayer1");
  // Built without a name, so its prefix reads "[TFFPlayer.]".
  TFakePlayer unnamed;
  const std::string long3000(3000, 'L');
  const struct {
    const char* Name;
    const TFFBaseComponent* Sender;
    TLogLevel Level;
    TLogLevel LogLevel;
    // Raw flag values. The "level flag off" row shows that 1 leaves out "[Level]", while 3 keeps
    // it.
    int Flags;
    std::string Text;
    std::string Expected;  // head removed; empty: not delivered
  } cases[] = {
      {"no sender, no prefix", nullptr, llError, llInfo, 3, "plain", "[Error] plain"},
      {"unnamed component", &unnamed, llInfo, llInfo, 3, "x", "[TFFPlayer.] [Info] x"},
      {"level flag off", &player, llInfo, llInfo, 1, "x", "[TFFPlayer.FFPlayer1] x"},
      {"above LogLevel", &player, llVerbose, llInfo, 3, "x", ""},
      {"at a raised LogLevel", &player, llVerbose, llVerbose, 3, "x", "[TFFPlayer.FFPlayer1] [Verbose] x"},
      {"line breaks", nullptr, llInfo, llInfo, 3, "a\nb\r\nc", "[Info] a\r\nb\r\nc"},
      {"3000 bytes whole", nullptr, llInfo, llInfo, 3, long3000, "[Info] " + long3000},
      {"not repeat-suppressed", nullptr, llInfo, llInfo, 3, "plain", "[Info] plain"},
  };
  for (const auto& c : cases) {
    FCapture.Clear();
    FLogger->SetLogLevel(c.LogLevel);
    FLogger->SetLogFlags(c.Flags);
    // FCapture is cleared for each row, so a row expects one line or none. The check right after
    // Log relies on delivery before Log returns.
    FLogger->Log(c.Sender, c.Level, c.Text);
    const auto messages = FCapture.Messages();
    if (c.Expected.empty()) {
      EXPECT_TRUE(messages.empty()) << c.Name;
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{c.Expected}) << c.Name;
    }
  }
  FCapture.Clear();
  // LogFmt formats printf-style before the line is built.
  FLogger->LogFmt(&player, llInfo, "%s opened in %d ms", "stream", 42);
  EXPECT_EQ(FCapture.Messages(), std::vector<std::string>{"[TFFPlayer.FFPlayer1] [Info] stream opened in 42 ms"});
}

// The writer thread delivers in order, raising OnLog on the main thread, and FlushLogger
// on the main thread keeps serving it until everything is out.
TEST_F(LoggerTest, WriterThreadDeliversOnTheMainThread) {
  // Workers only queue their reports, and this thread serves the main-thread events, which
  // FlushLogger keeps doing until all is out.
  TPlainDispatcher dispatcher;
  FLogger->SetSynchronous(false);
  FLogger->SetTriggerEventInMainThread(true);
  TFakePlayer player("FFPlayer1");

  std::vector<std::thread> threads;
  // Three threads of 20 lines give 60, plus "main" and the FFmpeg line, 62 in all.
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) FLogger->LogFmt(&player, llInfo, "thread %d line %d", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  FLogger->Log(&player, llInfo, "main");
  Feed(nullptr, AV_LOG_INFO, "from FFmpeg\n");
  EXPECT_TRUE(fflog::WriterRunning());
  FlushLogger();
  EXPECT_FALSE(fflog::WriterRunning());

  const auto calls = FCapture.Calls();
  ASSERT_EQ(calls.size(), 62u);
  // next[t] is the line number expected next from thread t. Lines of different threads may
  // interleave, but each thread's lines keep their order.
  int next[3] = {0, 0, 0};
  // Every OnLog call ran on this thread.
  for (const TLogCall& call : calls) EXPECT_EQ(call.RanOn, std::this_thread::get_id());
  for (size_t i = 0; i < 60; ++i) {
    int t = -1, line = -1;
    ASSERT_EQ(std::sscanf(WithoutHead(calls[i].Line).c_str(), "[TFFPlayer.FFPlayer1] [Info] thread %d line %d", &t, &line), 2)
        << calls[i].Line;
    EXPECT_EQ(line, next[t]++) << "lines of one thread out of order";
    // Lines queued by workers carry no main-thread mark.
    EXPECT_EQ(calls[i].Line.find("]* "), std::string::npos);
  }
  // Only "main", reported from this thread, carries the mark. The FFmpeg line follows it.
  EXPECT_NE(calls[60].Line.find("]* [TFFPlayer.FFPlayer1] [Info] main"), std::string::npos);
  EXPECT_EQ(WithoutHead(calls[61].Line), "[Info] from FFmpeg");

  // The next report starts a new writer.
  FLogger->Log(&player, llInfo, "again");
  FlushLogger();
  EXPECT_EQ(WithoutHead(FCapture.Calls().back().Line), "[TFFPlayer.FFPlayer1] [Info] again");
}

TEST_F(LoggerTest, AThrowingHandlerIsReportedAndDeliveryGoesOn) {
  // Both delivery modes are checked, each starting from cleared captures.
  for (const bool synchronous : {true, false}) {
    FCapture.Clear();
    {
      std::lock_guard lock(FInfoLock);
      FInformation.clear();
    }
    FLogger->SetSynchronous(synchronous);
    auto record = FCapture.Handler();
    // Wraps the capture: a line containing "bad" throws, and any other line is recorded.
    FLogger->SetOnLog([record](const void* sender, uint64_t id, TLogLevel level, const std::string& line) {
      if (line.find("bad") != std::string::npos) throw std::runtime_error("handler failed");
      record(sender, id, level, line);
    });
    FLogger->Log(nullptr, llInfo, "bad");
    FLogger->Log(nullptr, llInfo, "good");
    FlushLogger();
    // "good" is still delivered after the throw. The exception's text becomes the single
    // information, titled "Information".
    EXPECT_EQ(FCapture.Messages(), std::vector<std::string>{"[Info] good"}) << synchronous;
    const auto information = Information();
    ASSERT_EQ(information.size(), 1u) << synchronous;
    EXPECT_EQ(information[0].Title, "Information");
    EXPECT_EQ(information[0].Text, "handler failed");
  }
}

// A logger destroyed while the writer is inside its handler waits for the call to end.
TEST(LoggerLifeTest, DestroyingTheLoggerWaitsForARunningHandler) {
  std::promise<void> entered;
  std::promise<void> release;
  // entered tells the test the handler is running, and release lets the handler end. finished
  // shows the handler ran to its end before the logger was gone.
  std::atomic<bool> finished{false};
  auto logger = std::make_unique<TFFLogger>("FFLogger1");
  logger->SetTriggerEventInMainThread(false);
  // Shares release's future by value, so the handler can wait on it while the test keeps the
  // promise.
  logger->SetOnLog([&, released = release.get_future().share()](const void*, uint64_t, TLogLevel,
                                                                 const std::string&) {
    entered.set_value();
    released.wait();
    finished = true;
  });
  // Log has to return while the handler still waits, so the handler runs on the writer thread.
  logger->Log(nullptr, llInfo, "slow");
  entered.get_future().wait();
  auto destroyer = std::async(std::launch::async, [&] { logger.reset(); });
  // After 100 ms, the reset must still be blocked behind the running handler.
  EXPECT_EQ(destroyer.wait_for(100ms), std::future_status::timeout);
  // Releasing the handler lets it set finished, and then the destructor returns.
  release.set_value();
  destroyer.get();
  EXPECT_TRUE(finished);
  FlushLogger();
}

// Shutdown hands out what is pending, joins the writer and drops later reports. It is
// for good, so it runs in a child process.
TEST(LoggerShutdownDeathTest, ShutdownFlushesJoinsAndCloses) {
  // The threadsafe style runs the child by re-executing the test binary, which suits a logger that
  // starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto child = [] {
    bool ok = false;
    {
      medialib_test::TTempDir dir;
      const std::string path = dir.File("shutdown.log");
      TFFLogger logger("FFLogger1");
      logger.SetLogFile(path);
      logger.SetLogToFile(true);
      logger.Log(nullptr, llInfo, "before");
      // Has no line feed, so only the shutdown's flush can write it.
      Feed(nullptr, AV_LOG_INFO, "unfinished");
      ShutdownLogger();
      // Checked right after ShutdownLogger: the writer must already be joined.
      const bool joined = !fflog::WriterRunning();
      // Reports after shutdown must not reach the file.
      logger.Log(nullptr, llError, "after");
      Feed(nullptr, AV_LOG_ERROR, "after\n");
      std::ifstream file(path, std::ios::binary);
      std::stringstream content;
      content << file.rdbuf();
      const std::string text = WithoutHead(content.str());
      // The file must start with "[Info] before", hold "unfinished" as a full CR LF line, and
      // contain "after" nowhere.
      ok = joined && text.rfind("[Info] before\r\n", 0) == 0 &&
           text.find("[Info] unfinished\r\n") != std::string::npos &&
           text.find("after") == std::string::npos;
      if (!ok) std::fprintf(stderr, "joined=%d file=[%s]\n", joined, content.str().c_str());
    }
    // The exit code carries the result to EXPECT_EXIT. The block above closes the logger and the
    // folder first.
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// With the real avutil bound by the loader, FFmpeg's own av_log reaches the handler and
// the level is handed to FFmpeg.
TEST_F(LoggerTest, RealAvutilReportsThroughTheCallback) {
  FFLoader().Unload(avUtil);
  // Installing the callback without avutil loaded throws logic_error.
  EXPECT_THROW(InstallAVLogCallback(), std::logic_error);
  FFLoader().SetLibraryPath("");
  // Nothing else is called before av_log, so the callback must come into place through this load.
  ASSERT_TRUE(FFLoader().Load(avUtil)) << FFLoader().LastErrMsg();

  fn::av_log(nullptr, AV_LOG_INFO, "real avutil %d\n", LIBAVUTIL_VERSION_MAJOR);
  // AV_LOG_VERBOSE is finer than info and is expected to be dropped.
  fn::av_log(nullptr, AV_LOG_VERBOSE, "not at info level\n");
  // SetLogLevel passes the level on to FFmpeg: llWarning becomes AV_LOG_WARNING, which is 24.
  FLogger->SetLogLevel(llWarning);
  EXPECT_EQ(fn::av_log_get_level(), AV_LOG_WARNING);
  // Now filtered, so only the error follows the first line.
  fn::av_log(nullptr, AV_LOG_INFO, "below warning now\n");
  fn::av_log(nullptr, AV_LOG_ERROR, "an error\n");
  EXPECT_EQ(FCapture.Messages(),
            (std::vector<std::string>{"[Info] real avutil " + std::to_string(LIBAVUTIL_VERSION_MAJOR),
                                      "[Error] an error"}));
  // The level is restored and avutil unloaded, leaving the loader as the fixture found it.
  FLogger->SetLogLevel(llInfo);
  FFLoader().Unload(avUtil);
}

}  // namespace
