// Real streams from loopback servers, played through the disk audio driver: what reaches
// the device is checked sample by sample.
#include <algorithm>
#include <fstream>

#include "PlayerTestSupport.h"
#include "medialib/AudioDeviceCloser.h"
#include "medialib/FFFunctions.h"
#include "medialib/SDL2Loader.h"

namespace wltest {
namespace {

class PlayerPlaybackTest : public PlayerTest {
 protected:
  std::string ServeWav(int frames) {
    WritePatternWav(FDir / "pattern.wav", frames);
    FServer = std::make_unique<TLoopbackServer>(FDir);
    FServer->Start();
    return FServer->Url("/pattern.wav");
  }
  void TearDown() override {
    FPlayer.reset();
    FServer.reset();
    PlayerTest::TearDown();
  }
  std::unique_ptr<TLoopbackServer> FServer;
};

struct VolumeCase {
  const char* name;
  int volume;
  bool mute;
  int scale;  // expected output = input * scale / 128; 0 means silence
};

class PlayerVolumeTest : public PlayerPlaybackTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(PlayerVolumeTest, ScalesTheDecodedSamples) {
  const VolumeCase& c = GetParam();
  const std::string url = ServeWav(kRate * 2);
  FPlayer->SetAudioVolume(c.volume);
  FPlayer->SetMute(c.mute);
  ASSERT_TRUE(FPlayer->Open(url));
  ASSERT_TRUE(WaitForCapture(0.6));
  FPlayer->Stop(true);

