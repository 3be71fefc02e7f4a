/*
 * Gives each station, keyed by plain stream file or portal channel id, a title that changes every
 * period, picked as floor(seconds / period) modulo the number of titles. Titles are stored in
 * UTF-8 and re-encoded with iconv on each call into the station's charset; a failed conversion
 * yields an empty string, which reads the same as a station without titles.
 */
#include "tools/wavelark-standin/StreamTitles.h"

#include <iconv.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "medialib/IconvHandle.h"

namespace {

enum class Charset { Utf8, Big5, Gbk };

struct StationTitles {
  Charset charset;
  std::vector<std::string> titles;  // written here in UTF-8
};

// Keys mix plain stream file names and portal channel ids; a station not listed gets no titles.
const std::map<std::string, StationTitles>& Catalog() {
  static const std::map<std::string, StationTitles> catalog = {
      {"tone.mp3", {Charset::Big5, {"晨間新聞 - 王小明", "午後的雨 - 林曉雯", "城市夜色 - 陳大同"}}},
      {"tone.aac", {Charset::Utf8, {"Morning Light - Aria Chen", "夜航 - 海岸線樂團", "Paper Moon - Lumen"}}},
      // A mainland station's software: Simplified Chinese in GBK.
      {"sweep.aac", {Charset::Gbk, {"周杰伦 - 稻香", "王菲 - 红豆", "邓丽君 - 月亮代表我的心"}}},
      {"98", {Charset::Big5, {"星空下的約定 - 林小安", "雨後的城市 - 陳曉月"}}},
      {"99", {Charset::Utf8, {"回家的路 - 山嵐", "老街燈火 - 吳明哲"}}},
      {"100", {Charset::Utf8, {"Neon Avenue - Midnight Arcade", "慢慢走 - 蘇以安"}}},
      {"88", {Charset::Utf8, {"晨星新聞網 - 整點新聞", "生活 A 咖 - 午間訪談", "交通快報 - 路況"}}},
      {"156", {Charset::Utf8, {"城市節拍 - 街頭樂隊", "Summer Breeze - The Loop Tones"}}},
      {"232", {Charset::Big5, {"古典早餐 - 愛樂管弦樂團", "夜之交響 - 港都室內樂團"}}},
  };
  return catalog;
}

// UTF-8 stations pass through unchanged; for the others the output buffer is sized at twice the
// input plus four bytes.
std::string Encoded(const std::string& utf8, Charset charset) {
  if (charset == Charset::Utf8) return utf8;
  const TIconv converter = OpenIconv(charset == Charset::Big5 ? "BIG5" : "GBK", "UTF-8");
  if (!converter) return {};
  std::string in = utf8;
  std::string out(in.size() * 2 + 4, '\0');
  char* input = in.data();
  std::size_t inputLeft = in.size();
  char* output = out.data();
  std::size_t outputLeft = out.size();
  // iconv reports an error as (size_t)-1, which yields an empty title rather than a partial one.
  if (iconv(static_cast<iconv_t>(converter.get()), &input, &inputLeft, &output, &outputLeft) == static_cast<std::size_t>(-1)) return {};
  // Trims the buffer to the bytes iconv actually wrote.
  out.resize(out.size() - outputLeft);
  return out;
}

}  // namespace

std::string StreamTitleBytes(const std::string& station, double seconds, int periodSeconds) {
  const auto it = Catalog().find(station);
  if (it == Catalog().end()) return {};
  const auto& titles = it->second.titles;
  // A period below 1 counts as 1 s; at 125 s with a 60 s period, turn is 2.
  const auto turn = static_cast<std::size_t>(std::floor(seconds / std::max(1, periodSeconds)));
  const std::string& title = titles[turn % titles.size()];
  return Encoded(title, it->second.charset);
}

// True only for a listed station whose charset is Big5.
bool StreamTitlesInBig5(const std::string& station) {
  const auto it = Catalog().find(station);
  return it != Catalog().end() && it->second.charset == Charset::Big5;
}
