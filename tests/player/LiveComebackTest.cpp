// A live HLS channel whose server goes off the air and comes back: the player asks again
// politely while it is gone, and once the segments flow again the state follows the sound.
#include <regex>
#include <sstream>

#include "PlayerTestSupport.h"

namespace wltest {
namespace {

using Clock = std::chrono::steady_clock;

// A live channel cut from segments made once: a window of three that moves on by one
// segment a second from the first playlist request, and a switch that takes the whole
// channel off the air (every request answered 503, as a server whose source is gone).
class TLiveChannel {
 public:
  TLiveChannel(httplib::Server& server, const fs::path& folder) : FFolder(folder) {
    std::ifstream list(folder / "all.m3u8");
    std::string line, extinf;
    while (std::getline(list, line)) {
      if (line.rfind("#EXTINF", 0) == 0) extinf = line;
      else if (!line.empty() && line[0] != '#') FSegments.push_back({extinf, line});
    }
    server.Get("/live.m3u8", [this](const httplib::Request&, httplib::Response& r) { Playlist(r); });
    server.Get(R"(/(seg\d+\.ts))", [this](const httplib::Request& q, httplib::Response& r) {
      if (Refused()) return Unavailable(r);
      r.set_content(ReadFile(FFolder / q.matches[1].str()), "video/mp2t");
    });
  }
  size_t Segments() const { return FSegments.size(); }
  void SetOnAir(bool onAir) {
    std::lock_guard lock(FLock);
    FOnAir = onAir;
  }
  int Refusals() {
    std::lock_guard lock(FLock);
    return FRefusals;
  }

 private:
  struct TSegment {
    std::string ExtInf, Name;
  };
  bool Refused() {
    std::lock_guard lock(FLock);
    if (!FOnAir) ++FRefusals;
    return !FOnAir;
  }
  static void Unavailable(httplib::Response& r) {
    r.status = 503;
    r.set_content("source gone", "text/plain");
  }
  static std::string ReadFile(const fs::path& path) {
    const std::vector<char> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  void Playlist(httplib::Response& r) {
    if (Refused()) return Unavailable(r);
    size_t first;
    {
      std::lock_guard lock(FLock);
      if (!FStarted) FStarted = Clock::now();
      first = static_cast<size_t>(std::chrono::duration<double>(Clock::now() - *FStarted).count());
    }
    first = std::min(first, FSegments.size() - 3);
    std::ostringstream text;
    text << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" << first << "\n";
    for (size_t i = first; i < first + 3; ++i) text << FSegments[i].ExtInf << "\n" << FSegments[i].Name << "\n";
    r.set_header("Cache-Control", "no-cache");
    r.set_content(text.str(), "application/vnd.apple.mpegurl");
  }

  const fs::path FFolder;
  std::vector<TSegment> FSegments;
  std::mutex FLock;
  bool FOnAir = true;
  int FRefusals = 0;
  std::optional<Clock::time_point> FStarted;
};

class LiveComebackTest : public PlayerTest {
 protected:
  // Whether the device was given sound past byte `from` of the capture.
  bool SoundAfter(size_t from) {
    const std::vector<int16_t> samples = ReadSamples(FCapture);
    return samples.size() > from / 2 &&
           std::any_of(samples.begin() + static_cast<std::ptrdiff_t>(from / 2), samples.end(),
                       [](int16_t s) { return s != 0; });
  }
};

TEST_F(LiveComebackTest, AServerBackOnTheAirIsPlayedAgainAndAskedPolitelyWhileAway) {
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 -ac 2 -c:a aac -b:a 96k "
                        "-f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename '" +
                        (FDir / "seg%d.ts").string() + "' '" + (FDir / "all.m3u8").string() + "'"));
  TLoopbackServer server(FDir);
  TLiveChannel channel(server.Server(), FDir);
  ASSERT_GE(channel.Segments(), 40u);
  server.Start();

  FPlayer->TryOpen(server.Url("/live.m3u8"));
  ASSERT_TRUE(WaitFor([&] { return HasState(psPlay) && SoundAfter(0); }, 15s));
  Pump(1s);

  // Off the air until what was fetched has played out, and four seconds beyond.
  channel.SetOnAir(false);
  ASSERT_TRUE(WaitFor([&] { return HasState(psEnd); }, 20s)) << "the buffered segments never ran out";
  const int refusedBefore = channel.Refusals();
  Pump(4s);
  // Half a second, then doubling: a handful of tries in four seconds, not one every 10 ms.
  EXPECT_LE(channel.Refusals() - refusedBefore, 6);

  const size_t heardUpTo = FileSize(FCapture);
  channel.SetOnAir(true);
  EXPECT_TRUE(WaitFor([&] { return States().back() == psPlay && SoundAfter(heardUpTo); }, 20s))
      << "the read loop never picked the channel up again";
  EXPECT_EQ(States(), (std::vector<TPlayState>{psPlay, psEnd, psPlay}));
  FPlayer->Stop(true);
}

}  // namespace
}  // namespace wltest
