// The media library reaches the GUI thread through the installed dispatcher.
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "WindowTestSupport.h"
#include "services/QtMainThreadDispatcher.h"

namespace {

// Runs `work` on a thread of its own while the GUI thread waits the way the player does,
// pumping pending calls. A lost call shows as a failure; the worker is still joined.
bool RunOnWorkerWhilePumping(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  for (int turn = 0; !done && turn < 10000; ++turn) {
    ProcessPendingMessages();
    QThread::msleep(1);
  }
  const bool finished = done;
  worker.join();
  return finished;
}

}  // namespace

TEST(QtMainThreadDispatcher, RunsCallsOnTheGuiThreadAndReturnsWhenTheyHaveRun) {
  TWavelarkApplication& app = TestApp();
  TMainThreadDispatcherInstaller installer;
  EXPECT_TRUE(IsMainThread());

  QThread* ranOn = nullptr;
  bool workerSawMain = true;
  bool ranBeforeReturn = false;
  ASSERT_TRUE(RunOnWorkerWhilePumping([&] {
    workerSawMain = IsMainThread();
    RunInMainThread([&] { ranOn = QThread::currentThread(); });
    ranBeforeReturn = ranOn != nullptr;
  }));
  EXPECT_FALSE(workerSawMain);
  EXPECT_EQ(ranOn, app.thread());
  EXPECT_TRUE(ranBeforeReturn);

  // On the GUI thread itself the call runs at once.
  bool direct = false;
  RunInMainThread([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST(QtMainThreadDispatcher, ACallThatFailsStillReleasesItsCaller) {
  TWavelarkApplication& app = TestApp();
  TMainThreadDispatcherInstaller installer;
  QStringList shown;
  app.SetErrorBox([&](const QString& text) { shown << text; });

  EXPECT_TRUE(RunOnWorkerWhilePumping(
      [] { RunInMainThread([] { throw std::runtime_error("device lost"); }); }));
  // The error goes on to the application's handler from the event loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, QStringList{"device lost"});
  app.SetErrorBox({});
}
