// The reconnect's plan on its own: which reports start it, how long it waits, what ends it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

#include "WindowTestSupport.h"
#include "app/StationReconnect.h"

namespace {

using std::chrono::milliseconds;

// Attempt 1 waits 500 ms and each later attempt doubles it, so attempt 5 waits 500·2^4 = 8000 ms.
// At attempt 7 doubling would give 32000 ms, so the wait stops at 30000 ms, and attempt 40 checks
// that later attempts stay there.
TEST(StationReconnectTest, WaitsDoubleFromHalfASecondUpToThirtySeconds) {
  const struct {
    int attempt;
    milliseconds wait;
  } cases[] = {{1, milliseconds(500)},  {2, milliseconds(1000)},  {3, milliseconds(2000)},
               {5, milliseconds(8000)}, {6, milliseconds(16000)}, {7, milliseconds(30000)},
               {40, milliseconds(30000)}};
  // The attempt is added to the failure message, so a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(TStationReconnect::WaitBefore(c.attempt), c.wait) << c.attempt;
}

class StationReconnectPlan : public ::testing::Test {
 protected:
  // The timer needs the application's event loop, made before it.
  QCoreApplication& FApp = TestApp();
  // The first callback records each attempt the reconnect restarts and the second each attempt it
  // reports, so the tests can compare both against the plan.
  TStationReconnect FReconnect{nullptr, [this](int attempt) { FRestarts.push_back(attempt); },
                               [this](int attempt) { FShown.push_back(attempt); }};
  std::vector<int> FRestarts;
  std::vector<int> FShown;

  // Turns the event loop for a while, so that a planned try comes due.
  static void Run(milliseconds time) {
    QElapsedTimer clock;
    clock.start();
    // The loop watches the clock rather than counting turns, so the wait lasts as long whatever
    // the machine's speed. The short sleep keeps it from spinning.
    while (clock.elapsed() < time.count()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(milliseconds(2));
    }
  }
};

TEST_F(StationReconnectPlan, AnEndAfterSoundIsTriedAgainAndItsOwnTextsAreHeldBack) {
  // A play comes first: NothingHeardNothingTried shows that an end with nothing heard before it
  // starts no reconnect.
  EXPECT_TRUE(FReconnect.PlayerState(psPlay));
  EXPECT_FALSE(FReconnect.PlayerState(psEnd)) << "the end starts a reconnect instead of showing itself";
  EXPECT_TRUE(FReconnect.Reconnecting());
  EXPECT_EQ(FShown, std::vector<int>{1});
  // 700 ms outlasts attempt 1's 500 ms wait, so exactly one restart is due.
  Run(milliseconds(700));
  EXPECT_EQ(FRestarts, std::vector<int>{1});
  EXPECT_FALSE(FReconnect.PlayerState(psStop)) << "the ended playback's stop as the try replaces it";
  // The failure moves on to attempt 2 and reports it at once. The play that follows ends the
  // reconnect.
  FReconnect.TryFailed();
  EXPECT_EQ(FShown, (std::vector<int>{1, 2}));
  EXPECT_TRUE(FReconnect.PlayerState(psPlay));
  EXPECT_FALSE(FReconnect.Reconnecting());
}

TEST_F(StationReconnectPlan, NothingHeardNothingTried) {
  EXPECT_TRUE(FReconnect.PlayerState(psEnd));
  FReconnect.TryFailed();
  EXPECT_FALSE(FReconnect.Reconnecting());
  EXPECT_TRUE(FShown.empty());
}

TEST_F(StationReconnectPlan, SwitchedOffTheEndShowsItself) {
  FReconnect.SetEnabled(false);
  FReconnect.PlayerState(psPlay);
  EXPECT_TRUE(FReconnect.PlayerState(psEnd));
  EXPECT_TRUE(FShown.empty());
}

// Each end comes right after a brief play, and the attempt count keeps climbing (1, 2, 3) instead
// of starting over at 1.
TEST_F(StationReconnectPlan, TriesThatPlayOnlyBrieflyWaitLongerEachTime) {
  FReconnect.PlayerState(psPlay);
  for (int i = 0; i < 3; ++i) {
    FReconnect.PlayerState(psEnd);
    FReconnect.PlayerState(psPlay);
  }
  EXPECT_EQ(FShown, (std::vector<int>{1, 2, 3}));
}

TEST_F(StationReconnectPlan, TheUsersActionEndsTheWaitAndForgetsTheStation) {
  FReconnect.PlayerState(psPlay);
  FReconnect.PlayerState(psEnd);
  // Cancel comes before the 500 ms wait runs out. Running past that wait then shows that no
  // restart fired.
  FReconnect.Cancel();
  Run(milliseconds(700));
  EXPECT_TRUE(FRestarts.empty());
  EXPECT_TRUE(FReconnect.PlayerState(psEnd)) << "not heard since the user's action";
}

}  // namespace
