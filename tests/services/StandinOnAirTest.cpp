// The stand-in's plain streams on air: one position per stream that runs with the clock, a
// burst of the last 64 KiB for every new connection, and listeners that can be dropped
// while the stream plays on; and the sweep programme that plays seamlessly round its loop.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "StandinHarness.h"
#include "SweepAnalysis.h"

using namespace standin_test;

namespace {

constexpr std::size_t Burst = 65536;
constexpr std::size_t Probe = 4096;
constexpr std::size_t MetaInt = 8192;

// One connection to a stream, read on a thread of its own for as long as the server sends.
class Listener {
 public:
  explicit Listener(const std::string& url, bool icy = false) {
    thread_ = std::thread([this, url, icy] {
      const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
      curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Receive);
      curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, this);
      curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 60000L);
      // Looked at about once a second even while nothing comes: a listener can always leave.
      curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, Progress);
      curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, this);
      std::unique_ptr<curl_slist, SlistFree> headers;
      if (icy) headers.reset(curl_slist_append(nullptr, "Icy-MetaData: 1"));
      curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
      const CURLcode result = curl_easy_perform(curl.get());
      std::lock_guard lock(mutex_);
      result_ = result;
      ended_ = true;
      changed_.notify_all();
    });
  }
  ~Listener() {
    leave_ = true;
    thread_.join();
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Waits until at least bytes have come, or the connection ended; what came.
  std::string WaitForBytes(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_ || body_.size() >= bytes; });
    return body_;
  }
  // Waits for the end of the connection; how it ended.
  std::optional<CURLcode> WaitForEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_; });
    return ended_ ? std::optional(result_) : std::nullopt;
  }

 private:
  static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Listener*>(self)->leave_ ? 1 : 0;
  }
  static std::size_t Receive(char* data, std::size_t size, std::size_t count, void* self) {
    auto* listener = static_cast<Listener*>(self);
    if (listener->leave_) return 0;  // ends the transfer
    std::lock_guard lock(listener->mutex_);
    listener->body_.append(data, size * count);
    listener->changed_.notify_all();
    return size * count;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string body_;
  bool ended_ = false;
  CURLcode result_ = CURLE_OK;
  std::atomic<bool> leave_{false};
  std::thread thread_;
};

// The audio of an ICY stream whose metadata interval counts from its first byte.
std::string WithoutIcyBlocks(const std::string& stream) {
  std::string audio;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t take = std::min(MetaInt, stream.size() - at);
    audio += stream.substr(at, take);
    at += take;
    if (at >= stream.size()) break;
    const std::size_t length = static_cast<unsigned char>(stream[at]) * 16u;
    EXPECT_EQ(stream.compare(at + 1, 13, "StreamTitle='"), 0) << "no metadata block at " << at;
    at += 1 + length;
  }
  return audio;
}

// Where later's first bytes occur in earlier, after which both say the same for as long as
// both go on; checked to hold, and the length of that overlap returned.
struct Join {
  std::size_t at = std::string::npos;
  std::size_t overlap = 0;
};
Join FindJoin(const std::string& earlier, const std::string& later) {
  Join join;
  if (later.size() < Probe) return join;
  join.at = earlier.find(later.substr(0, Probe));
  if (join.at == std::string::npos) return join;
  join.overlap = std::min(earlier.size() - join.at, later.size());
  EXPECT_EQ(earlier.compare(join.at, join.overlap, later, 0, join.overlap), 0)
      << "the streams part after the join";
  return join;
}

class StandinOnAir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin_.Ready()) << standin_.Log();
    ASSERT_TRUE(standin_.WaitForMedia()) << ReadFile(standin_.Dir() / "ffmpeg.log");
  }
  std::string Stream(const std::string& name) const { return standin_.Http() + "/stream/" + name; }
  Reply Drop(const std::string& query) const {
    return Fetch(standin_.Http() + "/control/drop-listeners" + query);
  }
  StandinProcess standin_{{"--on-air"}};
};

}  // namespace

