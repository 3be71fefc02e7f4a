// Network faults through the real program: the window, the player on SDL's disk driver and a
// stand-in started with one fault each. Every fault must end in its own final state within
// the limit in force, keep the main thread answering, and leave no thread behind.
#include <QDir>
#include <QTimer>

#include <atomic>
#include <iostream>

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

// The process's threads by name, without Qt's pooled workers: the global pool keeps them
// for its own reuse and retires them when idle.
QStringList ThreadNames() {
  QStringList names;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(id + "/comm"));
    const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : id;
    if (name != QStringLiteral("Thread (pooled)")) names << name;
  }
  names.sort();
  return names;
}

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
  Fetching,     // the stream request failed: panel 1 keeps the fetching text
  Playing,      // the fault was weathered: the station plays
  OpenFailed,   // the player's open failed
  Ended,        // the read loop took the end-of-stream path: "結束"
  FallsSilent,  // the read loop ended on an error or waits on: panel 1 keeps its text, the sound stops
};

struct TFaultCase {
  const char* Name;
  std::vector<std::string> Switches;  // the stand-in's
  TStation Station;
  TEnd End;
  QString Panel;                      // text of panel 1 at the end
  milliseconds Limit;                 // the limit in force until the end shows
  TPortal Portal = TPortal::Trusted;
  int ReadTimeoutMs = 0;              // lowered on the player once the window prepared it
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
    TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}, {"直播=" + QString::fromStdString(address)},
                                               {"直播 HLS=" + QString::fromStdString(address)}));
    // The start-up pass's own failed open of the empty address is reported first.
    EXPECT_TRUE(PumpUntil([&] { return !form.FFPlayer1->LastErrMsg().empty(); }));
    PumpFor(300ms);
    std::atomic<bool> openFailed{false};
    form.FFPlayer1->SetOnOpenFailed([&](TFFBasePlayer*) { openFailed = true; });

    TLatenessProbe probe;
    const auto start = Clock::now();
    Listen(c.Station == TStation::Portal ? "晨星聯播網"
                                         : c.Station == TStation::Plain ? "直播" : "直播 HLS");
    if (c.ReadTimeoutMs > 0) {
      // Only once the window has set its own limit before the open.
      EXPECT_TRUE(PumpUntil([&] { return !form.FFPlayer1->FileName().empty(); }));
      form.FFPlayer1->SetReadTimeout(c.ReadTimeoutMs);
    }
    const auto bound = c.Limit + 5s;
    bool ended = false;
    switch (c.End) {
      case TEnd::Fetching:
        // The request holds the main thread: once it returns, nothing more may follow.
        ended = PumpUntil([&] { return Clock::now() - start > 200ms; }, bound);
        PumpFor(1s);
        break;
      case TEnd::Playing:
        ended = PumpUntil([&] { return form.StatusText(1) == kPlaying; }, bound) && WaitForMoreAudio(1.0);
        break;
      case TEnd::OpenFailed:
        ended = PumpUntil([&] { return openFailed.load(); }, bound);
        break;
      case TEnd::Ended:
        ended = PumpUntil([&] { return form.StatusText(1) == kEnded; }, bound);
        break;
      case TEnd::FallsSilent:
        ended = PumpUntil([&] { return form.StatusText(1) == kPlaying; }, bound) &&
                PumpUntil([&] { return WaitForMoreAudio(0.5) && tone::Peak(Tail(0.5)) == 0; }, bound);
        break;
    }
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    EXPECT_TRUE(ended) << form.History(1).join('|').toStdString() << " / " << form.FFPlayer1->LastErrMsg();
    EXPECT_LE(took, c.Limit + 2s);
    PumpFor(300ms);
    EXPECT_EQ(form.StatusText(1), c.Panel) << form.History(1).join('|').toStdString();
    EXPECT_EQ(openFailed.load(), c.End == TEnd::OpenFailed);
    if (c.End == TEnd::Fetching) {
      EXPECT_EQ(form.FFPlayer1->FileName(), "");
    }
    EXPECT_TRUE(ErrorBoxes().isEmpty());
    // The stream request holds the main thread by design: its lateness is only reported.
    if (c.Station != TStation::Portal) {
      EXPECT_LE(probe.Worst(), kMaxLateness);
    }
    std::cout << "[ fault    ] " << c.Name << ": ended after " << took.count() << " ms, main thread late by "
              << probe.Worst().count() << " ms at most\n";
    return took;
  }

  static std::string Join(const std::vector<std::string>& switches) {
    std::string list;
    for (const auto& s : switches) list += (list.empty() ? "" : ",") + s;
    return list;
  }

  // Plays each fault with a window of its own; after each, the threads the window and the
  // player started must be gone.
  void RunAll(const std::vector<TFaultCase>& cases) {
    // A first playback starts the threads that live as long as the process (Qt's, SDL's).
    TRecordingForm& form = StartWindow(IniWith({"古典=232"}));
    Listen("古典");
    ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
    Form.reset();
    PumpFor(500ms);
    const QStringList baseline = ThreadNames();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      myPlayState().Reset();
      Run(c);
      Form.reset();
      EXPECT_TRUE(PumpUntil([&] { return ThreadNames().size() <= baseline.size(); }, 20s))
          << ThreadNames().join(' ').toStdString() << "\n  before: " << baseline.join(' ').toStdString();
    }
  }
};

