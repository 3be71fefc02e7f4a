// The programme and song-title lookups: what the pages and replies of the outside services
// turn into in status panel 0 and the tray tip, on a window of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "StationThreadsTestSupport.h"
#include "services/srcThreadGetNowProgram.h"
#include "services/srcThreadGetSongName.h"

namespace {

// The song page names its character set, as the real one does.
QByteArray PageReply(const QByteArray& status, const QString& page) {
  // The body is encoded as UTF-8 to match the charset the header declares, so the Chinese text
  // arrives intact.
  return HttpReply(status, page.toUtf8(), {"Content-Type: text/html; charset=utf-8"});
}

// Each entry ends with a newline before "</div>"; the last page case shows that an entry without
// this white space is not found.
QString Entry(const QString& text) { return "<span>" + text + "</span>\n</div>"; }

struct TSongCase {
  const char* Fault;  // what the case pins
  QString Page;
  QString Station;
  std::optional<QString> Shown;
};

// The five entries are numbered 零 to 四, so each case can tell which position was chosen.
const QString kFiveEntries = Entry("現在播放：零") + Entry("現在播放：一") + Entry("現在播放：二") +
                             Entry("現在播放：三") + Entry("現在播放：四");

class SongTextTest : public ::testing::TestWithParam<TSongCase> {};

TEST_P(SongTextTest, PicksAndCleansTheStationsEntry) {
  const TSongCase& c = GetParam();
  // SongEntries pulls the entries out of the page, and ChooseSongText picks one for the station;
  // nullopt means nothing is to be shown.
  EXPECT_EQ(ChooseSongText(SongEntries(c.Page), c.Station), c.Shown) << c.Fault;
}

// The cases pin the choice: a station whose name contains 大眾廣播 takes entry 0, even when 南投廣播 is in
// the name too; 南投廣播 takes entry 2; any other station takes entry 4. Too few entries give nullopt,
// while a page without any entry block gives the station name.
INSTANTIATE_TEST_SUITE_P(
    Pages, SongTextTest,
    ::testing::Values(
        TSongCase{"大眾廣播 takes the first entry", kFiveEntries, "KISS 大眾廣播", "現在播放：零"},
        TSongCase{"南投廣播 takes the third", kFiveEntries, "KISS 南投廣播", "現在播放：二"},
        TSongCase{"both names: 大眾廣播 wins", kFiveEntries, "大眾廣播 南投廣播", "現在播放：零"},
        TSongCase{"any other station takes the fifth", kFiveEntries, "KISS 網路", "現在播放：四"},
        TSongCase{"too few entries: nothing is shown",
                  Entry("現在播放：零") + Entry("現在播放：一") + Entry("現在播放：二"), "KISS 網路",
                  std::nullopt},
        TSongCase{"no block at all: the station name", "<p>維修中</p>", "KISS 網路", "KISS 網路"},
        TSongCase{"an empty page: the station name", "", "KISS 大眾廣播", "KISS 大眾廣播"},
        TSongCase{"tags on one line go",
                  Entry("現在播放：<b>夜航</b> - <i>海岸線</i>"), "大眾廣播", "現在播放：夜航 - 海岸線"},
        TSongCase{"markup broken over two lines is no entry: the line ends the block",
                  Entry("現在播放：<b\nclass=x>夜航"), "大眾廣播", "大眾廣播"},
        TSongCase{"a clock time between blanks goes", Entry("現在播放：夜航 12:30 海岸線"), "大眾廣播",
                  "現在播放：夜航海岸線"},
        TSongCase{"a clock time at the very end stays", Entry("現在播放：夜航 12:30"), "大眾廣播",
                  "現在播放：夜航 12:30"},
        TSongCase{"no white space before the closing div: no entry",
                  "<span>現在播放：夜航</span></div>", "大眾廣播", "大眾廣播"}));

class LookupTest : public StationThreadsTest {
 protected:
  // Runs a lookup on a thread of its own, turning the event loop meanwhile, then once more.
  static bool RunLookup(bool (*lookup)()) {
    // The lookup runs on a thread of its own while PumpUntil keeps the event loop turning, so
    // calls it hands to the main thread can run; the last processEvents delivers anything queued
    // after done was set.
    std::atomic<bool> done{false};
    bool answered = false;
    std::thread worker([&] {
      answered = lookup();
      done = true;
    });
    PumpUntil([&] { return done.load(); });
    // Joining before answered is read makes the worker's write to it visible here.
    worker.join();
    QCoreApplication::processEvents();
    return answered;
  }
};

TEST_F(LookupTest, ProgrammeFoundIsKeptAndShown) {
  TLoopbackServer portal([](const QByteArray&) { return HttpReply("200 OK", R"({"programName":"午後音樂盒"})"); });
  TScopedEnv base("WAVELARK_PORTAL", portal.BaseAddress());
  myPlayState().Update([](TPlayStateFields& s) { s.sSiteID = "98"; });

  // The lookup asks for the site id held in myPlayState (98 here), stores the name it gets and
  // signals the window once, as doSomeThing(3).
  ASSERT_TRUE(RunLookup(&TThreadGetNowProgram::Lookup));
  EXPECT_EQ(myPlayState().Snapshot().sNowProgram, "午後音樂盒");
  EXPECT_EQ(FWindow.Calls, QStringList{"doSomeThing(3)"});
  ASSERT_EQ(portal.Requests().size(), 1);
  EXPECT_TRUE(portal.Requests()[0].startsWith("GET /radio/getNowProgram.do?id=98 "));
}

// A reply that names no programme (or an empty one) leaves the panel to the stream's title
// or the station's name.
TEST_F(LookupTest, ReplyNamingNoProgrammeAndAFailedRequestChangeNothing) {
  TLoopbackServer portal([](const QByteArray& head) {
    if (head.contains("id=1 ")) return HttpReply("200 OK", R"({"data":null})");
    if (head.contains("id=2 ")) return HttpReply("200 OK", R"({"programName":""})");
    return HttpReply("404 Not Found", "gone");
  });
  TScopedEnv base("WAVELARK_PORTAL", portal.BaseAddress());
  for (const char* id : {"1", "2", "3"}) {
    SCOPED_TRACE(id);
    myPlayState().Update([&](TPlayStateFields& s) {
      s.sSiteID = id;
      s.sNowProgram = "這一台的節目";
    });
    // The two 200 replies count as answered and only the 404 returns false, yet in none of the
    // three cases is the stored programme changed or the window called.
    EXPECT_EQ(RunLookup(&TThreadGetNowProgram::Lookup), std::string(id) != "3");
    EXPECT_EQ(myPlayState().Snapshot().sNowProgram, "這一台的節目");
    EXPECT_TRUE(FWindow.Calls.isEmpty()) << FWindow.Calls.join('|').toStdString();
  }
}

TEST_F(LookupTest, AnswerForAStationNoLongerPlayingIsDropped) {
  // The handler runs on the server thread while the request is in flight, so the site id changes
  // between the request and its answer.
  TLoopbackServer portal([](const QByteArray&) {
    // Another station is picked while the answer is on its way.
    myPlayState().Update([](TPlayStateFields& s) { s.sSiteID = "156"; });
    return HttpReply("200 OK", R"({"programName":"午後音樂"})");
  });
  TScopedEnv base("WAVELARK_PORTAL", portal.BaseAddress());
  myPlayState().Update([](TPlayStateFields& s) { s.sSiteID = "88"; });

  ASSERT_TRUE(RunLookup(&TThreadGetNowProgram::Lookup));
  // The answer was asked for id 88, and 156 is playing by the time it arrives, so it is dropped:
  // nothing is stored.
  EXPECT_EQ(myPlayState().Snapshot().sNowProgram, "");
  EXPECT_TRUE(FWindow.Calls.isEmpty()) << FWindow.Calls.join('|').toStdString();
}

TEST_F(LookupTest, SongFoundGoesToThePanelAndTheTip) {
  TLoopbackServer page([](const QByteArray&) { return PageReply("200 OK", kFiveEntries); });
  TScopedEnv base("WAVELARK_SONGPAGE", page.BaseAddress());
  // 南投廣播 in the title selects the third entry, 現在播放：二, which panel 0 shows before the caption
  // call.
  FWindow.Station = "KISS RADIO 南投廣播電台";

  ASSERT_TRUE(RunLookup(&TThreadGetSongName::Lookup));
  EXPECT_EQ(FWindow.Calls, (QStringList{"panel0=現在播放：二", "caption=2"}));
}

TEST_F(LookupTest, PageWithoutEntriesShowsTheStationAndTheTipSaysPlaying) {
  TLoopbackServer page([](const QByteArray&) { return PageReply("200 OK", "<p>節目資訊暫停更新</p>"); });
  TScopedEnv base("WAVELARK_SONGPAGE", page.BaseAddress());
  FWindow.Station = "KISS RADIO 網路音樂台";

  ASSERT_TRUE(RunLookup(&TThreadGetSongName::Lookup));
  // Without entries, panel 0 gets the station name and the caption call carries "1" instead of the
  // "2" a found song gives.
  EXPECT_EQ(FWindow.Calls, (QStringList{"panel0=KISS RADIO 網路音樂台", "panel0=KISS RADIO 網路音樂台",
                                        "caption=1"}));
}

TEST_F(LookupTest, TooFewEntriesOrAFailedPageLeaveEverythingAsItWas) {
  // Two entries are too few for a station that needs the fifth, and a 500 status fails the
  // request; neither may touch the window.
  for (const QByteArray& reply :
       {PageReply("200 OK", Entry("現在播放：零") + Entry("現在播放：一")),
        PageReply("500 Internal Server Error", kFiveEntries)}) {
    TLoopbackServer page([reply](const QByteArray&) { return reply; });
    TScopedEnv base("WAVELARK_SONGPAGE", page.BaseAddress());
    FWindow.Station = "KISS RADIO 網路音樂台";
    RunLookup(&TThreadGetSongName::Lookup);
    EXPECT_TRUE(FWindow.Calls.isEmpty()) << reply.left(20).toStdString();
  }
}

TEST_F(LookupTest, LookupFinishingAfterTheWindowWentIsDropped) {
  TLoopbackServer portal([](const QByteArray&) { return HttpReply("200 OK", R"({"programName":"x"})"); });
  TScopedEnv base("WAVELARK_PORTAL", portal.BaseAddress());
  // Unregistering the fake stands for a window that has gone: the lookup still answers true, but
  // its result reaches no window.
  SetActiveStationWindow(nullptr);
  ASSERT_TRUE(RunLookup(&TThreadGetNowProgram::Lookup));
  EXPECT_TRUE(FWindow.Calls.isEmpty());
}

}  // namespace