  const std::vector<int16_t> captured = ReadSamples(FCapture);
  const std::vector<int16_t> audible = AudibleFrames(captured);
  if (c.scale == 0) {
    EXPECT_GE(captured.size(), static_cast<size_t>(kRate));
    EXPECT_TRUE(audible.empty());
    return;
  }
  // Every audible frame is the next frame of the input: nothing lost, nothing altered.
  ASSERT_GE(audible.size(), static_cast<size_t>(kRate / 2));
  const std::vector<int16_t> source = PatternSamples(kRate * 2);
  for (size_t i = 0; i < audible.size(); ++i)
    ASSERT_EQ(audible[i], source[i] * c.scale / 128) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Volumes, PlayerVolumeTest,
                         ::testing::Values(VolumeCase{"full", 128, false, 128}, VolumeCase{"half", 64, false, 64},
                                           VolumeCase{"zero", 0, false, 0}, VolumeCase{"muted", 128, true, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PlayerPlaybackTest, OutputGainScalesEachChannelAfterTheVolume) {
  const std::string url = ServeWav(kRate * 2);
  WaveOutSetVolume(0x0000FFFFu);  // left full, right silent
  ASSERT_TRUE(FPlayer->Open(url));
  ASSERT_TRUE(WaitForCapture(0.5));
  FPlayer->Stop(true);
  WaveOutSetVolume(0xFFFFFFFFu);

  const std::vector<int16_t> audible = AudibleFrames(ReadSamples(FCapture));
  ASSERT_GE(audible.size(), static_cast<size_t>(kRate / 2));
  for (size_t i = 0; i < audible.size(); i += 2) {
    ASSERT_EQ(audible[i], PatternSample(static_cast<int>(i / 2), 0));
    ASSERT_EQ(audible[i + 1], 0);
  }
}

TEST_F(PlayerPlaybackTest, TheDevicesFirstBufferAlreadyCarriesTheStream) {
  // A buffer the device makes before the un-pause goes out silent and puts the sound a whole
  // buffer late. SDL starts the device's thread inside its open, so now and then (about one
  // start in fifty) that thread writes one paused buffer before the open has returned, which
  // no caller can prevent; a player that un-paused late would do it on every start. So the
  // test opens ten times and asks for most, not all, of them.
  constexpr size_t kBufferFrames = 2048;  // what the device asks for at 44.1 kHz
  constexpr int kStarts = 10;
  const std::string url = ServeWav(kRate);
  int onTime = 0;
  for (int start = 0; start < kStarts; ++start) {
    FCapture = FDir / ("capture-" + std::to_string(start) + ".raw");
    setenv("SDL_DISKAUDIOFILE", FCapture.c_str(), 1);
    ASSERT_TRUE(FPlayer->Open(url));
    ASSERT_TRUE(WaitForCapture(0.3));
    FPlayer->Stop(true);
    const std::vector<int16_t> captured = ReadSamples(FCapture);
    const auto firstSound = std::find_if(captured.begin(), captured.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(firstSound, captured.end());
    if (static_cast<size_t>(firstSound - captured.begin()) / 2 < kBufferFrames) ++onTime;
  }
  EXPECT_GE(onTime, kStarts * 6 / 10) << onTime << " of " << kStarts << " starts began in the first buffer";
}

TEST_F(PlayerPlaybackTest, ASwitchOpensTheNewDeviceWhileTheOldOneIsStillClosing) {
  // A close waits out the buffer in play and two more. The disk driver told to take a second
  // per buffer, the old device, just opened, is still closing long after the new one opens.
  setenv("SDL_DISKAUDIODELAY", "1000", 1);
  const std::string url = ServeWav(kRate * 2);
  ASSERT_TRUE(FPlayer->Open(url));
  ASSERT_TRUE(FPlayer->Open(url));
  unsetenv("SDL_DISKAUDIODELAY");
  FPlayer->Stop(true);
  // SDL gives a new device the lowest free id: the second one gets another id than the
  // first only while the first is still open.
  EXPECT_EQ(LoggedCount("[SDL audio id 2]"), 1);
  EXPECT_EQ(LoggedCount("[SDL audio id 3]"), 1);
}

TEST_F(PlayerPlaybackTest, APlaybackStoppedAfterSDLsShutdownLeavesTheNextSessionsDeviceAlone) {
  // SDL_Quit closes every device, and the next session gives the same id to the next one.
  ASSERT_TRUE(FPlayer->Open(ServeWav(kRate * 10)));
  ASSERT_TRUE(WaitForCapture(0.2));
  FPlayer->QuitSDL();

  TFFBaseComponent nextClient("next");
  std::string error;
  ASSERT_TRUE(PlayerInitSDL(&nextClient, "", "", error)) << error;
  static std::atomic<int> calls{0};
  SDL_AudioSpec wanted{};
  SDL_AudioSpec obtained{};
  wanted.freq = kRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = 512;
  wanted.callback = [](void*, Uint8* stream, int len) {
    std::memset(stream, 1, static_cast<size_t>(len));
    ++calls;
  };
  const SDL_AudioDeviceID next = fn::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  ASSERT_TRUE(Logged("Current audio device [SDL audio id " + std::to_string(next) + "]"))
      << "the next session's device has another id than the playback's";
  fn::SDL_PauseAudioDevice(next, 0);

  FPlayer->Stop(true);
  AudioDeviceCloser().WaitIdle();
  const int callsAtStop = calls;
  EXPECT_TRUE(WaitFor([&] { return calls > callsAtStop + 3; }, 2s)) << "the device was paused or closed";
  fn::SDL_CloseAudioDevice(next);
  SDLLoader().Quit(&nextClient);
}

TEST_F(PlayerPlaybackTest, PauseWritesSilenceAndResumeContinuesWithTheNextQueuedAudio) {
  const std::string url = ServeWav(kRate * 3);
  ASSERT_TRUE(FPlayer->Open(url));
  ASSERT_TRUE(WaitForCapture(0.3));
  FPlayer->Pause();
  EXPECT_TRUE(FPlayer->Paused());
  const size_t pausedAt = FileSize(FCapture);
  ASSERT_TRUE(WaitFor([&] { return FileSize(FCapture) >= pausedAt + kRate * 4 / 2; }));
  FPlayer->Resume();
  const size_t resumedAt = FileSize(FCapture);
  ASSERT_TRUE(WaitFor([&] { return FileSize(FCapture) >= resumedAt + kRate * 4 / 2; }));
  FPlayer->Stop(true);
  ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));

  const std::vector<int16_t> captured = ReadSamples(FCapture);
  // A silent stretch of at least 0.4 s lies between audible audio on both sides.
  size_t longestSilence = 0, run = 0, firstAudible = captured.size(), lastAudible = 0;
  for (size_t i = 0; i + 1 < captured.size(); i += 2) {
    const bool silent = captured[i] == 0 && captured[i + 1] == 0;
    if (!silent) {
      firstAudible = std::min(firstAudible, i);
      lastAudible = i;
    }
    if (silent && i > firstAudible) {
      ++run;
    } else {
      longestSilence = std::max(longestSilence, run);
      run = 0;
    }
  }
  EXPECT_GE(longestSilence, static_cast<size_t>(kRate * 4 / 10));
  EXPECT_GT(lastAudible, firstAudible);
  // What was buffered during the pause is played after it: the input continues unbroken.
  const std::vector<int16_t> audible = AudibleFrames(captured);
  const std::vector<int16_t> source = PatternSamples(kRate * 3);
  ASSERT_GE(audible.size(), static_cast<size_t>(kRate / 2));
  for (size_t i = 0; i < audible.size(); ++i) ASSERT_EQ(audible[i], source[i]) << "sample " << i;
  EXPECT_EQ(States(), (std::vector<TPlayState>{psPlay, psPause, psResume, psStop}));
}

// The voluntary context switches of the process's thread of that name, or -1.
// The times the threads whose name starts with prefix have gone to sleep so far; -1 when
// there is none.
long WakeUps(const std::string& prefix) {
  long total = -1;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind(prefix, 0) != 0) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total = std::max(total, 0L) + std::stol(line.substr(24));
  }
  return total;
}

TEST_F(PlayerPlaybackTest, AnEndedInputIsTriedAgainRarelyNotPolled) {
  // After its end the read loop looks at its input again after half a second, then one,
  // two... seconds, and the device's thread wakes no more than while playing: an ended
  // stream, or a server that is down, costs next to nothing.
  const std::string url = ServeWav(kRate / 4);
  FPlayer->TryOpen(url);
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  Pump(200ms);
  const long before = WakeUps("read_thread");
  const long deviceBefore = WakeUps("SDLAudio");
  ASSERT_GE(before, 0);
  ASSERT_GE(deviceBefore, 0);
  Pump(2000ms);
  const long wakeUps = WakeUps("read_thread") - before;
  EXPECT_LE(wakeUps, 10) << "a loop polling every 10 ms wakes about 200 times in 2 s";
  // The device's thread sleeps once a buffer (about 22 times a second), as while playing; a
  // callback waiting on the empty frame queue for each piece of its buffer woke it about
  // 500 times in 2 s.
  EXPECT_LE(WakeUps("SDLAudio") - deviceBefore, 60);
  EXPECT_EQ(States(), (std::vector<TPlayState>{psPlay, psEnd}));
}

TEST_F(PlayerPlaybackTest, AMasterPlaylistPlaysItsHighestBandwidth) {
  // Two variants, the better one listed second; only its segments may be fetched.
  const fs::path hls = FDir / "hls";
  fs::create_directories(hls);
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i sine=frequency=440:duration=6 -f lavfi -i sine=frequency=880:duration=6 "
                        "-map 0:a -map 1:a -c:a aac -b:a:0 48k -b:a:1 128k -f hls -hls_time 2 "
                        "-hls_list_size 0 -var_stream_map 'a:0 a:1' -master_pl_name master.m3u8 "
                        "-hls_segment_filename '" + (hls / "v%v_%d.ts").string() + "' '" +
                        (hls / "v%v.m3u8").string() + "'"));
  FServer = std::make_unique<TLoopbackServer>(FDir);
  std::mutex lock;
  std::vector<std::string> fetched;
  FServer->Server().set_logger([&](const httplib::Request& request, const httplib::Response&) {
    std::lock_guard guard(lock);
    fetched.push_back(request.path);
  });
  FServer->Start();
  const auto count = [&](const std::string& prefix) {
    std::lock_guard guard(lock);
    return std::count_if(fetched.begin(), fetched.end(),
                         [&](const std::string& path) { return path.rfind(prefix, 0) == 0; });
  };
  // The open reads the start of every variant to learn its format; from then on only the one
  // played is fetched, to its third and last segment.
  ASSERT_TRUE(FPlayer->Open(FServer->Url("/hls/master.m3u8")));
  EXPECT_TRUE(WaitFor([&] { return count("/hls/v1_2.ts") == 1; }));
  Pump(300ms);
  FPlayer->Stop(true);
  EXPECT_EQ(count("/hls/v0_2.ts"), 0);
}

