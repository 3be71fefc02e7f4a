// The join of a new connection's bytes onto a live stream's, and the back-off between tries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "player/ReadRetry.h"
#include "player/StreamJoin.h"

namespace {

using TBytes = std::vector<uint8_t>;

TBytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  TBytes bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TBytes Slice(const TBytes& bytes, size_t from, size_t to) {
  return TBytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// Feeds a connection's bytes in pieces of the given size, as a network delivers them.
TBytes FeedConnection(TStreamJoin& join, const TBytes& connection, size_t piece, bool ends) {
  TBytes out;
  join.NewConnection();
  for (size_t at = 0; at < connection.size(); at += piece)
    join.Feed(Slice(connection, at, std::min(connection.size(), at + piece)), out);
  if (ends) join.ConnectionEnded(out);
  return out;
}

// A 128 kbit/s, 44.1 kHz MPEG-1 layer III frame (417 bytes) whose payload is fill.
TBytes Mp3Frame(uint8_t fill) {
  TBytes frame(417, fill);
  frame[0] = 0xFF;
  frame[1] = 0xFB;
  frame[2] = 0x90;
  frame[3] = 0x00;
  return frame;
}

// An ADTS frame of the given length (AAC LC, 44.1 kHz, stereo).
TBytes AdtsFrame(size_t length, uint8_t fill) {
  TBytes frame(length, fill);
  frame[0] = 0xFF;
  frame[1] = 0xF1;
  frame[2] = 0x50;
  frame[3] = static_cast<uint8_t>(0x80 | ((length >> 11) & 3));
  frame[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
  frame[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
  frame[6] = 0xFC;
  return frame;
}

TBytes Repeat(const TBytes& unit, int times) {
  TBytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), unit.begin(), unit.end());
  return all;
}

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

// The server's stream is one byte sequence; the listener had [0, heard), and the new
// connection starts at burstStart with a burst up to the live edge, then more.
struct TOverlapCase {
  const char* name;
  size_t heard;
  size_t burstStart;
  size_t newEnd;
  size_t piece;
};

class StreamJoinOverlapTest : public testing::TestWithParam<TOverlapCase> {};

TEST_P(StreamJoinOverlapTest, TheNewConnectionContinuesExactlyWhereTheOldOneStopped) {
  const TOverlapCase& c = GetParam();
  const TBytes stream = RandomBytes(c.newEnd, 7);
  TStreamJoin join(TFrameSync::Mpeg);
  join.Delivered(Slice(stream, 0, c.heard));
  const TBytes out = FeedConnection(join, Slice(stream, c.burstStart, c.newEnd), c.piece, false);
  EXPECT_EQ(out, Slice(stream, c.heard, c.newEnd));
  EXPECT_TRUE(join.LastJoinFoundOverlap());
  EXPECT_EQ(join.LastOverlap(), c.heard - c.burstStart);
  EXPECT_FALSE(join.Joining());
}

INSTANTIATE_TEST_SUITE_P(
    Joins, StreamJoinOverlapTest,
    testing::Values(TOverlapCase{"BurstOf64KiBInOnePiece", 300'000, 300'000 - 65'536, 400'000, 100'000},
                    TOverlapCase{"BurstInNetworkPieces", 300'000, 300'000 - 65'536, 400'000, 1'448},
                    TOverlapCase{"OverlapShorterThanTheProbe", 300'000, 300'000 - 1'000, 320'000, 1'448},
                    TOverlapCase{"OverlapOfMostOfTheTail", 600'000, 600'000 - 200'000, 700'000, 32'768},
                    TOverlapCase{"ByteInByteOut", 12'000, 6'000, 14'000, 1}),
    [](const testing::TestParamInfo<TOverlapCase>& param) { return param.param.name; });

TEST(StreamJoinTest, RepeatedSilentFramesJoinWhereTheSoundGoesOn) {
  // Silence encodes as the same frame over and over: the probe matches at every one of them,
  // and only the bytes after the silence say which match is right.
  const TBytes sound = RandomBytes(100'000, 3);
  const TBytes after = RandomBytes(30'000, 4);
  const TBytes silence = Mp3Frame(0x55);
  TStreamJoin join(TFrameSync::Mpeg);
  join.Delivered(Concat({sound, Repeat(silence, 20)}));
  const TBytes out = FeedConnection(join, Concat({Repeat(silence, 12), after}), 1'448, false);
  EXPECT_EQ(out, after);
}

TEST(StreamJoinTest, WithoutOverlapTheNewBytesJoinAtTheirFirstFrame) {
  const TBytes heard = RandomBytes(100'000, 5);
  struct TCase {
    const char* name;
    TFrameSync sync;
    TBytes frames;
  } cases[] = {
      {"mp3", TFrameSync::Mpeg, Concat({Mp3Frame(0x11), Mp3Frame(0x22), Mp3Frame(0x33)})},
      {"adts", TFrameSync::Adts, Concat({AdtsFrame(371, 0x11), AdtsFrame(380, 0x22), AdtsFrame(360, 0x33)})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A cut frame first: the restarted source's burst begins mid-frame.
    const TBytes cut(150, 0x01);
    const TBytes connection = Concat({cut, c.frames, RandomBytes(8'000, 6)});
    TStreamJoin join(c.sync);
    join.Delivered(heard);
    const TBytes out = FeedConnection(join, connection, 1'448, false);
    EXPECT_FALSE(join.LastJoinFoundOverlap());
    EXPECT_EQ(out, Slice(connection, cut.size(), connection.size()));
  }
}

TEST(StreamJoinTest, AConnectionThatEndsInsideTheOverlapBringsNothingAndTheNextStillJoins) {
  const TBytes stream = RandomBytes(400'000, 9);
  TStreamJoin join(TFrameSync::Mpeg);
  join.Delivered(Slice(stream, 0, 300'000));
  // Cut after 2 KiB of its burst: everything it brought was heard already.
  EXPECT_TRUE(FeedConnection(join, Slice(stream, 250'000, 252'048), 1'000, true).empty());
  EXPECT_EQ(FeedConnection(join, Slice(stream, 260'000, 400'000), 4'096, false), Slice(stream, 300'000, 400'000));
}

TEST(StreamJoinTest, TheFirstConnectionPassesUntouched) {
  const TBytes bytes = RandomBytes(10'000, 2);
  TStreamJoin join(TFrameSync::Mpeg);
  EXPECT_EQ(FeedConnection(join, bytes, 700, false), bytes);
}

TEST(StreamJoinTest, FrameBoundariesNeedTwoFramesInARow) {
  const TBytes frame = Mp3Frame(0x00);
  // A lone header-like pair of bytes in the payload is no boundary.
  TBytes fake(600, 0x10);
  fake[100] = 0xFF;
  fake[101] = 0xFB;
  fake[102] = 0x90;
  const TBytes bytes = Concat({fake, frame, frame});
  EXPECT_EQ(TStreamJoin::NextFrameBoundary(TFrameSync::Mpeg, bytes), fake.size());
  EXPECT_EQ(TStreamJoin::NextFrameBoundary(TFrameSync::Mpeg, frame), frame.size());
  const TBytes ogg = Concat({TBytes(33, 0x20), TBytes{'O', 'g', 'g', 'S', 0}, TBytes(50, 0)});
  EXPECT_EQ(TStreamJoin::NextFrameBoundary(TFrameSync::Ogg, ogg), 33u);
}

TEST(ReadRetryTest, TriesAtOnceThenWaitsLongerUpToEightSeconds) {
  using namespace std::chrono;
  TReadRetry retry;
  const TReadRetry::TClock::time_point now{};
  std::vector<long> waits;
  for (int i = 0; i < 7; ++i) {
    retry.Failed(now);
    waits.push_back(static_cast<long>(retry.Remaining(now).count()));
  }
  EXPECT_EQ(waits, (std::vector<long>{0, 500, 1000, 2000, 4000, 8000, 8000}));
  EXPECT_EQ(retry.Failures(), 7);
  retry.Succeeded();
  retry.Failed(now);
  EXPECT_EQ(retry.Remaining(now).count(), 0);
}
