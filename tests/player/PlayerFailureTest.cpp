// Opens that fail, and stops that must not hang: what is reported and that the player is
// idle (and usable) afterwards.
#include <algorithm>
#include <optional>

#include "PlayerTestSupport.h"
#include "player/ThreadStart.h"

namespace wltest {
namespace {

class PlayerFailureTest : public PlayerTest {
 protected:
  void TearDown() override {
    FPlayer.reset();
    SetThreadRefusal(nullptr);
    FRelease = true;
    FServer.reset();
    PlayerTest::TearDown();
  }
  std::string ServeWav() {
    WritePatternWav(FDir / "pattern.wav", kRate * 2);
    FServer = std::make_unique<TLoopbackServer>(FDir);
    FServer->Start();
    return FServer->Url("/pattern.wav");
  }
  bool WaitForOpenFailed() {
    return WaitFor([&] { return FOpenFailed > 0; });
  }
  // Opens synchronously or not; true when the open ended as a failed one.
  bool OpenFails(const std::string& url, bool synchronous) {
    FOpenFailed = 0;
    ClearStates();
    if (synchronous) {
      if (FPlayer->Open(url)) return false;
    } else {
      FPlayer->TryOpen(url);
    }
    return WaitForOpenFailed();
  }
  // What a failed open leaves: no state raised, nothing of the playback running, the input
  // detached; and the player opens the next address.
  void ExpectReleasedAndUsable(const std::string& url) {
    EXPECT_TRUE(WaitFor(PlaybackThreadsGone));
    Pump(50ms);
    EXPECT_TRUE(States().empty());
    EXPECT_EQ(FPlayer->PlayState(), psStop);
    EXPECT_EQ(FPlayer->Decoder()->StreamCount(), -1);
    ASSERT_TRUE(FPlayer->Open(url));
    EXPECT_TRUE(WaitFor([&] { return HasState(psPlay); }));
    FPlayer->Stop(true);
    ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
  }
  std::atomic<bool> FRelease{false};
  std::vector<char> FStallData;
  std::unique_ptr<TLoopbackServer> FServer;
};

TEST_F(PlayerFailureTest, EmptyAddressFailsWithTheBareErrorTextAndLeavesThePlayerIdle) {
  FPlayer->TryOpen("");
  const std::string url = ServeWav();
  // The next open waits for the failing one, then plays.
  FPlayer->TryOpen(url);
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  EXPECT_EQ(FOpenFailed, 1);
  EXPECT_EQ(States(), (std::vector<TPlayState>{psPlay}));
  EXPECT_EQ(FPlayer->FileName(), url);

  FPlayer->Stop(true);
  ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
  FOpenFailed = 0;
  ClearStates();
  FPlayer->TryOpen("");
  ASSERT_TRUE(WaitForOpenFailed());
  Pump(50ms);
  EXPECT_EQ(FPlayer->LastErrMsg(), "No such file or directory");
  EXPECT_TRUE(States().empty());
  EXPECT_EQ(FPlayer->PlayState(), psStop);
}

TEST_F(PlayerFailureTest, AnAddressThatNeverAnswersIsAbortedAfterReadTimeout) {
  TSilentServer silent;
  FPlayer->SetReadTimeout(300);
  FPlayer->TryOpen(silent.Url());
  ASSERT_TRUE(WaitForOpenFailed());
  Pump(50ms);
  EXPECT_TRUE(Logged("connecting/reading timeout"));
  EXPECT_EQ(FPlayer->LastErrMsg().rfind(silent.Url() + ": ", 0), 0u) << FPlayer->LastErrMsg();
  EXPECT_TRUE(States().empty());
}

TEST_F(PlayerFailureTest, StopDuringTheWaitBreaksTheOpen) {
  TSilentServer silent;
  FPlayer->SetReadTimeout(20000);
  FPlayer->TryOpen(silent.Url());
  Pump(300ms);
  FPlayer->Stop(true);
  ASSERT_TRUE(WaitForOpenFailed());
  Pump(50ms);
  EXPECT_TRUE(Logged("connecting/reading broken"));
  EXPECT_FALSE(Logged("connecting/reading timeout"));
  EXPECT_TRUE(States().empty());
}

TEST_F(PlayerFailureTest, AStopAtEachLaterStepOfTheOpenEndsItAsAFailedOpen) {
  const std::string url = ServeWav();
  for (const TOpenStep step : {osProbe, osSelectStreams, osOpenDecoder, osOpenDevice, osStartDecoder}) {
    for (const bool synchronous : {true, false}) {
      SCOPED_TRACE(testing::Message() << "step " << step << (synchronous ? ", Open" : ", TryOpen"));
      // The step's hook runs on the opening thread: the Stop arrives at that very step.
      FPlayer->SetOnOpenStep([step](TFFBasePlayer* player, TOpenStep reached) {
        if (reached == step) player->Stop(false);
      });
      ASSERT_TRUE(OpenFails(url, synchronous));
      FPlayer->SetOnOpenStep(nullptr);
      ExpectReleasedAndUsable(url);
    }
  }
}

TEST_F(PlayerFailureTest, AThreadThatCannotStartEndsTheOpenAsAFailedOpen) {
  const std::string url = ServeWav();
  // In the order they start; the event pump only starts while none runs. Without its
  // reporter thread a failed open (of a missing file) is reported all the same.
  const std::string missing = (FDir / "missing.wav").string();
  const struct {
    const char* refused;
    std::string address;
  } cases[] = {{"read_thread", url},    {"audio_decoder", url}, {"TSDLEventThread", url},
               {"TFFEventThread", url}, {"TPlayThread", url},   {"TFailThread", missing}};
  const std::string report = "SDL_CreateThread(): Resource temporarily unavailable";
  for (const auto& c : cases) {
    for (const bool synchronous : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.refused << (synchronous ? ", Open" : ", TryOpen"));
      MakePlayer();  // the last player gone, the event pump is gone too
      SetThreadRefusal([&c](const std::string& name) { return name == c.refused; });
      const int reportsBefore = LoggedCount(report);
      ASSERT_TRUE(OpenFails(c.address, synchronous));
      SetThreadRefusal(nullptr);
      EXPECT_GT(LoggedCount(report), reportsBefore);
      ExpectReleasedAndUsable(url);
    }
  }
}

TEST_F(PlayerFailureTest, DestroyingThePlayerCancelsAPendingOpen) {
  TSilentServer silent;
  FPlayer->SetReadTimeout(20000);
  FPlayer->TryOpen(silent.Url());
  Pump(200ms);
  FPlayer.reset();
  EXPECT_TRUE(Logged("connecting/reading broken"));
  EXPECT_TRUE(States().empty());
}

TEST_F(PlayerFailureTest, AbortPendingOpenCutsAnOpenShortAndLeavesAPlaybackAlone) {
  TSilentServer silent;
  const std::string url = ServeWav();
  FPlayer->SetReadTimeout(20000);
  FPlayer->TryOpen(silent.Url());
  Pump(200ms);
  FPlayer->AbortPendingOpen();
  ASSERT_TRUE(WaitForOpenFailed());
  EXPECT_TRUE(Logged("connecting/reading broken"));

  ASSERT_TRUE(FPlayer->Open(url));
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  FPlayer->AbortPendingOpen();
  Pump(200ms);
  EXPECT_EQ(States(), std::vector<TPlayState>{psPlay});
  EXPECT_EQ(FPlayer->PlayState(), psPlay);
}

TEST_F(PlayerFailureTest, ASecondTryOpenWaitsForThePendingOne) {
  TSilentServer silent;
  const std::string url = ServeWav();
  FPlayer->SetReadTimeout(500);
  FPlayer->TryOpen(silent.Url());
  FPlayer->TryOpen(url);
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  EXPECT_EQ(FOpenFailed, 1);
  EXPECT_TRUE(Logged("connecting/reading timeout"));
}

TEST_F(PlayerFailureTest, ACallQueuedForTheMainThreadWaitsUntilTheOpenIsOver) {
  const std::string url = ServeWav();
  // A call queued for the main thread before the open, as a window handler or a station
  // start would be: the open's waits let through the engine's own deliveries alone.
  std::atomic<bool> ranInsideOpen{false};
  std::atomic<bool> opening{false};
  std::thread caller([&] { FDispatcher.RunSync([&] { ranInsideOpen = opening.load(); }); });
  while (!FDispatcher.HasQueued()) std::this_thread::sleep_for(1ms);
  opening = true;
  FPlayer->TryOpen(url);
  opening = false;
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  caller.join();

  EXPECT_FALSE(ranInsideOpen) << "a queued call ran inside the open";
  Pump(300ms);
  const std::vector<TPlayState> states = States();
  EXPECT_EQ(std::count(states.begin(), states.end(), psPlay), 1);
  FPlayer->Stop(true);
  EXPECT_TRUE(WaitFor([&] { return HasState(psStop); }));
}

TEST_F(PlayerFailureTest, StopWithWaitReturnsWhileAReadBlocks) {
  // Sends half a second of audio, then nothing more until the test releases it.
  WritePatternWav(FDir / "head.wav", kRate * 60);
  FStallData = ReadBytes(FDir / "head.wav");
  FStallData.resize(44 + kRate * 2);
  FServer = std::make_unique<TLoopbackServer>(FDir);
  FServer->Server().Get("/stall.wav", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider("audio/wav", [&](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write(FStallData.data(), FStallData.size());
        return true;
      }
      while (!FRelease) std::this_thread::sleep_for(10ms);
      return false;
    });
  });
  FServer->Start();
  FPlayer->SetReadTimeout(30000);
  FPlayer->SetFindStreamInfo(false);  // probing would wait for more data than there is
  ASSERT_TRUE(FPlayer->Open(FServer->Url("/stall.wav")));
  ASSERT_TRUE(WaitForCapture(0.8));  // the data is played out; the read now blocks
  FPlayer->Stop(true);
  ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
  EXPECT_EQ(States().back(), psStop);
  EXPECT_TRUE(Logged("connecting/reading broken"));
}

