// The stand-in's streams: live HLS that slides forward and joins its loop seamlessly, and
// plain endless streams, over HTTP and over HTTPS.
#include <gtest/gtest.h>

#include "StandinHarness.h"

using namespace standin_test;

namespace {

struct LivePlaylist {
  long long mediaSequence = -1;
  std::vector<std::string> segments;
  bool ended = false;
};

LivePlaylist ParsePlaylist(const std::string& text) {
  LivePlaylist playlist;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("#EXT-X-MEDIA-SEQUENCE:", 0) == 0)
      playlist.mediaSequence = std::stoll(line.substr(22));
    if (line == "#EXT-X-ENDLIST") playlist.ended = true;
    if (!line.empty() && line[0] != '#') playlist.segments.push_back(line);
  }
  return playlist;
}

// PTS of the first PES packet that carries one, or -1.
long long FirstPts(const std::string& ts) {
  for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const auto* p = reinterpret_cast<const unsigned char*>(ts.data() + at);
    if (p[0] != 0x47 || (p[1] & 0x40) == 0 || (p[3] & 0x10) == 0) continue;
    const std::size_t payload = (p[3] & 0x20) ? 5 + p[4] : 4;
    if (payload + 14 > 188) continue;
    const unsigned char* pes = p + payload;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[7] >> 6) < 2) continue;
    const unsigned char* t = pes + 9;
    return (static_cast<long long>((t[0] >> 1) & 7) << 30) | (static_cast<long long>(t[1]) << 22) |
           (static_cast<long long>(t[2] >> 1) << 15) | (static_cast<long long>(t[3]) << 7) |
           (t[4] >> 1);
  }
  return -1;
}

class StandinStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin_.Ready()) << standin_.Log();
    ASSERT_TRUE(standin_.WaitForMedia()) << ReadFile(standin_.Dir() / "ffmpeg.log");
  }
  std::string Live(const std::string& channel) const {
    return standin_.Http() + "/hls/" + channel + "/live.m3u8";
  }
  StandinProcess standin_;
};

}  // namespace

TEST_F(StandinStreams, HlsPlaylistIsLiveAndAdvances) {
  const Reply first = Fetch(Live("98"));
  ASSERT_EQ(first.status, 200) << first.body;
  const LivePlaylist before = ParsePlaylist(first.body);
  EXPECT_FALSE(before.ended);
  EXPECT_GE(before.segments.size(), 3u);

  LivePlaylist after = before;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (after.mediaSequence == before.mediaSequence &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    after = ParsePlaylist(Fetch(Live("98")).body);
  }
  EXPECT_GT(after.mediaSequence, before.mediaSequence);
  EXPECT_EQ(after.segments.size(), before.segments.size());
  EXPECT_EQ(Fetch(Live("nosuch")).status, 404);
}

// The first window already spans a replay of the loop: its timestamps must run on, one
// segment after the other, and real FFmpeg must read across it without complaint.
TEST_F(StandinStreams, HlsSegmentsContinueAcrossTheLoop) {
  const LivePlaylist playlist = ParsePlaylist(Fetch(Live("99")).body);
  ASSERT_GE(playlist.segments.size(), 3u);
  long long previous = -1;
  for (const auto& uri : playlist.segments) {
    const Reply segment = Fetch(standin_.Http() + "/hls/99/" + uri);
    ASSERT_EQ(segment.status, 200) << uri;
    ASSERT_EQ(segment.body.size() % 188, 0u);
    const long long pts = FirstPts(segment.body);
    EXPECT_GT(pts, previous) << uri;
    previous = pts;
  }
  // A segment from the future is not there yet.
  const Reply future = Fetch(standin_.Http() + "/hls/99/seg/" +
                             std::to_string(playlist.mediaSequence + 100) + ".ts");
  EXPECT_EQ(future.status, 404);

  const fs::path log = standin_.Dir() / "ffmpeg-read.log";
  ASSERT_EQ(RunToEnd({"ffmpeg", "-nostdin", "-hide_banner", "-v", "warning", "-live_start_index",
                      "0", "-t", "5", "-i", Live("99"), "-f", "null", "-"},
                     log),
            0)
      << ReadFile(log);
  EXPECT_EQ(ReadFile(log), "");
}

TEST_F(StandinStreams, PlainStreamsCarryTheirAudio) {
  struct Case {
    const char* file;
    const char* contentType;
  };
  for (const Case& c : {Case{"tone.mp3", "audio/mpeg"}, Case{"tone.aac", "audio/aac"},
                        Case{"sweep.mp3", "audio/mpeg"}, Case{"sweep.aac", "audio/aac"}}) {
    SCOPED_TRACE(c.file);
    // An endless stream: the transfer is cut by the client's time limit, not by its end.
    const Reply reply = Fetch(standin_.Http() + "/stream/" + c.file, WithTimeout(1000));
    EXPECT_EQ(reply.result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, c.contentType);
    ASSERT_GE(reply.body.size(), 2u);
    // MP3 frame and ADTS headers both open with 11 or 12 set sync bits.
    EXPECT_EQ(static_cast<unsigned char>(reply.body[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(reply.body[1]) & 0xE0, 0xE0);
  }
  EXPECT_EQ(Fetch(standin_.Http() + "/stream/nosuch.mp3").status, 404);
}

// The same live channel and plain stream through TLS, trusted through the stand-in's
// authority: a playlist whose relative segment addresses resolve on the HTTPS side.
TEST_F(StandinStreams, StreamsAreServedOverHttpsToo) {
  const std::string https = standin_.Portal();
  const Reply playlist = Fetch(https + "/hls/88/live.m3u8", Trusting(standin_.CaFile()));
  ASSERT_EQ(playlist.status, 200) << playlist.body;
  EXPECT_EQ(playlist.contentType, "application/vnd.apple.mpegurl");
  const LivePlaylist parsed = ParsePlaylist(playlist.body);
  ASSERT_FALSE(parsed.segments.empty());
  const Reply segment = Fetch(https + "/hls/88/" + parsed.segments.back(), Trusting(standin_.CaFile()));
  ASSERT_EQ(segment.status, 200) << parsed.segments.back();
  ASSERT_FALSE(segment.body.empty());
  EXPECT_EQ(segment.body.size() % 188, 0u);
  EXPECT_EQ(static_cast<unsigned char>(segment.body[0]), 0x47);

  FetchOptions plain = Trusting(standin_.CaFile());
  plain.timeoutMs = 1000;
  const Reply stream = Fetch(https + "/stream/tone.mp3", plain);
  EXPECT_EQ(stream.status, 200);
  EXPECT_EQ(stream.contentType, "audio/mpeg");
}
