// The stand-in's web services answer in the shapes the player's patterns pick apart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>

#include <algorithm>
#include <cstring>
#include <map>

#include "StandinHarness.h"

using namespace standin_test;

namespace {

// Group 1 is the title and group 2 the id, taken in that field order. With NEWLINE_ANY the dot
// stops at line breaks, so each channel object must sit on one line.
const char* const ChannelPattern = R"re({"channel_title":"(.*?)",.*?,"channel_id":"(.*?)",.*?})re";
const char* const StreamPattern = R"re("_adc":"(.*?)")re";
const char* const ProgrammePattern = R"re("programName":"(.*?)")re";
// Group 1 runs from the label to the first </span> that whitespace and </div> follow. \s+ may span
// line breaks.
const char* const SongPattern = R"re((現在播放：.*?)</span>\s+</div>)re";

std::string FirstGroup(const std::string& pattern, const std::string& text) {
  const auto matches = AllMatches(pattern, text);
  // Returns "" both when nothing matched and when group 1 matched empty.
  return matches.empty() ? std::string() : matches[0][1];
}

// UTF-16LE (after the byte-order mark) to UTF-8.
std::string Utf16LeToUtf8(const std::string& bytes) {
  // Skips the two-byte mark and drops an odd trailing byte. For example, 7 bytes give (7-2)/2 = 2
  // units, and fewer than 2 bytes give none.
  std::u16string units((bytes.size() - std::min<std::size_t>(bytes.size(), 2)) / 2, u'\0');
  // The bytes are copied straight into char16_t units, so they are read in the host's byte order.
  if (!units.empty()) std::memcpy(units.data(), bytes.data() + 2, units.size() * 2);
  return QString::fromStdU16String(units).toStdString();
}

// section -> (key, value) lines in file order
std::map<std::string, std::vector<std::pair<std::string, std::string>>> ParseIni(
    const std::string& text) {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
  std::string section;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Strips the CR of a CRLF line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The size > 2 test keeps "[]" from opening a section; it holds no '=', so it is skipped.
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // Creates the section even when it has no entries, so count() finds a header on its own.
      sections[section];
    } else if (const auto eq = line.find('='); eq != std::string::npos) {
      sections[section].emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  return sections;
}

class StandinReplies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = std::make_unique<StandinProcess>(); }
  static void TearDownTestSuite() { standin_.reset(); }
  // Each test stops at once, with the log attached, when the shared process never reported its
  // ports.
  void SetUp() override { ASSERT_TRUE(standin_->Ready()) << standin_->Log(); }
  Reply Portal(const std::string& path) {
    return Fetch(standin_->Portal() + path, Trusting(standin_->CaFile()));
  }
  static inline std::unique_ptr<StandinProcess> standin_;
};

}  // namespace

