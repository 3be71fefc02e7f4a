// SIGTERM and SIGINT reach the main thread as a call instead of ending the process, and the
// handlers of before are back afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

#include "UserInput.h"
#include "WindowTestSupport.h"
#include "app/TerminationSignals.h"

namespace {

std::atomic<int> gEarlierHandlerRuns{0};
extern "C" void EarlierHandler(int) { ++gEarlierHandlerRuns; }

}  // namespace

TEST(TerminationSignals, EachSignalRunsTheCallbackOnTheMainThread) {
  TestApp();
  // A handler of the test's own goes in first, so the test can tell whether TTerminationSignals
  // keeps it from running while alive and puts it back afterwards.
  struct sigaction earlier {};
  earlier.sa_handler = EarlierHandler;
  sigemptyset(&earlier.sa_mask);
  struct sigaction saved[2];
  sigaction(SIGTERM, &earlier, &saved[0]);
  sigaction(SIGINT, &earlier, &saved[1]);
  {
    int calls = 0;
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    bool onMainThread = true;
    TTerminationSignals handlers([&] {
      ++calls;
      onMainThread = onMainThread && QThread::currentThreadId() == mainThread;
    });
    raise(SIGTERM);
    // raise delivers the signal at once, but the callback comes through the event loop, so the
    // test waits for it.
    ASSERT_TRUE(user::WaitFor([&] { return calls == 1; }));
    raise(SIGINT);
    ASSERT_TRUE(user::WaitFor([&] { return calls == 2; }));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(gEarlierHandlerRuns, 0);
  }
  // With the handlers out of scope, each signal reaches EarlierHandler again: one run for each
  // signal, two in all.
  raise(SIGTERM);
  raise(SIGINT);
  EXPECT_EQ(gEarlierHandlerRuns, 2);
  // The process's handlers from before the test are put back.
  sigaction(SIGTERM, &saved[0], nullptr);
  sigaction(SIGINT, &saved[1], nullptr);
}
