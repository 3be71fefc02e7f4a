// Network faults through the real program: the window, the player on SDL's disk driver and a
// stand-in started with one fault each. Every fault must end in its own final state, close to
// the time the fault takes, keep the main thread answering, and leave no thread behind.
#include <QDir>
#include <QTimer>

#include <atomic>
#include <iostream>
#include <optional>
#include <string>

#include "PlayingWindowTest.h"

namespace {

using namespace playing;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const QString kFetching = QStringLiteral("取得站台資訊中...");
const QString kReady = QStringLiteral("就緒");
const QString kPlaying = QStringLiteral("播放中");
const QString kEnded = QStringLiteral("結束");

// How late the main thread may answer. A wait on the fault itself would hold it for the
// read limit (3 s here) or more; the shared build machine alone has been seen to delay a tick
// by a few hundred milliseconds, so the bound sits between the two.
constexpr milliseconds kMaxLateness{1000};

// How far the end of a fault may lie from what the fault takes: the shared machine and the
// sanitizer builds start a playback later, and silence is looked for half a second at a time.
constexpr milliseconds kSlack{1500};

// The longest an untimed fault may take to run its course.
constexpr milliseconds kCourseLimit{30000};

// A 20 ms timer on the main thread; records how late its worst tick came.
class TLatenessProbe {
 public:
  TLatenessProbe() {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      FWorst = std::max(FWorst, std::chrono::duration_cast<milliseconds>(now - FLast) - 20ms);
      FLast = now;
    });
    FTimer.start();
  }
  milliseconds Worst() const { return FWorst; }

 private:
  QTimer FTimer;
  Clock::time_point FLast = Clock::now();
  milliseconds FWorst{0};
};

enum class TStation { Portal, Plain, Hls };
enum class TPortal { Trusted, Untrusted, Unresolvable };

// How a fault ends, as the user and the player show it.
enum class TEnd {
  Fetching,     // the stream request failed: the start gave up, panel 1 keeps the fetching text
  Playing,      // the fault was weathered: the station is heard
  OpenFailed,   // the player's open failed
  Ended,        // the station was heard, then the read loop took the end-of-stream path: "結束"
  FallsSilent,  // the station was heard, then the sound stopped with panel 1 keeping its text
  ComesBack,    // as FallsSilent, then heard again: the stream goes on after its gap
};

struct TFaultCase {
  const char* Name;
  std::vector<std::string> Switches;  // the stand-in's
  TStation Station;
  TEnd End;
  QString Panel;                      // text of panel 1 at the end
  // From the listen command to the end, as the fault makes it; none where the end's time
  // hangs on where the fault falls against the player's own waits, and only its course is
  // held to (bounded by kCourseLimit, which keeps a fault from hanging).
  std::optional<milliseconds> Takes;
  TPortal Portal = TPortal::Trusted;
  int ReadTimeoutMs = 0;              // lowered on the player once the window prepared it
  milliseconds Slack = kSlack;        // how far the end may lie from Takes
};

