// The sequences of OnState the main thread sees, and what destruction delivers.
#include <thread>

#include "PlayerTestSupport.h"
#include "medialib/Terminating.h"

namespace wltest {
namespace {

class PlayerEventsTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    WritePatternWav(FDir / "pattern.wav", kRate * 4);
    FServer = std::make_unique<TLoopbackServer>(FDir);
    FServer->Start();
    FUrl = FServer->Url("/pattern.wav");
  }
  void TearDown() override {
    FPlayer.reset();
    FServer.reset();
    PlayerTest::TearDown();
  }
  std::unique_ptr<TLoopbackServer> FServer;
  std::string FUrl;
};

// The play and notification threads sleep on their rings with no timer: the terminating
// flag itself wakes them, and they end. Paused, nothing else would wake them: the sound
// that is left is never played out.
TEST_F(PlayerEventsTest, TheTerminatingFlagEndsThePlayAndNotificationThreads) {
  ASSERT_TRUE(FPlayer->Open(FUrl));
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  FPlayer->Pause();
  ASSERT_TRUE(WaitFor([&] { return HasState(psPause); }));
  Pump(200ms);
  ASSERT_EQ(ThreadsNamed("TPlayThread"), 1);
  ASSERT_EQ(ThreadsNamed("TFFEventThread"), 1);
  SetTerminating(true);
  const bool ended =
      WaitFor([] { return ThreadsNamed("TPlayThread") == 0 && ThreadsNamed("TFFEventThread") == 0; }, 5s);
  SetTerminating(false);
  FPlayer->Stop(true);
  EXPECT_TRUE(ended);
}

TEST_F(PlayerEventsTest, PauseTwiceRaisesOnePause) {
  ASSERT_TRUE(FPlayer->Open(FUrl));
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  FPlayer->Pause();
  ASSERT_TRUE(WaitFor([&] { return HasState(psPause); }));
  FPlayer->Pause();
  FPlayer->Resume();
  FPlayer->Resume();
  ASSERT_TRUE(WaitFor([&] { return HasState(psResume); }));
  Pump(100ms);
  FPlayer->Stop(true);
  ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
  EXPECT_EQ(States(), (std::vector<TPlayState>{psPlay, psPause, psResume, psStop}));
}

