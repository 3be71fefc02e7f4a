// Titles the stream carries, through the real player: ICY metadata from a loopback server
// that interleaves it as radio servers do, and a real Icecast 2 server fed by ffmpeg, whose
// MP3 mount must also start playing at once.
#include "IcecastServer.h"
#include "PlayerTestSupport.h"
#include "RequiredTools.h"
#include "player/LiveFormatChoice.h"

#include <cmath>

namespace wltest {
namespace {

class StreamTitleTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    FPlayer->SetOnStreamTitle([this](TFFBasePlayer*, const std::string& title) {
      std::lock_guard lock(FEventLock);
      FTitles.push_back(title);
    });
  }
  std::vector<std::string> Titles() {
    std::lock_guard lock(FEventLock);
    return FTitles;
  }
  bool WaitForTitle(const std::string& title, std::chrono::milliseconds timeout = 10s) {
    return WaitFor(
        [&] {
          const std::vector<std::string> titles = Titles();
          return std::find(titles.begin(), titles.end(), title) != titles.end();
        },
        timeout);
  }
  std::vector<std::string> FTitles;
};

std::string IcyBlock(const std::string& text) {
  std::string block = text;
  block.resize((block.size() + 15) / 16 * 16, '\0');
  return static_cast<char>(block.size() / 16) + block;
}

// The 10 ms blocks of a float stereo capture that fall silent between its first sound and
// `seconds` later: bytes of a metadata block left in the audio cost the decoder its frames.
int SilentBlocksAfterFirstSound(const std::vector<float>& samples, double seconds) {
  constexpr size_t kBlock = kRate / 100 * 2;
  constexpr float kSilence = 0.01f;  // the tone peaks at 0.125
  const auto loud = [&](size_t at) {
    for (size_t i = at; i < at + kBlock; i += 2)
      if (std::fabs(samples[i]) >= kSilence) return true;
    return false;
  };
  size_t at = 0;
  while (at + kBlock <= samples.size() && !loud(at)) at += kBlock;
  const size_t end = std::min(samples.size(), at + static_cast<size_t>(seconds * kRate) * 2);
  int silent = 0;
  for (; at + kBlock <= end; at += kBlock) silent += loud(at) ? 0 : 1;
  return silent;
}

// The audio with a metadata block after every `metaint` bytes: the blocks given, in turn,
// then empty ones.
std::string WithIcyBlocks(const std::vector<char>& audio, size_t metaint, const std::vector<std::string>& blocks) {
  std::string body;
  size_t next = 0;
  for (size_t at = 0; at < audio.size(); at += metaint) {
    body.append(audio.data() + at, std::min(metaint, audio.size() - at));
    body += next < blocks.size() ? IcyBlock(blocks[next++]) : std::string(1, '\0');
  }
  return body;
}

TEST_F(StreamTitleTest, IcyTitlesAreAskedForDecodedAndReportedWhenTheyChange) {
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=8 -ac 2 -c:a libmp3lame -b:a 64k " +
                        (FDir / "tone.mp3").string()));
  const std::vector<char> audio = ReadBytes(FDir / "tone.mp3");
  constexpr size_t kMetaInt = 4000;
  const std::string big5 = "StreamTitle='\xB1\xE1\xB6\xA1\xB7\x73\xBB\x44 - \xA4\xD1\xAE\xF0';StreamUrl='';";
  // The first title twice, an empty title, then the next: the repeat and the empty one
  // change nothing.
  const std::string body = WithIcyBlocks(
      audio, kMetaInt, {big5, big5, "StreamTitle='';", "StreamTitle='\x01Morning Light\r\n';"});
  std::atomic<bool> asked{false};
  TLoopbackServer server(FDir);
  server.Server().Get("/icy.mp3", [&](const httplib::Request& q, httplib::Response& r) {
    asked = q.get_header_value("Icy-MetaData") == "1";
    if (asked) r.set_header("icy-metaint", std::to_string(kMetaInt));
    r.set_content(asked ? body : std::string(audio.begin(), audio.end()), "audio/mpeg");
  });
  server.Start();

  FPlayer->TryOpen(server.Url("/icy.mp3"));
  ASSERT_TRUE(WaitForTitle("Morning Light")) << ::testing::PrintToString(Titles());
  EXPECT_TRUE(asked);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"晨間新聞 - 天氣", "Morning Light"}));
  // The blocks are taken out of the audio: it decodes without a gap through all four.
  constexpr double kThroughTheBlocks = 2.5;
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<float> heard = ReadFloatSamples(FCapture);
    const auto first = std::find_if(heard.begin(), heard.end(), [](float s) { return s != 0; });
    return heard.end() - first >= static_cast<std::ptrdiff_t>(kThroughTheBlocks * kRate) * 2;
  }));
  FPlayer->Stop(true);
  EXPECT_EQ(SilentBlocksAfterFirstSound(ReadFloatSamples(FCapture), kThroughTheBlocks), 0);
}