// Over TLS 1.2, verified against the authority the stand-in wrote: every channel of the list
// resolves to its live playlist and has a programme name; an unknown id is not found.
TEST_F(StandinReplies, PortalChannelsResolveToPlaylistsAndProgrammes) {
  const Reply list = Portal("/radio/channelList.do");
  ASSERT_EQ(list.result, CURLE_OK) << curl_easy_strerror(list.result);
  ASSERT_EQ(list.status, 200);
  const auto channels = AllMatches(ChannelPattern, list.body);
  // Requires at least 4 channels.
  ASSERT_GE(channels.size(), 4u) << list.body;

  bool kiss = false, taChung = false, nantou = false;
  for (const auto& channel : channels) {
    const std::string& title = channel[1];
    const std::string& id = channel[2];
    SCOPED_TRACE(title);
    ASSERT_FALSE(id.empty());
    // The title becomes an ini key, and ParseIni splits at the first '='. A '=' in a title would
    // break the comparison with the Radio section.
    EXPECT_EQ(title.find('='), std::string::npos) << "a title is a key of the configuration file";
    kiss = kiss || title.find("KISS") != std::string::npos;
    taChung = taChung || title.find("大眾廣播") != std::string::npos;
    nantou = nantou || title.find("南投廣播") != std::string::npos;

    const std::string address = FirstGroup(StreamPattern, Portal("/radio/cp.do?id=" + id).body);
    EXPECT_EQ(address, standin_->Http() + "/hls/" + id + "/live.m3u8");
    const Reply playlist = Fetch(address);
    EXPECT_EQ(playlist.status, 200);
    // An rfind at position 0 that returns 0 is a starts-with check.
    EXPECT_EQ(playlist.body.rfind("#EXTM3U", 0), 0u);
    EXPECT_FALSE(
        FirstGroup(ProgrammePattern, Portal("/radio/getNowProgram.do?id=" + id).body).empty());
  }
  EXPECT_TRUE(kiss && taChung && nantou) << "the song lookup needs all three kinds of KISS channel";

  // The player's stream request carries a header line without a colon; it must not cost
  // the reply. curl sends a CR LF inside a header verbatim, which puts that line on its own.
  FetchOptions streamRequest = Trusting(standin_->CaFile(), true);
  // libcurl sends each string as given, so the embedded CR LF puts the text after it on a line of
  // its own.
  streamRequest.headers = {
      "Accept: application/json",
      "Pragma: no-cache\r\n_mofquEnnnwoVsaigo=Nm1Hk9YbWa4ChF0m%5TWc8YaM7qXz9LzYa",
      "Referer: " + standin_->Portal() + "/radio/index.do"};
  // This request follows redirects, unlike Portal().
  const Reply stream =
      Fetch(standin_->Portal() + "/radio/cp.do?id=" + channels[0][2], streamRequest);
  EXPECT_EQ(stream.status, 200);
  EXPECT_FALSE(FirstGroup(StreamPattern, stream.body).empty()) << stream.body;

  // A station of another section sends its address as the id, unencoded.
  const Reply unknown =
      Portal("/radio/getNowProgram.do?id=" + standin_->Http() + "/hls/98/live.m3u8");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(Portal("/radio/cp.do?id=no-such-channel").status, 404);
}

TEST_F(StandinReplies, ServerKeyStaysPrivateAndUntrustedClientsAreRefused) {
  struct stat key {};
  ASSERT_EQ(stat((standin_->Dir() / "server-key.pem").c_str(), &key), 0);
  // No group or other permission bits may be set: 0600 passes, and 0644 fails.
  EXPECT_EQ(key.st_mode & 0077, 0u);
  EXPECT_FALSE(fs::exists(standin_->Dir() / "ca-key.pem"));
  // Without the stand-in's authority the system store must not trust the portal.
  const Reply untrusted = Fetch(standin_->Portal() + "/radio/channelList.do");
  EXPECT_NE(untrusted.result, CURLE_OK);
}

// Enough entries for the entry the player picks by station name (0, 2 or 4), each cleaned
// of markup and clock time down to the song.
TEST_F(StandinReplies, SongPageEntriesCleanToSongTexts) {
  const Reply page = Fetch(standin_->Http() + "/info/");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.contentType.find("charset=utf-8"), std::string::npos);
  const auto entries = AllMatches(SongPattern, page.body);
  ASSERT_GE(entries.size(), 5u) << page.body;
  for (const auto& entry : entries) {
    // Tags go first, then a clock time together with the whitespace around it. For example,
    // "X<b>Song</b> 12:34 " becomes "XSong 12:34 " and then "XSong".
    const std::string song = RemoveAll(R"re(\s+\d+:\d+\s+)re", RemoveAll("<.*?>", entry[1]));
    SCOPED_TRACE(entry[1]);
    EXPECT_EQ(song.rfind("現在播放：", 0), 0u);
    // A byte-length check: the text must hold more than the label alone.
    EXPECT_GT(song.size(), std::string("現在播放：").size());
    EXPECT_EQ(song.find('<'), std::string::npos);
    EXPECT_TRUE(AllMatches(R"re(\d+:\d+)re", song).empty()) << song;
  }
}

