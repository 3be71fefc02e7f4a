// The title found in a stream, from its bytes to the text shown: character set, cleaning,
// the ICY block and the ID3 tag that carry it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "medialib/IconvHandle.h"
#include "player/IcyTitle.h"
#include "player/Id3Title.h"
#include "player/StreamTitleText.h"

namespace {

struct TTitleCase {
  const char* name;
  std::string bytes;
  std::string shown;
};

// Judging by the case names, the decoder tries UTF-8 first, then Big5, then GBK, then Latin-1.
// Cleaning then drops control characters, turns line breaks into one space, collapses runs of
// spaces, trims the ends and removes a byte-order mark. Quotes go only as a pair that wraps the
// whole title, and both layers of `'"…"'` go. A lone apostrophe or quote at one end stays.
// Anything that cleans down to nothing gives "".
TEST(StreamTitleText, IsDecodedAndCleanedForShowing) {
  const TTitleCase cases[] = {
      {"UTF-8 stays", "晨星 - Test Song", "晨星 - Test Song"},
      {"Big5", "\xB1\xE1\xB6\xA1\xB7\x73\xBB\x44 - DJ", "晨間新聞 - DJ"},
      {"GBK where Big5 cannot read it", "\x87\xF8\xD5\x5A\xC0\xCF\xB8\xE8", "國語老歌"},
      {"Latin-1 where neither can", "Caf\xE9 del Mar", "Café del Mar"},
      {"a Big5 lead byte cut off at the end is Latin-1", "Bj\xF6", "Bjö"},
      {"an overlong UTF-8 sequence is no UTF-8: Big5 reads it", "A\xC0\xAF", "A嶸"},
      {"a UTF-8 surrogate is no UTF-8 either", "\xED\xA0\x80", "頎€"},
      {"control characters go, line breaks become a space", "Artist\r\n\x01Song\x7F\xC2\x85",
       "Artist Song"},
      {"runs of spaces become one and the ends are trimmed", "  A   -  B \t", "A - B"},
      {"a byte-order mark goes", "\xEF\xBB\xBFSong", "Song"},
      {"wrapping quotes go", "'\"Artist - Song\"'", "Artist - Song"},
      {"an apostrophe at the end stays", "Gone Fishin'", "Gone Fishin'"},
      {"an apostrophe at the start stays", "'Til Tuesday - Voices Carry", "'Til Tuesday - Voices Carry"},
      {"a double quote at the end stays", "New Order - Blue Monday 12\"", "New Order - Blue Monday 12\""},
      {"quotes inside stay", "Don't Stop - \"Heroes\"", "Don't Stop - \"Heroes\""},
      {"nothing showable is empty", "\x01\x02 ' ", ""},
      {"empty is empty", "", ""},
  };
  // Each case is checked on its own, and its name is printed so a failure points at the rule that
  // broke.
  for (const TTitleCase& c : cases) EXPECT_EQ(CleanStreamTitle(c.bytes), c.shown) << c.name;
}

// The text in the character set, as a station's encoder sends it.
std::string Encoded(const std::string& utf8, const char* charset) {
  const TIconv converter = OpenIconv(charset, "UTF-8");
  std::vector<char> in(utf8.begin(), utf8.end());
  // Every character of these titles takes no more bytes in GBK, CP950 or Latin-1 than in UTF-8, so
  // twice the input is ample. For example, "Café del Mar" is 13 bytes in UTF-8, gets a 26-byte
  // buffer and comes out as 12 bytes.
  std::string out(utf8.size() * 2, '\0');
  // iconv takes `char**` and moves the pointers and counts forward as it converts, so it is given
  // mutable copies rather than the strings themselves.
  char* input = in.data();
  size_t inputLeft = in.size();
  char* output = out.data();
  size_t outputLeft = out.size();
  // A single call converts the whole title; it returns `(size_t)-1` when a character has no form
  // in the target set, and the check below names the title and set.
  const size_t done = iconv(static_cast<iconv_t>(converter.get()), &input, &inputLeft, &output, &outputLeft);
  EXPECT_NE(done, static_cast<size_t>(-1)) << utf8 << " in " << charset;
  // `outputLeft` is the unused tail of the buffer, so this keeps exactly the bytes written.
  out.resize(out.size() - outputLeft);
  return out;
}

// Most GBK byte pairs are valid Big5, many Big5 ones valid GBK, and Latin-1 letters before
// plain ones valid in both: each must read as sent.
TEST(StreamTitleText, BigFiveGbkAndLatinOneTitlesReadAsSent) {
  // Simplified titles, sent as GBK.
  const char* const simplified[] = {
      "周杰伦 - 稻香", "邓丽君 - 月亮代表我的心", "王菲 - 红豆", "林俊杰 - 江南", "陈奕迅 - 十年",
      "孙燕姿 - 遇见", "张学友 - 吻别", "五月天 - 倔强", "刘德华 - 忘情水", "李宗盛 - 山丘",
      "新闻联播", "朴树 - 平凡之路", "许巍 - 蓝莲花", "汪峰 - 春天里", "李健 - 贝加尔湖畔",
      "齐秦 - 外面的世界", "经典老歌", "晚间新闻", "韩红 - 天路", "薛之谦 - 演员", "赵雷 - 成都",
  };
  // Traditional titles, sent as CP950, the Big5 form used here.
  const char* const traditional[] = {
      "周杰倫 - 稻香", "鄧麗君 - 月亮代表我的心", "王菲 - 紅豆", "林俊傑 - 江南", "陳奕迅 - 十年",
      "孫燕姿 - 遇見", "張學友 - 吻別", "五月天 - 倔強", "劉德華 - 忘情水", "蔡依林 - 日不落",
      "晨間新聞", "伍佰 - 挪威的森林", "蘇打綠 - 小情歌", "張惠妹 - 聽海", "周華健 - 朋友",
      "任賢齊 - 心太軟", "梁靜茹 - 勇氣", "田馥甄 - 小幸運", "蔡琴 - 恰似你的溫柔", "陶晶瑩 - 太委屈",
      "鳳飛飛 - 掌聲響起",
  };
  const char* const western[] = {
      "Für Elise", "Björk - Jóga", "Mötley Crüe - Kickstart My Heart", "Sigur Rós - Hoppípolla",
      "Édith Piaf - Non, je ne regrette rien", "Señorita", "Café del Mar",
  };
  // Each title must come back as the same UTF-8 it started as, whichever set carried it.
  for (const char* title : simplified) EXPECT_EQ(DecodeTitleBytes(Encoded(title, "GBK")), title) << "GBK";
  for (const char* title : traditional) EXPECT_EQ(DecodeTitleBytes(Encoded(title, "CP950")), title) << "Big5";
  for (const char* title : western) EXPECT_EQ(DecodeTitleBytes(Encoded(title, "ISO-8859-1")), title) << "Latin-1";
  // The same titles sent as plain UTF-8 must pass through unchanged too, so no fallback may claim
  // valid UTF-8.
  for (const auto& titles : {std::vector<const char*>(std::begin(simplified), std::end(simplified)),
                             std::vector<const char*>(std::begin(traditional), std::end(traditional)),
                             std::vector<const char*>(std::begin(western), std::end(western))})
    for (const char* title : titles) EXPECT_EQ(DecodeTitleBytes(title), title) << "UTF-8";
}

TEST(StreamTitleText, IcyBlocksGiveTheirStreamTitle) {
  struct TCase {
    const char* name;
    std::string block;
    std::optional<std::string> title;
  };
  // The cases show the parsing rules. The key matches in any case. A `'` closes the value only
  // where `;` or the end follows it. A value cut short is kept as far as it goes, and an unquoted
  // value runs to the next `;`. A zero byte ends the block, so a key in the padding is not found.
  const TCase cases[] = {
      {"plain", "StreamTitle='A - B';StreamUrl='http://x/';" + std::string(3, '\0'), "A - B"},
      {"a quote inside", "StreamTitle='Don't Stop';", "Don't Stop"},
      {"a field separator inside", "StreamTitle='A; B';StreamUrl='';", "A; B"},
      {"the key in another case", "streamtitle='x';", "x"},
      {"cut short", "StreamTitle='Half a ti", "Half a ti"},
      {"unquoted", "StreamTitle=Plain;StreamUrl=x;", "Plain"},
      {"empty", "StreamTitle='';", ""},
      {"an apostrophe before the closing quote", "StreamTitle='Goin' Fishn'';", "Goin' Fishn'"},
      {"a lone apostrophe before the closing quote", "StreamTitle='Gone Fishin'';", "Gone Fishin'"},
      {"cut short after an apostrophe", "StreamTitle='Don't sto", "Don't sto"},
      {"closed without a semicolon", "StreamTitle='A - B'", "A - B"},
      {"none", "StreamUrl='http://x/';", std::nullopt},
      {"after the padding does not count", std::string("\0StreamTitle='x';", 17), std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(IcyStreamTitle(c.block), c.title) << c.name;
}

// An ID3v2 sync-safe size uses four bytes of seven bits each, most significant first, so no byte
// has its top bit set. For example, 300 becomes 0, 0, 2, 44, since 2·128 + 44 = 300.
std::string SyncSafe(size_t n) {
  return {static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F),
          static_cast<char>((n >> 7) & 0x7F), static_cast<char>(n & 0x7F)};
}

// The plain 32-bit big-endian size that 2.3 frame headers use.
std::string BigEndian32(size_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// A tag of the version with the frames given as id and body (encoding byte included).
std::string Tag(int version, const std::vector<std::pair<std::string, std::string>>& frames) {
  // The tag header's size counts only the frames, not the 10 header bytes.
  std::string body;
  for (const auto& [id, content] : frames) {
    // A 2.2 frame has a 3-character id and a 3-byte size; the top byte is written as 0 here.
    if (version == 2)
      body += id + std::string{0, static_cast<char>(content.size() >> 8), static_cast<char>(content.size())};
    else
      body += id + (version == 4 ? SyncSafe(content.size()) : BigEndian32(content.size())) + std::string(2, '\0');
    body += content;
  }
  // The tag header is "ID3", the major version, revision 0 and no flags.
  return "ID3" + std::string{static_cast<char>(version), 0, 0} + SyncSafe(body.size()) + body;
}

TEST(StreamTitleText, Id3TagsGiveArtistAndTitle) {
  struct TCase {
    const char* name;
    std::string tag;
    std::optional<std::string> title;
  };
  // Encoding byte 1 (UTF-16 with a byte-order mark), a little-endian mark, two code units and a
  // zero terminator.
  const std::string utf16le = std::string("\x01\xFF\xFE", 3) + std::string("\x29\x59\x3D\x00\x00\x00", 6);
  // The first body byte picks the encoding: 0 Latin-1, 2 UTF-16BE without a mark, 3 UTF-8. A
  // Latin-1 frame still goes through the same character-set guessing. With both frames present,
  // the title shows as "artist - title". In the cut case, 10 header bytes plus a 10-byte frame
  // header leave 2 of the frame's 5 body bytes, so the declared size overruns the tag and no title
  // is given.
  const TCase cases[] = {
      {"2.4 UTF-8 artist and title",
       Tag(4, {{"TPE1", "\x03" "海岸線樂團"}, {"TIT2", "\x03" "夜航"}}), "海岸線樂團 - 夜航"},
      {"2.3 title alone", Tag(3, {{"TIT2", std::string("\0Song", 5)}}), "Song"},
      {"2.2 frames", Tag(2, {{"TT2", std::string("\0Song", 5)}, {"TP1", std::string("\0Band", 5)}}), "Band - Song"},
      {"Latin-1 frame holding Big5", Tag(4, {{"TIT2", std::string("\0\xA4\xD1\xAE\xF0", 5)}}), "天氣"},
      {"UTF-16 with its byte-order mark", Tag(3, {{"TIT2", utf16le}}), "天="},
      {"UTF-16BE", Tag(4, {{"TIT2", std::string("\x02\x59\x29\x00\x41", 5)}}), "天A"},
      {"a surrogate pair", Tag(4, {{"TIT2", std::string("\x02\xD8\x3C\xDF\xB5", 5)}}), "🎵"},
      {"other frames only", Tag(4, {{"TXXX", std::string("\0a\0b", 4)}}), std::nullopt},
      {"a frame longer than the tag", Tag(4, {{"TIT2", "\x03Song"}}).substr(0, 22), std::nullopt},
      {"no tag", "not an ID3 tag", std::nullopt},
  };
  for (const TCase& c : cases) EXPECT_EQ(Id3Title(c.tag), c.title) << c.name;
}

}  // namespace