class NetworkFaultsTest : public PlayingWindowTest {
 protected:
  // Plays one fault to its end; returns the time from the listen command to the end.
  milliseconds Run(const TFaultCase& c) {
    standin_test::StandinProcess standin({"--faults", Join(c.Switches)});
    EXPECT_TRUE(standin.Ready() && standin.WaitForMedia()) << standin.Log();
    const QString portal = c.Portal == TPortal::Unresolvable
                               ? QStringLiteral("https://wavelark-nowhere.invalid:8443")
                               : QString::fromStdString(standin.Portal());
    TScopedEnv portalEnv("WAVELARK_PORTAL", c.Station == TStation::Portal ? portal : Services->Base());
    TScopedEnv authority("WAVELARK_CA_FILE", c.Portal == TPortal::Untrusted
                                                 ? QString()
                                                 : QString::fromStdString(standin.CaFile()));
    const std::string address = c.Station == TStation::Plain ? standin.Http() + "/stream/tone.mp3"
                                                             : standin.Http() + "/hls/88/live.m3u8";
    const int rate = c.Station == TStation::Plain ? 44100 : kHlsRate;
    // The last window's device, paused, may keep its capture open: this playback gets a file
    // of its own, so that growth and silence are this playback's.
    QFile::remove(Capture());
    // Each fault is seen as the player meets it, without the window's reconnect.
    TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}, {"直播=" + QString::fromStdString(address)},
                                               {"直播 HLS=" + QString::fromStdString(address)},
                                               {"[Default]", "AutoReconnect=0"}));
    // The start-up pass's own failed open of the empty address is reported first.
    EXPECT_TRUE(PumpUntil([&] { return !form.FFPlayer1->LastErrMsg().empty(); }));
    PumpFor(300ms);
    std::atomic<bool> openFailed{false};
    form.FFPlayer1->SetOnOpenFailed([&](TFFBasePlayer*) { openFailed = true; });
    Platform.FakeClipboard.SetText("before");

    TLatenessProbe probe;
    const QStringList beforeListen = ThreadNames();
    const auto start = Clock::now();
    const auto left = [&] {
      return std::chrono::duration_cast<milliseconds>(start + (c.Takes ? *c.Takes + c.Slack : kCourseLimit) -
                                                      Clock::now());
    };
    Listen(c.Station == TStation::Portal ? "晨星聯播網"
                                         : c.Station == TStation::Plain ? "直播" : "直播 HLS");
    if (c.ReadTimeoutMs > 0) {
      // Only once the window has set its own limit before the open.
      EXPECT_TRUE(PumpUntil([&] { return !form.FFPlayer1->FileName().empty(); }));
      form.FFPlayer1->SetReadTimeout(c.ReadTimeoutMs);
    }
    const auto heard = [&] {
      return PumpUntil([&] {
        return WaitForMoreAudio(0.1, rate) && CaptureBytes() >= rate * tone::kCaptureFrameBytes / 2 && Sounding(Tail(0.5, rate), rate);
      }, left());
    };
    const auto fallsSilent = [&] {
      return PumpUntil([&] { return WaitForMoreAudio(0.5, rate) && tone::Peak(Tail(0.5, rate)) == 0; }, left());
    };
    bool ended = false;
    switch (c.End) {
      case TEnd::Fetching:
        // Once the stream request has failed, the listen's threads end.
        ended = PumpUntil([&] { return Beyond(ThreadNames(), beforeListen).isEmpty(); }, left());
        break;
      case TEnd::Playing:
        ended = PumpUntil([&] { return form.StatusText(1) == kPlaying; }, left()) && heard();
        break;
      case TEnd::OpenFailed:
        ended = PumpUntil([&] { return openFailed.load(); }, left());
        break;
      case TEnd::Ended:
        ended = heard() && PumpUntil([&] { return form.StatusText(1) == kEnded; }, left());
        break;
      case TEnd::FallsSilent:
        ended = heard() && fallsSilent();
        break;
      case TEnd::ComesBack:
        ended = heard() && fallsSilent() && heard();
        break;
    }
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_TRUE(ended) << form.History(1).join('|').toStdString() << " / " << form.FFPlayer1->LastErrMsg()
                       << (c.End == TEnd::Fetching ? " / threads of the listen still there: " : "")
                       << (c.End == TEnd::Fetching ? Beyond(ThreadNames(), beforeListen).join(' ').toStdString()
                                                   : "");
    if (c.Takes) {
      EXPECT_GE(took, *c.Takes - c.Slack) << "the end came before the fault could bring it";
      EXPECT_LE(took, *c.Takes + c.Slack);
    }
    PumpFor(300ms);
    EXPECT_EQ(form.StatusText(1), c.Panel) << form.History(1).join('|').toStdString();
    EXPECT_EQ(openFailed.load(), c.End == TEnd::OpenFailed);
    if (c.End == TEnd::Fetching) {
      EXPECT_EQ(form.FFPlayer1->FileName(), "") << "nothing is opened";
      EXPECT_EQ(Platform.FakeClipboard.Text(), "") << "emptied for the stream request";
    }
    EXPECT_TRUE(ErrorBoxes().isEmpty());
    EXPECT_LE(probe.Worst(), kMaxLateness);
    std::cout << "[ fault    ] " << c.Name << ": ended after " << took.count() << " ms (the fault takes "
              << (c.Takes ? std::to_string(c.Takes->count()) + " ms" : std::string("no set time"))
              << "), main thread late by " << probe.Worst().count() << " ms at most\n";
    return took;
  }

  static std::string Join(const std::vector<std::string>& switches) {
    std::string list;
    for (const auto& s : switches) list += (list.empty() ? "" : ",") + s;
    return list;
  }

  // Plays each fault with a window of its own; after each, the threads the window and the
  // player started must be gone, name by name.
  void RunAll(const std::vector<TFaultCase>& cases) {
    const QStringList baseline = ThreadsAfterAFirstPlayback();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      myPlayState().Reset();
      Run(c);
      Form.reset();
      const auto closed = Clock::now();
      EXPECT_TRUE(PumpUntil([&] { return Beyond(ThreadNames(), baseline).isEmpty(); }, kThreadsGo))
          << "left behind: " << Beyond(ThreadNames(), baseline).join(' ').toStdString();
      std::cout << "[ fault    ] " << c.Name << ": threads gone "
                << std::chrono::duration_cast<milliseconds>(Clock::now() - closed).count()
                << " ms after the window closed\n";
    }
  }

  // A closed window's threads go within this: the player's stop waits out its read thread,
  // held at most by the read limit of a stalled transfer.
  static constexpr milliseconds kThreadsGo{5000};
};