// An Ogg stream chains a new set of comments at each song, as Icecast's Ogg mounts do.
TEST_F(StreamTitleTest, OggChainedCommentsAreReportedAsTitles) {
  for (const char* song : {"First Song", "Second Song"})
    ASSERT_TRUE(RunFFmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a libvorbis "
                          "-metadata artist=Band -metadata 'title=" + std::string(song) + "' '" +
                          (FDir / (std::string(song) + ".ogg")).string() + "'"));
  std::vector<char> chain = ReadBytes(FDir / "First Song.ogg");
  const std::vector<char> second = ReadBytes(FDir / "Second Song.ogg");
  chain.insert(chain.end(), second.begin(), second.end());
  TLoopbackServer server(FDir);
  server.Server().Get("/chain.ogg", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(chain.begin(), chain.end()), "audio/ogg");
  });
  server.Start();
  FPlayer->TryOpen(server.Url("/chain.ogg"));
  ASSERT_TRUE(WaitForTitle("Band - Second Song")) << ::testing::PrintToString(Titles());
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Band - First Song", "Band - Second Song"}));
  FPlayer->Stop(true);
}

TEST_F(StreamTitleTest, ContentTypesNameTheirFormats) {
  const std::pair<const char*, const char*> cases[] = {
      {"audio/mpeg", "mp3"},      {"Audio/AACP; charset=x", "aac"}, {"audio/x-aac", "aac"},
      {"application/ogg", "ogg"}, {"text/html", nullptr},           {"", nullptr},
  };
  for (const auto& [type, format] : cases)
    EXPECT_EQ(FormatForContentType(type), format ? fn::av_find_input_format(format) : nullptr) << type;
}

// A radio server's opening burst starts wherever the source's frames fell. Served at
// 128 kbit/s after a 32 KiB burst, a probe that waits for 128 KiB costs seconds.
TEST_F(StreamTitleTest, LiveMp3StartingMidFrameStartsWithinHalfASecond) {
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 -ac 2 -c:a libmp3lame -b:a 128k " +
                        (FDir / "live.mp3").string()));
  const std::vector<char> audio = ReadBytes(FDir / "live.mp3");
  constexpr size_t kMidFrame = 4321;
  constexpr size_t kBurst = 32 * 1024;
  constexpr double kBytesPerSecond = 128000 / 8.0;
  std::string contentType;
  TLoopbackServer server(FDir);
  server.Server().Get("/live", [&](const httplib::Request&, httplib::Response& r) {
    const auto start = std::chrono::steady_clock::now();
    r.set_chunked_content_provider(contentType, [&, start](size_t offset, httplib::DataSink& sink) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const size_t due = std::min(audio.size() - kMidFrame, kBurst + static_cast<size_t>(seconds * kBytesPerSecond));
      if (offset >= audio.size() - kMidFrame) return false;
      if (offset < due) return sink.write(audio.data() + kMidFrame + offset, due - offset);
      std::this_thread::sleep_for(20ms);
      return sink.is_writable();
    });
  });
  server.Start();
  // Named by the reply's Content-Type, or probed over a small window when it names nothing.
  for (const char* type : {"audio/mpeg", "application/octet-stream"}) {
    SCOPED_TRACE(type);
    contentType = type;
    std::filesystem::remove(FCapture);
    const auto start = std::chrono::steady_clock::now();
    FPlayer->TryOpen(server.Url("/live"));
    const bool heard = WaitFor([&] {
      const std::vector<int16_t> samples = ReadSamples(FCapture);
      return std::any_of(samples.begin(), samples.end(), [](int16_t v) { return v != 0; });
    });
    ASSERT_TRUE(heard);
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
    FPlayer->Stop(true);
  }
}

// ---- a real Icecast 2 server ----

class IcecastTest : public StreamTitleTest {
 protected:
  void SetUp() override {
    if (!TIcecastServer::Installed()) WL_SKIP_UNLESS_REQUIRED("icecast2 is not installed (scripts/setup.sh)");
    StreamTitleTest::SetUp();
    FServer = std::make_unique<TIcecastServer>();
    const std::string failure = FServer->Start();
    ASSERT_EQ(failure, "");
    // Past the first seconds the server's opening burst for a new listener is full, and it
    // starts wherever the source's frames fell: the case that made the probe wait.
    std::this_thread::sleep_for(3s);
  }
  void TearDown() override {
    if (FPlayer) FPlayer->Stop(true);
    FServer.reset();
    StreamTitleTest::TearDown();
  }
  void SetSong(const std::string& song) { ASSERT_TRUE(FServer->SetSong(song)); }
  // Seconds from the call to the first sound in the capture.
  double SecondsToFirstSound(std::chrono::steady_clock::time_point start) {
    const bool heard = WaitFor([&] {
      const std::vector<int16_t> samples = ReadSamples(FCapture);
      return std::any_of(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    });
    return heard ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : 99;
  }

  std::unique_ptr<TIcecastServer> FServer;
};

TEST_F(IcecastTest, Mp3MountStartsAtOnceAndItsTitleFollowsTheAdminInterface) {
  SetSong("晨星 - 第一首");
  const auto start = std::chrono::steady_clock::now();
  FPlayer->TryOpen(FServer->Url());
  EXPECT_LE(SecondsToFirstSound(start), 0.5);
  ASSERT_TRUE(WaitForTitle("晨星 - 第一首")) << ::testing::PrintToString(Titles());
  SetSong("Second Song");
  EXPECT_TRUE(WaitForTitle("Second Song")) << ::testing::PrintToString(Titles());
  EXPECT_TRUE(HasState(psPlay));
  EXPECT_FALSE(HasState(psEnd));
}

}  // namespace
}  // namespace wltest
