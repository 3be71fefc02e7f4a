// Resolution and playback start on a window of the test's own: what reaches the window, the
// clipboard and the player, in which order, and what a failure leaves behind.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "StationThreadsTestSupport.h"
#include "platform/LicenseText.h"
#include "services/srcThreadPlaySite.h"
#include "WavHeader.h"

namespace {

using namespace std::chrono_literals;

// The status texts come as UTF-16 constants and are converted once, so they can be compared with
// the window's recorded call strings.
const QString kFetching = QString::fromUtf16(kStatusFetching);
const QString kReady = QString::fromUtf16(kStatusReady);

// Whether no start's thread is left: each frees itself as it ends.
bool NoStartUnderWay() {
  // On Linux each thread of the process has a directory under /proc/self/task, and its comm file
  // holds the thread's name.
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(id + "/comm"));
    // comm ends with a newline, hence trimmed(); a thread with the start thread's name means a
    // start is still running.
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == kPlaySiteThreadName) return false;
  }
  return true;
}

class PlaySiteTest : public StationThreadsTest {
 protected:
  void SetUp() override {
    StationThreadsTest::SetUp();
    ASSERT_TRUE(FFolder.isValid());
    FOldCurrent = QDir::currentPath();
    // Working in a fresh temporary folder lets the tests create or remove the licence file without
    // touching the real working directory.
    QDir::setCurrent(FFolder.path());
    // The licence is in place unless a test says otherwise.
    QFile licence(kLicenseFileName);
    // Opening the file for writing creates it empty; it is closed when licence goes out of scope
    // at the end of SetUp.
    ASSERT_TRUE(licence.open(QIODevice::WriteOnly));
  }
  void TearDown() override {
    // The directory is put back before the base teardown, undoing the steps in the reverse of
    // SetUp's order.
    QDir::setCurrent(FOldCurrent);
    StationThreadsTest::TearDown();
  }

  // One Update sets every station field together. The tests use core 1 for the portal route, 2 for
  // a direct address and 3 for HLS.
  void Station(int8_t core, const QString& site, const QString& siteId) {
    myPlayState().Update([&](TPlayStateFields& s) {
      s.iNowCore = core;
      s.sSite = site;
      s.sSiteID = siteId;
      s.isEmbedd = 1;
    });
  }

  QTemporaryDir FFolder;
  QString FOldCurrent;
  // The SDL disk driver writes audio to a file instead of a device, and /dev/null discards it, so
  // playback needs no sound hardware.
  TScopedEnv FAudio{"SDL_AUDIODRIVER", "disk"};
  TScopedEnv FCapture{"SDL_DISKAUDIOFILE", "/dev/null"};
};

TEST_F(PlaySiteTest, StartUpPassAsksNoOneAndPreparesThePlayer) {
  TLoopbackServer portal([](const QByteArray&) { return HttpReply("200 OK", "{}"); });
  TScopedEnv base("WAVELARK_PORTAL", portal.BaseAddress());
  Station(1, "Start", {});

  TThreadPlaySite::Start();
  ASSERT_TRUE(PumpUntil([&] { return FWindow.Calls.contains("panel1=" + kReady); }));
  // Even with nothing to resolve, the start shows the fetching status, empties the clipboard and
  // then shows ready, in that order.
  EXPECT_EQ(FWindow.Calls, (QStringList{"panel1=" + kFetching, "clipboard=", "panel1=" + kReady}));
  EXPECT_TRUE(portal.Requests().isEmpty());
  // The player is always prepared: its library is loaded, its read timeout is set to 60000, and
  // video is off.
  EXPECT_TRUE(FWindow.Player().AVLibLoaded());
  EXPECT_EQ(FWindow.Player().ReadTimeout(), 60000);
  EXPECT_TRUE(FWindow.Player().DisableVideo());
}