TEST_F(StandinReplies, VersionAndDownloadPage) {
  const Reply version = Fetch(standin_->Http() + "/WavelarkU");
  ASSERT_EQ(version.status, 200);
  // The text up to the first comma, or the whole body when there is no comma.
  EXPECT_EQ(version.body.substr(0, version.body.find(',')), "6.00");
  const Reply download = Fetch(standin_->Http() + "/download");
  EXPECT_EQ(download.status, 200);
  EXPECT_NE(download.body.find("Wavelark U"), std::string::npos);
}

TEST(StandinRelease, PublishesTheVersionItIsGiven) {
  // Runs a process of its own, apart from the suite's shared one.
  StandinProcess standin({"--release", "6.10"});
  ASSERT_TRUE(standin.Ready()) << standin.Log();
  const Reply version = Fetch(standin.Http() + "/WavelarkU");
  EXPECT_EQ(version.body.substr(0, version.body.find(',')), "6.10");
}

// The sample is in the player's format and names exactly what the services offer.
TEST_F(StandinReplies, IniSampleNamesTheStationsItServes) {
  const std::string bytes = ReadFile(standin_->Dir() / "wavelark.ini.sample");
  ASSERT_GE(bytes.size(), 2u);
  // The UTF-16LE byte-order mark.
  ASSERT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
  ASSERT_EQ(bytes.size() % 2, 0u);
  // Stepping by 2 from index 2 keeps i on code-unit boundaries. Each LF unit (0A 00) must follow a
  // CR unit (0D 00).
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == '\n' && bytes[i + 1] == 0) {
      // Keeps the CR check from reaching back into the byte-order mark.
      ASSERT_GE(i, 4u);
      EXPECT_EQ(bytes.substr(i - 2, 2), std::string("\r\0", 2)) << "LF without CR at " << i;
    }
  }
  auto ini = ParseIni(Utf16LeToUtf8(bytes));
  for (const char* section : {"Radio", "OtherRadio", "AppleHLS", "Favorites", "Default"})
    EXPECT_TRUE(ini.count(section)) << section;

  std::vector<std::pair<std::string, std::string>> portal;
  for (const auto& channel : AllMatches(
           ChannelPattern,
           Fetch(standin_->Portal() + "/radio/channelList.do", Trusting(standin_->CaFile())).body))
    portal.emplace_back(channel[1], channel[2]);
  // Vector comparison, so the titles, ids and their order must all match the portal's.
  EXPECT_EQ(ini["Radio"], portal);

  // The streams of these sections need the generated audio.
  ASSERT_TRUE(standin_->WaitForMedia());
  for (const char* section : {"OtherRadio", "AppleHLS"}) {
    ASSERT_FALSE(ini[section].empty()) << section;
    for (const auto& [title, address] : ini[section]) {
      SCOPED_TRACE(title);
      // Streams keep sending, so the 500 ms limit ends each transfer. Only the status and a
      // non-empty body are checked, not the result.
      const Reply reply = Fetch(address, WithTimeout(500));
      EXPECT_EQ(reply.status, 200);
      EXPECT_FALSE(reply.body.empty());
    }
  }
  // When a key repeats, the map keeps its first value.
  std::map<std::string, std::string> favorites(ini["Favorites"].begin(), ini["Favorites"].end());
  for (int slot = 1; slot <= 9; ++slot) EXPECT_TRUE(favorites.count(std::to_string(slot)));
  bool defaultIsPortal = false;
  // operator[] inserts "" for a missing MyRadio, and that matches no non-empty title.
  for (const auto& [title, id] : portal) defaultIsPortal |= title == favorites["MyRadio"];
  EXPECT_TRUE(defaultIsPortal) << favorites["MyRadio"];
}
