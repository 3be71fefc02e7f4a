// The titles the stand-in's streams carry: ICY metadata blocks on a plain stream for a
// client that asks for them, timed ID3 tags in the live HLS segments, each in the station's
// character set.
#include <gtest/gtest.h>
#include <iconv.h>

#include <memory>

#include "StandinHarness.h"

namespace {

using namespace standin_test;

// Converts UTF-8 text to Big5 with iconv. The output buffer is twice the input length, which is
// ample: each CJK character takes three bytes in UTF-8 and two in Big5, and ASCII stays one byte.
std::string Big5(const std::string& utf8) {
  const iconv_t converter = iconv_open("BIG5", "UTF-8");
  std::string in = utf8;
  std::string out(in.size() * 2, '\0');
  char* input = in.data();
  size_t inputLeft = in.size();
  char* output = out.data();
  size_t outputLeft = out.size();
  iconv(converter, &input, &inputLeft, &output, &outputLeft);
  iconv_close(converter);
  // Cuts off the unwritten tail. For example, a 30-byte buffer with 10 bytes still free after the
  // conversion keeps 20 bytes.
  out.resize(out.size() - outputLeft);
  return out;
}

// Matches substrings, so a title inside a longer block or segment counts. An empty list of pieces
// always gives false.
bool HoldsOneOf(const std::string& text, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces)
    if (text.find(piece) != std::string::npos) return true;
  return false;
}

class StandinTitles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin_.Ready()) << standin_.Log();
    ASSERT_TRUE(standin_.WaitForMedia());
  }
  StandinProcess standin_;
};

TEST_F(StandinTitles, PlainStreamSendsIcyBlocksOnlyWhenAsked) {
  // Past the opening burst, into the paced part of the stream.
  FetchOptions asking = WithTimeout(3000);
  asking.headers.push_back("Icy-MetaData: 1");
  const Reply reply = Fetch(standin_.Http() + "/stream/tone.mp3", asking);
  constexpr size_t kMetaInt = 8192;
  const std::vector<std::string> titles = {Big5("晨間新聞 - 王小明"), Big5("午後的雨 - 林曉雯"),
                                           Big5("城市夜色 - 陳大同")};
  // Every block where one is due: exactly kMetaInt bytes of audio after the last.
  int blocks = 0;
  for (size_t at = kMetaInt; at < reply.body.size(); at += kMetaInt) {
    const size_t length = static_cast<unsigned char>(reply.body[at]) * 16u;
    // A block cut off by the client's time limit ends the scan instead of failing it.
    if (at + 1 + length > reply.body.size()) break;
    const std::string block = reply.body.substr(at + 1, length);
    ASSERT_EQ(block.rfind("StreamTitle='", 0), 0u) << "block " << blocks << " at " << at;
    EXPECT_TRUE(HoldsOneOf(block, titles)) << block;
    at += 1 + length;
    ++blocks;
  }
  EXPECT_GE(blocks, 6);

  // Without the Icy-MetaData request header, no metadata may be mixed into the audio.
  const Reply plain = Fetch(standin_.Http() + "/stream/tone.mp3", WithTimeout(1000));
  EXPECT_EQ(plain.body.find("StreamTitle="), std::string::npos);
}

TEST_F(StandinTitles, HlsSegmentsCarryAnId3TitleInTheChannelsCharacterSet) {
  struct Case {
    const char* channel;
    char encoding;
    std::vector<std::string> titles;
  };
  // In ID3v2.4, text encoding 3 is UTF-8 and 0 is ISO-8859-1. Channel 232 expects raw Big5 bytes
  // under encoding 0.
  const Case cases[] = {
      {"88", '\3', {"晨星新聞網 - 整點新聞", "生活 A 咖 - 午間訪談", "交通快報 - 路況"}},
      {"232", '\0', {Big5("古典早餐 - 愛樂管弦樂團"), Big5("夜之交響 - 港都室內樂團")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    const std::string playlist = Fetch(standin_.Http() + "/hls/" + c.channel + "/live.m3u8").body;
    // The last "seg/" in the playlist is its newest segment. Its address runs to the end of that
    // line.
    const size_t uri = playlist.rfind("seg/");
    ASSERT_NE(uri, std::string::npos) << playlist;
    const std::string segment =
        Fetch(standin_.Http() + "/hls/" + c.channel + "/" + playlist.substr(uri, playlist.find('\n', uri) - uri)).body;
    const size_t frame = segment.find("ID3\x04");
    ASSERT_NE(frame, std::string::npos);
    const size_t title = segment.find("TIT2", frame);
    ASSERT_NE(title, std::string::npos);
    // A frame header is 10 bytes (4 for the ID, 4 for the size, 2 for flags), so the encoding byte
    // sits at offset 10 and the text starts at 11.
    EXPECT_EQ(segment[title + 10], c.encoding);
    EXPECT_TRUE(HoldsOneOf(segment.substr(title + 11, 64), c.titles));
  }
}

}  // namespace
