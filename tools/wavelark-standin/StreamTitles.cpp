#include "tools/wavelark-standin/StreamTitles.h"

#include <iconv.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "medialib/IconvHandle.h"

namespace {

struct StationTitles {
  bool big5;
  std::vector<std::string> titles;  // written here in UTF-8
};

const std::map<std::string, StationTitles>& Catalog() {
  static const std::map<std::string, StationTitles> catalog = {
      {"tone.mp3", {true, {"晨間新聞 - 王小明", "午後的雨 - 林曉雯", "城市夜色 - 陳大同"}}},
      {"tone.aac", {false, {"Morning Light - Aria Chen", "夜航 - 海岸線樂團", "Paper Moon - Lumen"}}},
      {"98", {true, {"星空下的約定 - 林小安", "雨後的城市 - 陳曉月"}}},
      {"99", {false, {"回家的路 - 山嵐", "老街燈火 - 吳明哲"}}},
      {"100", {false, {"Neon Avenue - Midnight Arcade", "慢慢走 - 蘇以安"}}},
      {"88", {false, {"晨星新聞網 - 整點新聞", "生活 A 咖 - 午間訪談", "交通快報 - 路況"}}},
      {"156", {false, {"城市節拍 - 街頭樂隊", "Summer Breeze - The Loop Tones"}}},
      {"232", {true, {"古典早餐 - 愛樂管弦樂團", "夜之交響 - 港都室內樂團"}}},
  };
  return catalog;
}

std::string ToBig5(const std::string& utf8) {
  const TIconv converter = OpenIconv("BIG5", "UTF-8");
  if (!converter) return {};
  std::string in = utf8;
  std::string out(in.size() * 2 + 4, '\0');
  char* input = in.data();
  std::size_t inputLeft = in.size();
  char* output = out.data();
  std::size_t outputLeft = out.size();
  if (iconv(static_cast<iconv_t>(converter.get()), &input, &inputLeft, &output, &outputLeft) == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - outputLeft);
  return out;
}

}  // namespace

std::string StreamTitleBytes(const std::string& station, double seconds, int periodSeconds) {
  const auto it = Catalog().find(station);
  if (it == Catalog().end()) return {};
  const auto& titles = it->second.titles;
  const auto turn = static_cast<std::size_t>(std::floor(seconds / std::max(1, periodSeconds)));
  const std::string& title = titles[turn % titles.size()];
  return it->second.big5 ? ToBig5(title) : title;
}

bool StreamTitlesInBig5(const std::string& station) {
  const auto it = Catalog().find(station);
  return it != Catalog().end() && it->second.big5;
}