TEST_F(PlayerPlaybackTest, FiniteStreamGivesPsEndThenPsStopAfterStop) {
  const std::string url = ServeWav(kRate / 4);
  FPlayer->TryOpen(url);
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }));
  Pump(150ms);
  EXPECT_EQ(States(), (std::vector<TPlayState>{psPlay, psEnd}));
  // Played out: the position rests at the end instead of running on with the clock.
  const int64_t endPosition = FPlayer->CurrentPTS();
  Pump(200ms);
  EXPECT_EQ(FPlayer->CurrentPTS(), endPosition);
  EXPECT_NEAR(static_cast<double>(endPosition), 250000.0, 30000.0);
  FPlayer->Stop(true);
  ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
  EXPECT_EQ(States(), (std::vector<TPlayState>{psPlay, psEnd, psStop}));
  EXPECT_EQ(Durations(), std::vector<int64_t>{250000});
  EXPECT_EQ(LoggedCount("reach end of file: " + url), 1);
  // All of the input was played before the end was reported.
  EXPECT_EQ(AudibleFrames(ReadSamples(FCapture)), PatternSamples(kRate / 4));
  EXPECT_EQ(FPlayer->PlayState(), psStop);
}

struct StreamCase {
  const char* name;
  const char* ffmpegArgs;  // "{dir}" stands for the temp folder
  const char* path;
};