TEST_F(PlayerFailureTest, VideoOnlyInputIsRefused) {
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v mpeg4 " +
                        (FDir / "video.mkv").string()));
  FPlayer->TryOpen((FDir / "video.mkv").string());
  ASSERT_TRUE(WaitForOpenFailed());
  EXPECT_EQ(FPlayer->LastErrMsg(), "There is no audio stream to play while display disabled.");
  EXPECT_TRUE(States().empty());
}

TEST_F(PlayerFailureTest, ADeviceThatRefusesEveryFormatFailsTheOpen) {
  const std::string url = ServeWav();
  // The disk driver cannot open its output file, whatever the format.
  setenv("SDL_DISKAUDIOFILE", (FDir / "missing" / "capture.raw").c_str(), 1);
  EXPECT_FALSE(FPlayer->Open(url));
  ASSERT_TRUE(WaitForOpenFailed());
  EXPECT_TRUE(Logged("SDL_OpenAudio (2 channels, 44100 Hz)"));
  EXPECT_TRUE(Logged("SDL_OpenAudio (1 channels, 44100 Hz)"));
  EXPECT_TRUE(Logged("No more combinations to try, audio open failed"));
  EXPECT_EQ(FPlayer->LastErrMsg(), "There is no audio stream to play while display disabled.");
  EXPECT_TRUE(States().empty());
}

TEST_F(PlayerFailureTest, RefusedBeforeAnyStreamStateIsCreated) {
  struct Case {
    const char* name;
    std::function<void(TFFPlayer&)> setup;
    std::string address;
    std::string message;
    int openFailed;
  };
  const std::vector<Case> cases = {
      {"audio and display disabled", [](TFFPlayer& p) { p.SetDisableAudio(true); }, "x.wav",
       "Cannot disable audio and video/display at the same time.", 1},
      {"address longer than its field", [](TFFPlayer&) {}, std::string(1100, 'a'), "File name too long", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FPlayer = std::make_unique<TFFPlayer>();
    FPlayer->SetDisableVideo(true);
    FPlayer->SetDisableDisplay(true);
    FOpenFailed = 0;
    FPlayer->SetOnOpenFailed([this](TFFBasePlayer*) { ++FOpenFailed; });
    c.setup(*FPlayer);
    EXPECT_FALSE(FPlayer->Open(c.address));
    Pump(20ms);
    EXPECT_EQ(FPlayer->LastErrMsg(), c.message);
    EXPECT_EQ(FOpenFailed, c.openFailed);
  }
}

}  // namespace
}  // namespace wltest