// A listener a second later gets what the first got a second earlier: the same position of
// the same stream, not a start of its own, with the ICY interval counted from its own start.
TEST_F(StandinOnAir, ListenersASecondApartHearTheSameBytes) {
  struct Case {
    const char* stream;
    bool secondAsksForTitles;
  };
  for (const Case& c : {Case{"sweep.mp3", false}, Case{"sweep.aac", true}, Case{"tone.mp3", false}}) {
    SCOPED_TRACE(c.stream);
    Listener first(Stream(c.stream));
    ASSERT_GE(first.WaitForBytes(Burst).size(), Burst);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Listener second(Stream(c.stream), c.secondAsksForTitles);
    std::string later = second.WaitForBytes(Burst + 16384);
    if (c.secondAsksForTitles) later = WithoutIcyBlocks(later);
    ASSERT_GE(later.size(), Burst);
    const std::string earlier = first.WaitForBytes(first.WaitForBytes(0).size() + 16384);
    const Join join = FindJoin(earlier, later);
    ASSERT_NE(join.at, std::string::npos) << "the second listener's first bytes are not in the first's";
    // A second of a 128-kbit/s stream or more lies between the two starts.
    EXPECT_GE(join.at, 15000u);
    EXPECT_GE(join.overlap, Burst);
  }
}

// drop-listeners closes the connections of one stream, counting them, and leaves the other
// streams and the stream's own position alone: a reconnect's burst overlaps what the
// dropped connection had.
TEST_F(StandinOnAir, DroppedListenersReconnectIntoABurstThatOverlaps) {
  Listener dropped(Stream("sweep.mp3"));
  Listener alsoDropped(Stream("sweep.mp3"));
  Listener other(Stream("sweep.aac"));
  ASSERT_GE(dropped.WaitForBytes(Burst + 8192).size(), Burst + 8192);
  ASSERT_GE(alsoDropped.WaitForBytes(Burst).size(), Burst);
  const std::size_t otherBefore = other.WaitForBytes(Burst).size();
  ASSERT_GE(otherBefore, Burst);

  const Reply drop = Drop("?stream=sweep.mp3");
  EXPECT_EQ(drop.status, 200);
  EXPECT_EQ(drop.body, "2\n");
  for (Listener* listener : {&dropped, &alsoDropped}) {
    const auto ended = listener->WaitForEnd();
    ASSERT_TRUE(ended.has_value()) << "a dropped connection stays open";
    EXPECT_EQ(*ended, CURLE_PARTIAL_FILE);
  }
  const std::string before = dropped.WaitForBytes(0);
  Listener back(Stream("sweep.mp3"));
  const Join join = FindJoin(before, back.WaitForBytes(Burst));
  ASSERT_NE(join.at, std::string::npos) << "the reconnect's burst does not overlap";
  EXPECT_GT(join.overlap, 0u);
  EXPECT_LE(join.overlap, Burst);

  EXPECT_GE(other.WaitForBytes(otherBefore + 16384).size(), otherBefore + 16384)
      << "a stream that was not named lost its listener";
  EXPECT_EQ(Drop("?stream=tone.aac").body, "0\n");
  EXPECT_EQ(Drop("?stream=nosuch.mp3").status, 404);
  EXPECT_EQ(Drop("").status, 400);
}

// The loop behind each sweep stream joins its end to its start without a click, a silence
// or a step in the sweep, read back through FFmpeg's own decoders.
TEST_F(StandinOnAir, TheSweepPlaysSeamlesslyRoundItsLoop) {
  for (const char* codec : {"mp3", "aac"}) {
    SCOPED_TRACE(codec);
    const fs::path media = fs::path(WL_BIN_DIR) / ".." / "standin-test-media";
    const std::string loop = ReadFile(media / ("plain-sweep." + std::string(codec)) / ("loop." + std::string(codec)));
    ASSERT_FALSE(loop.empty());
    const fs::path twice = standin_.Dir() / ("twice." + std::string(codec));
    std::ofstream(twice, std::ios::binary) << loop << loop << loop.substr(0, loop.size() / 4);
    const fs::path decoded = standin_.Dir() / "decoded.raw";
    const fs::path log = standin_.Dir() / "decode.log";
    ASSERT_EQ(RunToEnd({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", twice.string(), "-ac",
                        "1", "-ar", "44100", "-f", "f32le", decoded.string()},
                       log),
              0)
        << ReadFile(log);
    const sweep::Findings found = sweep::Analyse(sweep::ReadRawFloat(decoded.string(), 1), 44100);
    EXPECT_TRUE(found.Clean()) << found.Describe();
    EXPECT_GT(found.soundSeconds, 2 * kStandinSweep.PeriodSeconds());
    EXPECT_GT(found.ReadShare(), 0.98) << found.Describe();
  }
}