class PlayerStreamTest : public PlayerPlaybackTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(PlayerStreamTest, PlaysTheStreamFromTheLoopbackServer) {
  const StreamCase& c = GetParam();
  std::string args = c.ffmpegArgs;
  for (size_t at; (at = args.find("{dir}")) != std::string::npos;) args.replace(at, 5, FDir.string());
  ASSERT_TRUE(RunFFmpeg(args));
  FServer = std::make_unique<TLoopbackServer>(FDir);
  FServer->Start();
  FPlayer->TryOpen(FServer->Url(c.path));
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
  ASSERT_TRUE(WaitForCapture(1.0));
  FPlayer->Stop(true);
  ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));

  EXPECT_EQ(States().front(), psPlay);
  EXPECT_EQ(States().back(), psStop);
  EXPECT_EQ(FOpenFailed, 0);
  // AAC and MP3 decode to float, which the device takes as it is.
  float peak = 0;
  for (float s : ReadFloatSamples(FCapture)) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.03f);  // the tone, not silence
  EXPECT_LE(peak, 1.0f);   // and read as float: 16-bit samples would read as noise
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PlayerStreamTest,
    ::testing::Values(
        StreamCase{"HlsAacInMpegTs",
                   "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 -ac 2 -c:a aac -b:a 64k "
                   "-f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename {dir}/seg%d.ts {dir}/live.m3u8",
                   "/live.m3u8"},
        StreamCase{"Mp3OverHttp",
                   "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 -c:a libmp3lame "
                   "-b:a 64k {dir}/tone.mp3",
                   "/tone.mp3"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wltest
