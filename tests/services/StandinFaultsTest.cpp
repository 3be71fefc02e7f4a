// Fault switches, the command line and shutdown of the stand-in.
#include <gtest/gtest.h>

#include "StandinHarness.h"

using namespace standin_test;

namespace {

const char* const ChannelPattern = R"re({"channel_title":"(.*?)",.*?,"channel_id":"(.*?)",.*?})re";

struct Observed {
  long portal;    // status of the channel list
  long songPage;  // status of /info/
  long version;   // status of /WavelarkU
};

struct WebFaultCase {
  const char* faults;
  Observed expected;
};

Observed Observe(const StandinProcess& standin) {
  return {Fetch(standin.Portal() + "/radio/channelList.do", Trusting(standin.CaFile())).status,
          Fetch(standin.Http() + "/info/").status, Fetch(standin.Http() + "/WavelarkU").status};
}

}  // namespace

TEST(StandinFaults, WebFaultsHitTheServicesTheyAimAt) {
  const WebFaultCase cases[] = {
      {"error", {500, 500, 500}},
      {"error=503@portal", {503, 200, 200}},
      {"error=404@songpage,redirect@version", {200, 404, 302}},
      {"redirect", {302, 302, 302}},
      {"slow=1@version", {200, 200, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    StandinProcess standin({"--faults", c.faults});
    ASSERT_TRUE(standin.Ready()) << standin.Log();
    const Observed seen = Observe(standin);
    EXPECT_EQ(seen.portal, c.expected.portal);
    EXPECT_EQ(seen.songPage, c.expected.songPage);
    EXPECT_EQ(seen.version, c.expected.version);
  }
}

// A redirect leads back to the same address, which then answers: a client that follows
// redirects (the portal requests) gets the real reply.
TEST(StandinFaults, RedirectIsFollowedToTheRealReply) {
  StandinProcess standin({"--faults", "redirect@portal"});
  ASSERT_TRUE(standin.Ready()) << standin.Log();
  const std::string url = standin.Portal() + "/radio/cp.do?id=98";
  const Reply first = Fetch(url, Trusting(standin.CaFile()));
  EXPECT_EQ(first.status, 302);
  EXPECT_EQ(first.location.rfind(url + "&", 0), 0u) << first.location;
  const Reply followed = Fetch(url, Trusting(standin.CaFile(), true));
  EXPECT_EQ(followed.status, 200);
  EXPECT_NE(followed.body.find("\"_adc\":\""), std::string::npos) << followed.body;
}

TEST(StandinFaults, NoMatchLeavesOutWhatThePlayerLooksFor) {
  StandinProcess standin({"--faults", "nomatch"});
  ASSERT_TRUE(standin.Ready()) << standin.Log();
  const FetchOptions tls = Trusting(standin.CaFile());
  const Reply list = Fetch(standin.Portal() + "/radio/channelList.do", tls);
  EXPECT_EQ(list.status, 200);
  EXPECT_TRUE(AllMatches(ChannelPattern, list.body).empty());
  EXPECT_EQ(Fetch(standin.Portal() + "/radio/cp.do?id=98", tls).body.find("_adc"),
            std::string::npos);
  EXPECT_EQ(Fetch(standin.Portal() + "/radio/getNowProgram.do?id=98", tls).body.find("programName"),
            std::string::npos);
  EXPECT_EQ(Fetch(standin.Http() + "/info/").body.find("現在播放："), std::string::npos);
  const Reply version = Fetch(standin.Http() + "/WavelarkU");
  EXPECT_EQ(version.status, 200);
  EXPECT_EQ(version.body, "");
}

// Streams that break at once: a dropped connection ends the transfer short, a stalled one
// keeps it open without sending anything.
TEST(StandinFaults, StreamsDropOrStall) {
  {
    StandinProcess standin({"--faults", "drop=0"});
    ASSERT_TRUE(standin.Ready()) << standin.Log();
    ASSERT_TRUE(standin.WaitForMedia());
    const Reply plain = Fetch(standin.Http() + "/stream/tone.mp3", WithTimeout(5000));
    EXPECT_NE(plain.result, CURLE_OK);
    EXPECT_NE(plain.result, CURLE_OPERATION_TIMEDOUT);
    const Reply playlist = Fetch(standin.Http() + "/hls/98/live.m3u8", WithTimeout(5000));
    EXPECT_EQ(playlist.result, CURLE_PARTIAL_FILE);
  }
  {
    StandinProcess standin({"--faults", "stall=0"});
    ASSERT_TRUE(standin.Ready()) << standin.Log();
    ASSERT_TRUE(standin.WaitForMedia());
    const Reply plain = Fetch(standin.Http() + "/stream/tone.aac", WithTimeout(1000));
    EXPECT_EQ(plain.result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, "");
    // The playlist still answers but no longer moves.
    const std::string live = standin.Http() + "/hls/98/live.m3u8";
    const std::string first = Fetch(live).body;
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Fetch(live).body, first);
  }
}

// A source that restarts takes its listeners' connections with it, and for a second after
// that no stream is there at all.
TEST(StandinFaults, ARestartedSourceClosesItsStreamsAndIsAwayForASecond) {
  StandinProcess standin({"--faults", "restart=3"});
  ASSERT_TRUE(standin.Ready()) << standin.Log();
  ASSERT_TRUE(standin.WaitForMedia());
  // A request that falls in the second without a source finds no stream: the next one is
  // taken while the source is up, and the restart after it closes it.
  Reply plain = Fetch(standin.Http() + "/stream/tone.mp3", WithTimeout(5000));
  for (int tries = 0; plain.status == 404 && tries < 5; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    plain = Fetch(standin.Http() + "/stream/tone.mp3", WithTimeout(5000));
  }
  EXPECT_NE(plain.result, CURLE_OK);
  EXPECT_NE(plain.result, CURLE_OPERATION_TIMEDOUT);
  EXPECT_FALSE(plain.body.empty());
  const std::string live = standin.Http() + "/hls/98/live.m3u8";
  EXPECT_EQ(Fetch(live).status, 404);
  EXPECT_EQ(Fetch(standin.Http() + "/stream/tone.aac").status, 404);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(Fetch(live).status, 200);
}

// Streams that never answer, answer with what is no playlist, or break after a given number
// of bytes: closed (cut) or kept open without more (hold).
TEST(StandinFaults, StreamsHangSendGarbageOrBreakAfterBytes) {
  struct Case {
    const char* faults;
    const char* path;  // "segment": the first segment the playlist names
    CURLcode result;
    long status;
    long bodyBytes;
  };
  const Case cases[] = {
      {"hang", "/stream/tone.mp3", CURLE_OPERATION_TIMEDOUT, 0, 0},
      {"hang", "/hls/98/live.m3u8", CURLE_OPERATION_TIMEDOUT, 0, 0},
      {"cut=1000", "/stream/tone.aac", CURLE_PARTIAL_FILE, 200, 1000},
      {"cut=1000", "segment", CURLE_PARTIAL_FILE, 200, 1000},
      {"hold=1000", "/stream/tone.aac", CURLE_OPERATION_TIMEDOUT, 200, 1000},
      {"hold=1000", "segment", CURLE_OPERATION_TIMEDOUT, 200, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.faults) + " " + c.path);
    StandinProcess standin({"--faults", c.faults});
    ASSERT_TRUE(standin.Ready()) << standin.Log();
    ASSERT_TRUE(standin.WaitForMedia());
    std::string path = c.path;
    if (path == "segment") {
      const Reply playlist = Fetch(standin.Http() + "/hls/98/live.m3u8");
      const auto segments = AllMatches(R"(seg/\d+\.ts)", playlist.body);
      ASSERT_FALSE(segments.empty()) << playlist.body;
      path = "/hls/98/" + segments.front()[0];
    }
    const Reply reply = Fetch(standin.Http() + path, WithTimeout(1500));
    EXPECT_EQ(reply.result, c.result);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(static_cast<long>(reply.body.size()), c.bodyBytes);
  }
  StandinProcess garbage({"--faults", "garbage"});
  ASSERT_TRUE(garbage.Ready()) << garbage.Log();
  ASSERT_TRUE(garbage.WaitForMedia());
  const Reply playlist = Fetch(garbage.Http() + "/hls/98/live.m3u8");
  EXPECT_EQ(playlist.status, 200);
  EXPECT_EQ(playlist.body.find("#EXTM3U"), std::string::npos) << playlist.body;
}