TEST_F(PlaySiteTest, PortalChannelEmptiesTheClipboardThenPutsTheAddressThere) {
  TLoopbackServer portal([](const QByteArray&) {
    return HttpReply("200 OK", R"({"_adc":"http://127.0.0.1:9/hls/7/live.m3u8","x":1})");
  });
  TScopedEnv base("WAVELARK_PORTAL", portal.BaseAddress());
  Station(1, "新聞台", "7");

  TThreadPlaySite::Start();
  ASSERT_TRUE(PumpUntil([&] { return FWindow.Calls.contains("panel1=" + kReady); }));
  EXPECT_EQ(FWindow.Calls, (QStringList{"panel1=" + kFetching, "clipboard=",
                                        "clipboard=http://127.0.0.1:9/hls/7/live.m3u8",
                                        "panel1=" + kReady}));
  // The resolved address is stored in the play state, copied to the clipboard and handed to the
  // player; the single portal request carries the site id as its id.
  EXPECT_EQ(myPlayState().Snapshot().sM3U8, "http://127.0.0.1:9/hls/7/live.m3u8");
  EXPECT_EQ(FWindow.Player().FileName(), "http://127.0.0.1:9/hls/7/live.m3u8");
  ASSERT_EQ(portal.Requests().size(), 1);
  EXPECT_TRUE(portal.Requests()[0].startsWith("GET /radio/cp.do?id=7 "));
}

TEST_F(PlaySiteTest, StationTitledStartIsNeverResolved) {
  TLoopbackServer portal([](const QByteArray&) { return HttpReply("200 OK", R"({"_adc":"x"})"); });
  TScopedEnv base("WAVELARK_PORTAL", portal.BaseAddress());
  // The title "Start" skips resolution even when a site id is present, so the portal gets no
  // request and sM3U8 stays empty.
  Station(1, "Start", "7");
  TThreadPlaySite::Start();
  ASSERT_TRUE(PumpUntil([&] { return FWindow.Calls.contains("panel1=" + kReady); }));
  EXPECT_TRUE(portal.Requests().isEmpty());
  EXPECT_EQ(myPlayState().Snapshot().sM3U8, "");
}

TEST_F(PlaySiteTest, DirectAndHlsAddressesPlayAsTheyStandAndOnlyHlsTakesTheClipboard) {
  Station(2, "MP3", "http://127.0.0.1:9/a.mp3");
  TThreadPlaySite::Start();
  ASSERT_TRUE(PumpUntil([&] { return FWindow.Player().FileName() == "http://127.0.0.1:9/a.mp3"; }));
  // Pumping a little longer gives any late call time to arrive before the exact list is checked;
  // neither address ever shows the ready status.
  PumpFor(100ms);
  EXPECT_EQ(FWindow.Calls, QStringList{"panel1=" + kFetching});

  FWindow.Calls.clear();
  Station(3, "HLS", "http://127.0.0.1:9/b.m3u8");
  TThreadPlaySite::Start();
  ASSERT_TRUE(PumpUntil([&] { return FWindow.Player().FileName() == "http://127.0.0.1:9/b.m3u8"; }));
  PumpFor(100ms);
  EXPECT_EQ(FWindow.Calls,
            (QStringList{"panel1=" + kFetching, "clipboard=http://127.0.0.1:9/b.m3u8"}));
}

// A portal that answers only when the test lets it, and at the latest after 10 s.
class THeldPortal {
 public:
  THeldPortal()
      : FServer([this](const QByteArray&) {
          std::unique_lock lock(FLock);
          // The handler blocks the server's thread until Release or for at most 10 s, so a missed
          // release ends the wait instead of hanging the test.
          FReleased.wait_for(lock, 10s, [this] { return FRelease; });
          FAnswered = true;
          return HttpReply("200 OK", R"({"_adc":"http://127.0.0.1:9/hls/7/live.m3u8"})");
        }) {}
  // Releasing here lets a handler that is still waiting return before FServer stops its thread.
  ~THeldPortal() { Release(); }
  void Release() {
    std::lock_guard lock(FLock);
    FRelease = true;
    FReleased.notify_all();
  }
  QString BaseAddress() const { return FServer.BaseAddress(); }
  // The server records a request on arrival, so Asked turns true while the answer is still held
  // back.
  bool Asked() const { return !FServer.Requests().isEmpty(); }
  bool Answered() {
    std::lock_guard lock(FLock);
    return FAnswered;
  }

 private:
  std::mutex FLock;
  std::condition_variable FReleased;
  bool FRelease = false;   // guarded by FLock
  bool FAnswered = false;  // guarded by FLock
  TLoopbackServer FServer;  // last: its thread stops before what the handler uses goes
};

TEST_F(PlaySiteTest, WhileThePortalAnswersTheMainThreadIsFreeAndWhatComesAfterWinsOverTheAnswer) {
  struct TCase {
    const char* name;
    std::function<void()> meanwhile;  // on the main thread, before the answer
    std::string playing;                           // the player's address at the end
  };
  // Both cases run after the request has been made and before the portal answers; each must leave
  // the player on its own address and keep the late answer out.
  const TCase cases[] = {
      {"the user's stop", [] { TThreadPlaySite::SupersedeAll(); }, ""},
      {"a later start",
       [this] {
         Station(2, "MP3", "http://127.0.0.1:9/a.mp3");
         TThreadPlaySite::Start();
       },
       "http://127.0.0.1:9/a.mp3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    THeldPortal portal;
    TScopedEnv base("WAVELARK_PORTAL", portal.BaseAddress());
    FWindow.Calls.clear();
    Station(1, "新聞台", "7");
    TThreadPlaySite::Start();
    ASSERT_TRUE(PumpUntil([&] { return portal.Asked(); }));
    // The main thread runs on while the worker waits: the first steps are done.
    ASSERT_TRUE(PumpUntil([&] { return FWindow.Calls.size() == 2; }));
    EXPECT_EQ(FWindow.Calls, (QStringList{"panel1=" + kFetching, "clipboard="}));
    EXPECT_FALSE(portal.Answered()) << "the main thread waited for the portal";

    c.meanwhile();
    portal.Release();
    // Waiting for the answer and for the worker thread to end means the checks below see the final
    // state, not a state in which the answer is still on its way.
    ASSERT_TRUE(PumpUntil([&] { return portal.Answered() && NoStartUnderWay(); }));
    EXPECT_EQ(FWindow.Clipboard, QString()) << "the late answer reaches no clipboard";
    EXPECT_FALSE(FWindow.Calls.contains("panel1=" + kReady)) << FWindow.Calls.join('|').toStdString();
    EXPECT_EQ(FWindow.Player().FileName(), c.playing);
  }
}

// A second of a 16-bit stereo 44.1 kHz tone as a WAV file.
QByteArray ToneWav() {
  constexpr int kRate = 44100;
  QByteArray samples;
  for (int i = 0; i < kRate; ++i) {
    // Each frame is two little-endian 16-bit samples, 16 * 256 + i % 64. 44100 frames of 4 bytes
    // each give 176400 data bytes, and this size goes into the header.
    const char frame[4] = {static_cast<char>(i % 64), 16, static_cast<char>(i % 64), 16};
    samples.append(frame, 4);
  }
  const std::string header = StereoWavHeader(kRate, static_cast<uint32_t>(samples.size()));
  return QByteArray::fromStdString(header) + samples;
}

TEST_F(PlaySiteTest, TheStationPickedLastPlaysWhileAnEarlierOneIsStillConnecting) {
  // The earlier station's server takes the request and never answers.
  TLoopbackServer hanging([](const QByteArray&) { return QByteArray(); });
  const QByteArray wav = ToneWav();
  TLoopbackServer healthy([&](const QByteArray&) {
    return HttpReply("200 OK", wav, {"Content-Type: audio/wav"});
  });
  const QString healthyAddress = healthy.BaseAddress() + "/b.wav";

  Station(2, "Hanging", hanging.BaseAddress() + "/a.mp3");
  TThreadPlaySite::Start();
  // Waiting until the hanging server holds the request makes the second start overlap the first
  // one's connection attempt.
  ASSERT_TRUE(PumpUntil([&] { return !hanging.Requests().isEmpty(); }));
  Station(2, "Healthy", healthyAddress);
  TThreadPlaySite::Start();
  // psPlay is reached only if the healthy WAV is read and decoded; the healthy server also gets
  // exactly one request.
  ASSERT_TRUE(PumpUntil([&] { return FWindow.Player().PlayState() == psPlay; }));
  EXPECT_EQ(FWindow.Player().FileName(), healthyAddress.toStdString());
  EXPECT_EQ(healthy.Requests().size(), 1);
}

TEST_F(PlaySiteTest, LicenceThatCannotBeWrittenEndsTheStart) {
  QFile::remove(kLicenseFileName);
  // With the licence file gone and the window refusing to write it, the start ends after the
  // fetching status, and the player never gets an address.
  FWindow.LicenceWritable = false;
  Station(2, "MP3", "http://127.0.0.1:9/a.mp3");
  TThreadPlaySite::Start();
  ASSERT_TRUE(PumpUntil([&] { return !FWindow.Calls.isEmpty() && NoStartUnderWay(); }));
  EXPECT_EQ(FWindow.Calls, QStringList{"panel1=" + kFetching});
  EXPECT_EQ(FWindow.Player().FileName(), "");
}

TEST_F(PlaySiteTest, MissingLicenceIsWrittenFirst) {
  QFile::remove(kLicenseFileName);
  Station(2, "MP3", "http://127.0.0.1:9/a.mp3");
  TThreadPlaySite::Start();
  ASSERT_TRUE(PumpUntil([&] { return FWindow.Player().FileName() == "http://127.0.0.1:9/a.mp3"; }));
  // The "ExDLL" call comes right after the fetching status, so the missing licence is written
  // before playback begins.
  EXPECT_EQ(FWindow.Calls, (QStringList{"panel1=" + kFetching, "ExDLL"}));
}

}  // namespace
