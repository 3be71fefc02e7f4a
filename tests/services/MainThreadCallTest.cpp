// Handing calls to the main thread, and the door the program closes as it exits: nobody
// waits for ever and nothing runs against a program that is going.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "ThreadParking.h"
#include "services/MainThreadCall.h"
#include "services/QtMainThreadDispatcher.h"

namespace {

using namespace std::chrono_literals;

// As the program's application object: an error escaping a call is caught where events are
// dispatched, and the loop goes on.
class TCatchingApplication : public QCoreApplication {
 public:
  using QCoreApplication::QCoreApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QCoreApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      Errors.push_back(error.what());
      return false;
    }
  }
  std::vector<std::string> Errors;
};

// The command line of the tests' application objects; a base, so it is there before them.
struct TAppArguments {
  int FArgc = 1;
  char FName[14] = "test_services";
  char* FArgv[2] = {FName, nullptr};
};

class MainThreadCallTest : public ::testing::Test, protected TAppArguments {
 protected:
  void TearDown() override { ReopenMainThreadCalls(); }

  TCatchingApplication FApp{FArgc, FArgv};
};

TEST_F(MainThreadCallTest, SendRunsOnTheMainThreadAndReturnsWhenItHasRun) {
  std::atomic<bool> ranOnMain{false};
  auto sent = std::async(std::launch::async, [&] {
    return SendToMainThread([&] { ranOnMain = QThread::currentThread() == FApp.thread(); });
  });
  while (sent.wait_for(1ms) != std::future_status::ready) QCoreApplication::processEvents();
  EXPECT_TRUE(sent.get());
  EXPECT_TRUE(ranOnMain);

  bool inline_ = false;
  EXPECT_TRUE(SendToMainThread([&] { inline_ = true; })) << "on the main thread it runs at once";
  EXPECT_TRUE(inline_);
}

TEST_F(MainThreadCallTest, ACallThatThrowsLetsItsCallerGoWithAFailure) {
  auto sent = std::async(std::launch::async, [&] {
    return SendToMainThread([] { throw std::runtime_error("the call failed"); });
  });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (sent.wait_for(1ms) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
  }
  const bool letGo = sent.wait_for(0s) == std::future_status::ready;
  if (!letGo) CloseMainThreadCalls();  // so that the test ends
  ASSERT_TRUE(letGo) << "the caller still waits";
  EXPECT_FALSE(sent.get());
  EXPECT_EQ(FApp.Errors, std::vector<std::string>{"the call failed"})
      << "the error reaches the main thread's handler";
}

TEST_F(MainThreadCallTest, ClosingLetsAWaitingCallerGoAndItsCallNeverRuns) {
  std::atomic<bool> ran{false};
  thread_parking::TThreadId caller{0};
  auto sent = std::async(std::launch::async, [&] {
    thread_parking::Publish(caller);
    return SendToMainThread([&] { ran = true; });
  });
  // The call is queued and its caller waits for it; the main thread has not turned.
  EXPECT_TRUE(thread_parking::WaitUntilParked(caller)) << "the caller never waited";
  CloseMainThreadCalls();
  ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(sent.get());
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran) << "its caller's frame is gone";
}

TEST_F(MainThreadCallTest, AfterClosingNothingIsTaken) {
  CloseMainThreadCalls();
  bool ran = false;
  EXPECT_FALSE(PostToMainThread([&] { ran = true; }));
  auto sent = std::async(std::launch::async, [&] { return SendToMainThread([&] { ran = true; }); });
  ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(sent.get());
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

// The engine hands its events over from its own threads and waits until they have run. Under
// the thread sanitizer this shows that the main thread reads nothing of a delivery that its
// sender wrote without a lock between them: Qt's own queue is invisible to the sanitizer.
// Qt's plain event dispatcher runs the queued calls before it reads its wake-up descriptor,
// the read the sanitizer would otherwise take for the hand-over.
class EngineDeliveryTest : public ::testing::Test, protected TAppArguments {
 protected:
  TScopedEnv FPlainDispatcher{"QT_NO_GLIB", "1"};
  QCoreApplication FApp{FArgc, FArgv};
};

TEST_F(EngineDeliveryTest, RunsOnTheMainThreadFromTheEventLoop) {
  std::atomic<bool> ranOnMain{false};
  thread_parking::TThreadId sender{0};
  auto delivered = std::async(std::launch::async, [&] {
    thread_parking::Publish(sender);
    QtMainThread().Deliver([&] { ranOnMain = QThread::currentThread() == FApp.thread(); });
  });
  // The sender has queued the call and waits for it before the main thread turns.
  ASSERT_TRUE(thread_parking::WaitUntilParked(sender)) << "the sender never waited";
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (delivered.wait_for(1ms) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(delivered.wait_for(0s), std::future_status::ready) << "the sender still waits";
  EXPECT_TRUE(ranOnMain);
}

}  // namespace