TEST_F(PlayerEventsTest, PauseThenResumeBeforeDeliveryShowsOnlyResume) {
  // The main thread runs no queued call until both changes are made: the notification thread
  // is then still waiting to deliver psPlay, and the two changes meet in the ring. (An open
  // that waits runs queued calls, and could let psPlay through first.)
  FPlayer->SetOnFileOpen(nullptr);
  FPlayer->TryOpen(FUrl);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (FPlayer->PlayState() != psPlay && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(FPlayer->PlayState(), psPlay);
  FPlayer->Pause();
  FPlayer->Resume();
  ASSERT_TRUE(WaitFor([&] { return HasState(psResume); }));
  Pump(100ms);
  EXPECT_FALSE(HasState(psPause));
  EXPECT_EQ(States().back(), psResume);
  EXPECT_FALSE(FPlayer->Paused());
}

TEST_F(PlayerEventsTest, WithoutAStreamPauseResumeAndToggleDoNothing) {
  FPlayer->Pause();
  FPlayer->Resume();
  FPlayer->TogglePause();
  Pump(50ms);
  EXPECT_TRUE(States().empty());
  EXPECT_FALSE(FPlayer->Paused());
  EXPECT_EQ(FPlayer->PlayState(), psStop);
}

TEST_F(PlayerEventsTest, TogglePauseAlternatesAndStopWithoutWaitStillEndsWithStop) {
  ASSERT_TRUE(FPlayer->Open(FUrl));
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  FPlayer->TogglePause();
  ASSERT_TRUE(WaitFor([&] { return HasState(psPause); }));
  FPlayer->TogglePause();
  ASSERT_TRUE(WaitFor([&] { return HasState(psResume); }));
  FPlayer->Stop(false);
  ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
  EXPECT_EQ(States(), (std::vector<TPlayState>{psPlay, psPause, psResume, psStop}));
}

TEST_F(PlayerEventsTest, OpenWhilePlayingDeliversTheOldStopBeforeTheNewPlay) {
  FPlayer->TryOpen(FUrl);
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  FPlayer->TryOpen(FUrl);
  ASSERT_TRUE(WaitFor([&] { return States().size() >= 3; }));
  EXPECT_EQ(States(), (std::vector<TPlayState>{psPlay, psStop, psPlay}));
  EXPECT_EQ(Durations(), (std::vector<int64_t>{4000000, 4000000}));
}

TEST_F(PlayerEventsTest, DestroyingAPlayingPlayerRaisesNoState) {
  ASSERT_TRUE(FPlayer->Open(FUrl));
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  ClearStates();
  FPlayer.reset();
  Pump(100ms);
  EXPECT_TRUE(States().empty());
}

TEST_F(PlayerEventsTest, WithoutAStateHandlerTheStopMarkerEndsTheNotificationThread) {
  FPlayer->SetOnState(nullptr);
  ASSERT_TRUE(FPlayer->Open(FUrl));
  EXPECT_EQ(FPlayer->PlayState(), psPlay);
  EXPECT_EQ(ThreadsNamed("TFFEventThread"), 1);
  FPlayer->Stop(true);
  EXPECT_EQ(FPlayer->PlayState(), psStop);
  // Nothing else ends it before the next open or the player's destruction.
  EXPECT_TRUE(WaitFor([] { return ThreadsNamed("TFFEventThread") == 0; }));
  EXPECT_TRUE(States().empty());
}

TEST_F(PlayerEventsTest, PositionsFollowTheAudioClock) {
  std::vector<int64_t> positions;
  FPlayer->SetPositionInterval(100000);
  FPlayer->SetOnPosition([&](TFFBasePlayer*, int64_t pts) { positions.push_back(pts); });
  ASSERT_TRUE(FPlayer->Open(FUrl));
  ASSERT_TRUE(WaitFor([&] { return !positions.empty() && positions.back() >= 500000; }));
  FPlayer->Stop(true);
  // Readings are taken at callback times, so they may step back by a few milliseconds.
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1] - 50000);
  EXPECT_GE(positions.front(), 0);
  EXPECT_LT(positions.back(), 4000000);
}

TEST_F(PlayerEventsTest, WithoutAPositionHandlerTheCurrentPositionStillFollowsTheClock) {
  // Nobody watches positions, so the play thread is not woken for them; the reading must
  // come from the clock all the same.
  ASSERT_TRUE(FPlayer->Open(FUrl));
  ASSERT_TRUE(WaitFor([&] { return FPlayer->CurrentPTS() >= 200000; }));
  const int64_t first = FPlayer->CurrentPTS();
  const int64_t firstBytes = FPlayer->CurrentPos();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int64_t later = FPlayer->CurrentPTS();
  EXPECT_GE(later - first, 300000);
  EXPECT_LT(later - first, 2000000);
  EXPECT_GT(FPlayer->CurrentPos(), firstBytes);
  FPlayer->Stop(true);
  EXPECT_EQ(FPlayer->CurrentPTS(), -1);
}

TEST_F(PlayerEventsTest, DecoderDescribesTheOpenInputUntilItCloses) {
  ASSERT_TRUE(FPlayer->Open(FUrl));
  EXPECT_EQ(FPlayer->Decoder()->StreamCount(), 1);
  EXPECT_EQ(FPlayer->Decoder()->AudioStreamCount(), 1);
  EXPECT_EQ(FPlayer->Decoder()->FirstAudioStreamIndex(), 0);
  EXPECT_EQ(FPlayer->Decoder()->FirstVideoStreamIndex(), -1);
  EXPECT_EQ(FPlayer->AudioStreamIndex(), 0);
  FPlayer->Stop(true);
  EXPECT_EQ(FPlayer->Decoder()->StreamCount(), -1);
  EXPECT_EQ(FPlayer->AudioStreamIndex(), -1);
}