TEST_F(NetworkFaultsTest, PortalFaultsLeaveTheFetchingTextOrPlayWhatTheyCan) {
  RunAll({
      {"portal slow", {"slow=12@portal"}, TStation::Portal, TEnd::Fetching, kFetching, 10s},
      {"portal 404", {"error=404@portal"}, TStation::Portal, TEnd::Fetching, kFetching, 1s},
      {"portal 500", {"error=500@portal"}, TStation::Portal, TEnd::Fetching, kFetching, 1s},
      {"portal redirects", {"redirect@portal"}, TStation::Portal, TEnd::Playing, kPlaying, 5s},
      {"portal without values", {"nomatch@portal"}, TStation::Portal, TEnd::OpenFailed, kReady, 2s},
      {"untrusted certificate", {}, TStation::Portal, TEnd::Fetching, kFetching, 5s, TPortal::Untrusted},
      {"host does not resolve", {}, TStation::Portal, TEnd::Fetching, kFetching, 5s, TPortal::Unresolvable},
  });
}

TEST_F(NetworkFaultsTest, StreamsThatNeverStartFailTheOpen) {
  RunAll({
      {"stream stalls at connect", {"hang"}, TStation::Plain, TEnd::OpenFailed, kFetching, 3s,
       TPortal::Trusted, 3000},
      {"HLS stalls at connect", {"hang"}, TStation::Hls, TEnd::OpenFailed, kFetching, 3s, TPortal::Trusted, 3000},
      {"garbage playlist", {"garbage"}, TStation::Hls, TEnd::OpenFailed, kFetching, 2s},
  });
}

TEST_F(NetworkFaultsTest, StreamsThatBreakWhilePlayingEndOrFallSilent) {
  RunAll({
      {"HLS stalls mid-playlist", {"stall=3"}, TStation::Hls, TEnd::FallsSilent, kPlaying, 20s,
       TPortal::Trusted, 3000},
      {"HLS stalls mid-segment", {"hold=13000"}, TStation::Hls, TEnd::FallsSilent, kPlaying, 20s,
       TPortal::Trusted, 3000},
      {"HLS segments truncated", {"cut=13000"}, TStation::Hls, TEnd::FallsSilent, kPlaying, 10s},
      {"stream drops mid-way", {"drop=3"}, TStation::Plain, TEnd::Ended, kEnded, 10s},
      {"stream closed after N bytes", {"cut=100000"}, TStation::Plain, TEnd::Ended, kEnded, 10s},
      {"stream stalls mid-way", {"hold=100000"}, TStation::Plain, TEnd::FallsSilent, kPlaying, 20s,
       TPortal::Trusted, 3000},
  });
}

}  // namespace

