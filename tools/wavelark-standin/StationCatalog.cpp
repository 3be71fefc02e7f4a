#include "tools/wavelark-standin/StationCatalog.h"

#include <algorithm>

namespace {

// Whole minutes of the system clock since its epoch.
std::size_t MinutesSinceEpoch(SystemTime now) {
  return static_cast<std::size_t>(
      std::chrono::duration_cast<std::chrono::minutes>(now.time_since_epoch()).count());
}

}  // namespace

const std::vector<PortalChannel>& PortalChannels() {
  // The first three carry "KISS": the song lookup picks entry 0 for "大眾廣播", 2 for
  // "南投廣播" and 4 for any other.
  static const std::vector<PortalChannel> channels = {
      {"KISS RADIO 大眾廣播電台", "98", 440, 2, {"早安大眾", "午後音樂盒", "KISS 熱門排行榜"}},
      {"KISS RADIO 南投廣播電台", "99", 494, 3, {"山城晨光", "南投好時光", "夜色溫柔"}},
      {"KISS RADIO 網路音樂台", "100", 523, 2, {"不間斷音樂", "獨立音樂現場", "深夜點播"}},
      {"晨星聯播網", "88", 392, 3, {"晨星新聞網", "生活 A 咖", "交通快報"}},
      {"台北城市音樂台", "156", 330, 2, {"城市節拍", "週末派對", "經典再現"}},
      {"港都古典愛樂台", "232", 587, 3, {"古典早餐", "午間協奏曲", "夜之交響"}},
  };
  return channels;
}

// Returns a pointer into the static table, good for the rest of the program, or nullptr for an
// unknown id.
const PortalChannel* FindPortalChannel(const std::string& id) {
  const auto& channels = PortalChannels();
  const auto it = std::find_if(channels.begin(), channels.end(),
                               [&](const PortalChannel& c) { return c.id == id; });
  return it == channels.end() ? nullptr : &*it;
}

const std::vector<SongPageEntry>& SongPageEntries() {
  static const std::vector<SongPageEntry> entries = {
      {"大眾廣播 FM99.9", {"夜航 - 海岸線樂團", "星空下的約定 - 林小安", "雨後的城市 - 陳曉月"}},
      {"高屏溪廣播 FM97.1", {"紙飛機 - 白日夢", "Morning Light - Aria Chen"}},
      {"南投廣播 FM99.7",
       {"回家的路 - 山嵐", "老街燈火 - 吳明哲", "Summer Breeze - The Loop Tones"}},
      {"雲嘉廣播 FM98.3", {"稻浪 - 田野合唱團", "風吹過的地方 - 許晴"}},
      {"KISS 網路音樂台",
       {"Neon Avenue - Midnight Arcade", "慢慢走 - 蘇以安", "Paper Moon - Lumen"}},
      {"宜蘭廣播 FM97.5", {"海的聲音 - 藍鯨"}},
  };
  return entries;
}

const std::vector<PlainStream>& PlainStreams() {
  static const std::vector<PlainStream> streams = {
      {"測試電台 MP3 串流", "tone.mp3", "mp3", "audio/mpeg", 349},
      {"測試電台 AAC 串流", "tone.aac", "aac", "audio/aac", 622},
      {"測試電台 掃頻 MP3 串流", "sweep.mp3", "mp3", "audio/mpeg", 0, true},
      {"測試電台 掃頻 AAC 串流", "sweep.aac", "aac", "audio/aac", 0, true},
  };
  return streams;
}

const PlainStream* FindPlainStream(const std::string& file) {
  const auto& streams = PlainStreams();
  const auto it = std::find_if(streams.begin(), streams.end(),
                               [&](const PlainStream& s) { return s.file == file; });
  return it == streams.end() ? nullptr : &*it;
}

// With three programmes, minute 1000003 picks index 1.
const std::string& ProgrammeAt(const PortalChannel& channel, SystemTime now) {
  return channel.programmes[MinutesSinceEpoch(now) % channel.programmes.size()];
}

// position shifts the pick so neighbouring positions show different songs in the same minute; with
// three songs, minute 10 and position 1 give index 2.
const std::string& SongAt(const SongPageEntry& entry, std::size_t position, SystemTime now) {
  return entry.songs[(MinutesSinceEpoch(now) + position) % entry.songs.size()];
}