TEST_F(PlayerEventsTest, TheInputIsDescribedBeforeTheReadLoopTakesIt) {
  // Once reading starts the format context is the read thread's alone.
  std::atomic<int> streamsWhenReadingStarts{-2};
  FPlayer->SetOnOpenStep([&](TFFBasePlayer* player, TOpenStep step) {
    if (step == osReadLoop) streamsWhenReadingStarts = player->Decoder()->StreamCount();
  });
  ASSERT_TRUE(FPlayer->Open(FUrl));
  ASSERT_TRUE(WaitFor([&] { return streamsWhenReadingStarts != -2; }));
  EXPECT_EQ(streamsWhenReadingStarts, 1);
}

TEST_F(PlayerEventsTest, RepeatStopEndsThePlaybackAtTheEnd) {
  WritePatternWav(FDir / "short.wav", kRate / 5);
  FPlayer->SetRepeatType(rtStop);
  FPlayer->TryOpen(FServer->Url("/short.wav"));
  ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
  // The stop follows the end at once: when it is queued before the notification thread has
  // taken psEnd, it replaces it, as any state change does the one still waiting before it.
  const std::vector<TPlayState> states = States();
  EXPECT_TRUE(states == (std::vector<TPlayState>{psPlay, psEnd, psStop}) ||
              states == (std::vector<TPlayState>{psPlay, psStop}))
      << ::testing::PrintToString(states);
  // A playback that ended outside Open forgets its repeat action.
  EXPECT_EQ(FPlayer->RepeatType(), rtNone);
}

TEST_F(PlayerEventsTest, RepeatActionsAtTheEndAndAtThePlayTimeLimit) {
  WritePatternWav(FDir / "short.wav", kRate / 5);
  struct Case {
    const char* name;
    TRepeatType repeat;
    int64_t playTime;
    std::function<bool()> reached;
  };
  const std::vector<Case> cases = {
      {"loop plays the input again", rtLoop, kNoPts,
       [this] { return AudibleFrames(ReadSamples(FCapture)).size() >= kRate / 5 * 2 * 2; }},
      {"pause at the end", rtPause, kNoPts, [this] { return FPlayer->Paused(); }},
      {"pause at the play time", rtPause, 100000, [this] { return FPlayer->Paused(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FPlayer->SetRepeatType(c.repeat);
    FPlayer->SetPlayTime(c.playTime);
    ASSERT_TRUE(FPlayer->Open(FServer->Url(c.playTime == kNoPts ? "/short.wav" : "/pattern.wav")));
    EXPECT_TRUE(WaitFor(c.reached));
    FPlayer->Stop(true);
    ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
    ClearStates();
  }
}

TEST_F(PlayerEventsTest, AnSDLQuitStopsEveryPlayer) {
  TFFPlayer second;
  second.SetDisableVideo(true);
  second.SetDisableDisplay(true);
  std::atomic<bool> secondStopped{false};
  second.SetOnState([&](TFFBasePlayer*, TPlayState s) { secondStopped = secondStopped || s == psStop; });
  ASSERT_TRUE(FPlayer->Open(FUrl));
  ASSERT_TRUE(second.Open(FUrl));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(fn::SDL_PushEvent(&quit), 1);
  EXPECT_TRUE(WaitFor([&] { return HasState(psStop) && secondStopped; }));
  EXPECT_EQ(FPlayer->PlayState(), psStop);
  EXPECT_EQ(second.PlayState(), psStop);
  // The next start of playback brings up a new pump.
  ClearStates();
  ASSERT_TRUE(FPlayer->Open(FUrl));
  EXPECT_TRUE(WaitFor([&] { return HasState(psPlay); }));
}

}  // namespace
}  // namespace wltest