TEST(StandinCommandLine, BadArgumentsAndBusyPortsFailClearly) {
  StandinProcess running;
  ASSERT_TRUE(running.Ready()) << running.Log();
  const std::string busyPort = running.Http().substr(running.Http().rfind(':') + 1);
  const fs::path dir = running.Dir().parent_path() / "second";
  const std::string binary = std::string(WL_BIN_DIR) + "/wavelark-standin";
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{binary, "--portal-port", "0"}, "--dir is required"},
      {{binary, "--dir", dir, "--faults", "explode"}, "unknown fault \"explode\""},
      {{binary, "--dir", dir, "--faults", "stall@portal"}, "takes no @service"},
      {{binary, "--dir", dir, "--faults", "hang=3"}, "bad value in fault \"hang=3\""},
      {{binary, "--dir", dir, "--faults", "cut=-1"}, "bad value in fault \"cut=-1\""},
      {{binary, "--dir", dir, "--faults", "restart=1"}, "bad value in fault \"restart=1\""},
      {{binary, "--dir", dir, "--http-port", "70000"}, "bad port"},
      {{binary, "--dir", dir, "--on-air", "--burst-bytes", "-1"}, "bad value \"-1\" after --burst-bytes"},
      {{binary, "--dir", dir, "--portal-port", "0", "--http-port", busyPort}, "cannot listen"},
  };
  const fs::path output = running.Dir().parent_path() / "output.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(RunToEnd(c.arguments, output), 1);
    EXPECT_NE(ReadFile(output).find(c.message), std::string::npos) << ReadFile(output);
    EXPECT_FALSE(fs::exists(dir / "ready"));
  }
  // A second start on the same folder whose port is taken leaves the running one intact.
  const std::string authority = ReadFile(running.Dir() / "ca.pem");
  EXPECT_EQ(
      RunToEnd({binary, "--dir", running.Dir(), "--portal-port", "0", "--http-port", busyPort},
               output),
      1);
  EXPECT_EQ(ReadFile(running.Dir() / "ca.pem"), authority);
  EXPECT_TRUE(fs::exists(running.Dir() / "ready"));
  EXPECT_EQ(Fetch(running.Portal() + "/radio/channelList.do", Trusting(running.CaFile())).status,
            200);

  EXPECT_EQ(RunToEnd({binary, "--help"}, output), 0);
  for (const char* named : {"stall[=SECONDS]", "--on-air", "/control/drop-listeners?stream=NAME"})
    EXPECT_NE(ReadFile(output).find(named), std::string::npos) << named;
}

TEST(StandinLifecycle, TerminationIsCleanAndRemovesTheReadyFlag) {
  StandinProcess standin;
  ASSERT_TRUE(standin.Ready()) << standin.Log();
  ASSERT_TRUE(standin.WaitForMedia());
  // A listener in the middle of a stream must not hold the shutdown up.
  std::thread listener([&] { Fetch(standin.Http() + "/stream/tone.mp3", WithTimeout(20000)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(standin.Stop(), 0) << standin.Log();
  listener.join();
  EXPECT_FALSE(fs::exists(standin.Dir() / "ready"));
  EXPECT_FALSE(fs::exists(standin.Dir() / "media-ready"));
  EXPECT_NE(standin.Log().find("stopped"), std::string::npos);
}