TEST_F(NetworkFaultsTest, PortalFaultsLeaveTheFetchingTextOrPlayWhatTheyCan) {
  RunAll({
      // The stream request gives up at its 10 s limit; the programme lookup, also asking the
      // slow portal, gets its answer when the stand-in gives it at 12 s.
      {"portal slow", {"slow=12@portal"}, TStation::Portal, TEnd::Fetching, kFetching, 12s},
      {"portal 404", {"error=404@portal"}, TStation::Portal, TEnd::Fetching, kFetching, 0s},
      {"portal 500", {"error=500@portal"}, TStation::Portal, TEnd::Fetching, kFetching, 0s},
      // Followed: the open, then half a second of sound.
      {"portal redirects", {"redirect@portal"}, TStation::Portal, TEnd::Playing, kPlaying, 1s},
      {"portal without values", {"nomatch@portal"}, TStation::Portal, TEnd::OpenFailed, kReady, 0s},
      {"untrusted certificate", {}, TStation::Portal, TEnd::Fetching, kFetching, 0s, TPortal::Untrusted},
      {"host does not resolve", {}, TStation::Portal, TEnd::Fetching, kFetching, 0s, TPortal::Unresolvable},
  });
}

TEST_F(NetworkFaultsTest, StreamsThatNeverStartFailTheOpen) {
  RunAll({
      // The read limit, lowered to 3 s.
      {"stream stalls at connect", {"hang"}, TStation::Plain, TEnd::OpenFailed, kFetching, 3s,
       TPortal::Trusted, 3000},
      {"HLS stalls at connect", {"hang"}, TStation::Hls, TEnd::OpenFailed, kFetching, 3s, TPortal::Trusted, 3000},
      {"garbage playlist", {"garbage"}, TStation::Hls, TEnd::OpenFailed, kFetching, 0s},
  });
}

TEST_F(NetworkFaultsTest, StreamsThatBreakWhilePlayingEndOrFallSilent) {
  RunAll({
      // The playlist stops moving at 3 s; playing began three 2 s segments behind its end.
      {"HLS stalls mid-playlist", {"stall=3"}, TStation::Hls, TEnd::FallsSilent, kPlaying, 9s,
       TPortal::Trusted, 3000},
      // About a second of each segment, then a transfer held until the 3 s read limit.
      {"HLS stalls mid-segment", {"hold=13000"}, TStation::Hls, TEnd::FallsSilent, kPlaying, 5s,
       TPortal::Trusted, 3000},
      // About a second of each 2 s segment, then the next: the sound runs ahead of the
      // playlist until it catches up with its end, falls silent, and comes back with each
      // segment the playlist brings. When it first falls silent hangs on where the cuts fall
      // against the read loop's half-second waits after each cut's error (seen from 5.9 to
      // 11.3 s): the course is what is held to.
      {"HLS segments truncated", {"cut=13000"}, TStation::Hls, TEnd::ComesBack, kPlaying, std::nullopt},
      // The connection drops at 3 s, with 2 s of audio sent ahead of time.
      {"stream drops mid-way", {"drop=3"}, TStation::Plain, TEnd::Ended, kEnded, 5s},
      // 100,000 bytes of 128 kbit/s: 6.25 s of sound.
      {"stream closed after N bytes", {"cut=100000"}, TStation::Plain, TEnd::Ended, kEnded, 6500ms},
      // As above, then half a second of silence to look for, with the connection held open.
      {"stream stalls mid-way", {"hold=100000"}, TStation::Plain, TEnd::FallsSilent, kPlaying, 8s,
       TPortal::Trusted, 3000},
  });
}

}  // namespace
