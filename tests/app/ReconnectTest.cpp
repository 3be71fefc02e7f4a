// A station that was heard comes back by itself: through the real window, the player on SDL's
// disk driver and stand-ins whose streams drop, stall or go away.
#include <algorithm>
#include <future>
#include <iostream>

#include "IcecastServer.h"
#include "PlayingWindowTest.h"
#include "RequiredTools.h"
#include "SweepAnalysis.h"

namespace {

using namespace playing;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const QString kPlaying = QStringLiteral("播放中");
constexpr int kPlainRate = 44100;

QString Reconnecting(int attempt) { return QStringLiteral("重新連線中... (%1)").arg(attempt); }
bool IsReconnecting(const QString& text) { return text.startsWith(QStringLiteral("重新連線中... (")); }

// Follows what the device is given, by the wall clock: the longest stretch without sound
// since sound was first heard. The capture starts anew with each device, so only its newest
// part tells.
class TSoundWatch {
 public:
  TSoundWatch(QString capture, int rate) : FCapture(std::move(capture)), FRate(rate) {}
  void Poll() {
    const auto now = Clock::now();
    if (Sounding(tone::CaptureTail(FCapture, FRate, 0.1), FRate)) {
      if (FHeard) FLongestSilence = std::max(FLongestSilence, Elapsed(FLastHeard, now));
      FHeard = true;
      FLastHeard = now;
    }
  }
  bool Heard() const { return FHeard; }
  bool HeardWithin(milliseconds time) const { return FHeard && Elapsed(FLastHeard, Clock::now()) <= time; }
  milliseconds LongestSilence() const { return FLongestSilence; }

 private:
  static milliseconds Elapsed(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<milliseconds>(to - from);
  }
  const QString FCapture;
  const int FRate;
  bool FHeard = false;
  Clock::time_point FLastHeard;
  milliseconds FLongestSilence{0};
};

class ReconnectTest : public PlayingWindowTest {
 protected:
  TRecordingForm& StartWithPlainStation(const std::string& streamBase, const QStringList& more = {}) {
    return StartWindow(IniWith({"晨星聯播網=88"},
                               {"直播=" + QString::fromStdString(streamBase) + "/stream/tone.mp3",
                                "別台=" + QString::fromStdString(Standin->Http()) + "/stream/tone.mp3",
                                "不通=http://127.0.0.1:1/stream/tone.mp3"},
                               {}, more));
  }
  // Pumps, watching the sound, until `done` holds.
  bool Watch(TSoundWatch& watch, const std::function<bool()>& done, milliseconds bound) {
    return PumpUntil([&] {
      watch.Poll();
      return done();
    }, bound);
  }
  static int Count(const QStringList& history, const QString& text) {
    return static_cast<int>(history.count(text));
  }
};

// Two ways a heard stream goes: its connection drops with the server and the source still
// there, or the source restarts, closing every connection and leaving the server without
// the stream for a second. The stream is on the air as on an Icecast server, each
// connection starting with a burst of what was sent last; the engine plays what it has
// while it connects again under the demuxer: nobody hears the loss.
struct TStreamLoss {
  const char* Name;
  const char* Faults;
};

class StreamLossTest : public ReconnectTest, public ::testing::WithParamInterface<TStreamLoss> {};

TEST_P(StreamLossTest, LossesThatTheServerAnswersWithinTheQueuedSoundAreNotHeard) {
  standin_test::StandinProcess dropping({"--on-air", "--faults", GetParam().Faults});
  ASSERT_TRUE(dropping.Ready() && dropping.WaitForMedia()) << dropping.Log();
  TRecordingForm& form = StartWithPlainStation(dropping.Http());
  TSoundWatch watch(Capture(), kPlainRate);
  Listen("直播");
  ASSERT_TRUE(Watch(watch, [&] { return watch.Heard() && form.StatusText(1) == kPlaying; }, 15s))
      << form.History(1).join('|').toStdString();
  // Five losses at the stand-in's pace, and the sound never stops for them.
  Watch(watch, [] { return false; }, 12s);
  const QStringList history = form.History(1);
  EXPECT_EQ(form.StatusText(1), kPlaying) << history.join('|').toStdString();
  EXPECT_FALSE(history.join('|').contains(QStringLiteral("重新連線中"))) << history.join('|').toStdString();
  EXPECT_TRUE(watch.HeardWithin(200ms));
  EXPECT_LT(watch.LongestSilence(), 300ms);
  EXPECT_FALSE(Platform.FakeTray.Tip().contains(QStringLiteral("重新連線中"))) << Platform.FakeTray.Tip().toStdString();
  EXPECT_TRUE(ErrorBoxes().isEmpty());
  std::cout << "[ reconnect] longest silence over 12 s of losses (" << GetParam().Name
            << "): " << watch.LongestSilence().count() << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Losses, StreamLossTest,
                         ::testing::Values(TStreamLoss{"ConnectionDrops", "drop=2"},
                                           TStreamLoss{"SourceRestarts", "restart=3"}),
                         [](const auto& p) { return std::string(p.param.Name); });

// A stream on the air as on an Icecast server, whose every connection begins with a burst of
// the last 64 KiB: ten dropped listener connections in a row, each joined where the old one
// stopped. The sweep's position, read back from the captured sound, shows any stretch heard
// twice or skipped; nothing is, and the sound never stops.
class OnAirDropTest : public ReconnectTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OnAirDropTest, TenDroppedConnectionsInARowAreJoinedInaudibly) {
  const std::string stream = GetParam();
  standin_test::StandinProcess onAir({"--on-air"});
  ASSERT_TRUE(onAir.Ready() && onAir.WaitForMedia()) << onAir.Log();
  TRecordingForm& form = StartWindow(IniWith({}, {"掃頻=" + QString::fromStdString(onAir.Http() + "/stream/" + stream)}));
  QFile::remove(Capture());
  TSoundWatch watch(Capture(), kPlainRate);
  Listen("掃頻");
  ASSERT_TRUE(Watch(watch, [&] { return watch.Heard() && form.StatusText(1) == kPlaying; }, 15s))
      << form.History(1).join('|').toStdString();
  for (int drop = 0; drop < 10; ++drop) {
    Watch(watch, [] { return false; }, 1500ms);
    // The engine meets a drop at its next read, with seconds of the burst still queued: the
    // next drop waits for the new connection.
    bool droppedOne = false;
    for (const auto giveUp = Clock::now() + 15s; !droppedOne && Clock::now() < giveUp;) {
      auto dropped = std::async(std::launch::async, [&] {
        return standin_test::Fetch(onAir.Http() + "/control/drop-listeners?stream=" + stream).body;
      });
      ASSERT_TRUE(PumpUntil([&] { return dropped.wait_for(0s) == std::future_status::ready; }, 10s));
      droppedOne = dropped.get() == "1\n";
      if (!droppedOne) Watch(watch, [] { return false; }, 200ms);
    }
    ASSERT_TRUE(droppedOne) << "drop " << drop << ": no connection came back";
  }
  Watch(watch, [] { return false; }, 2s);
  form.tbStop->click();
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == QStringLiteral("停止"); }, 5s));

  const sweep::Findings found = sweep::Analyse(sweep::ReadRawFloat(Capture().toStdString()), kPlainRate);
  std::cout << "[ reconnect] ten drops of " << stream << ": " << found.Describe() << "\n";
  for (const sweep::Silence& silence : found.silences)
    if (!silence.toTheEnd) ADD_FAILURE() << "silent for " << silence.seconds << " s at " << silence.at << " s";
  for (const sweep::Jump& jump : found.jumps)
    if (std::abs(jump.seconds) > 0.2) ADD_FAILURE() << (jump.seconds < 0 ? "repeat" : "skip") << " of "
                                                    << std::abs(jump.seconds) << " s at " << jump.at << " s";
  EXPECT_GT(found.soundSeconds, 15.0);
  EXPECT_GT(found.ReadShare(), 0.95);
  const QStringList history = form.History(1);
  EXPECT_FALSE(history.join('|').contains(QStringLiteral("重新連線中"))) << history.join('|').toStdString();
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Streams, OnAirDropTest, ::testing::Values("sweep.mp3", "sweep.aac"),
                         [](const auto& param) { return std::string(param.param).substr(6); });

// Each way the user ends a wait for the next try, with the stand-in gone so that the tries fail.
enum class TUserAction { Stop, Pause, NewListen, Exit };
struct TWaitEnd {
  const char* Name;
  TUserAction Action;
  QString Panel;  // panel 1 afterwards; empty when the window is gone
};

class ReconnectWaitTest : public ReconnectTest, public ::testing::WithParamInterface<TWaitEnd> {};

TEST_P(ReconnectWaitTest, TheUsersActionEndsTheWaitAtOnce) {
  const TWaitEnd& c = GetParam();
  const QStringList baseline = ThreadsAfterAFirstPlayback();
  auto going = std::make_unique<standin_test::StandinProcess>();
  ASSERT_TRUE(going->Ready() && going->WaitForMedia()) << going->Log();
  TRecordingForm& form = StartWithPlainStation(going->Http());
  TSoundWatch watch(Capture(), kPlainRate);
  QFile::remove(Capture());  // the first playback's sound is not this one's
  Listen("直播");
  ASSERT_TRUE(Watch(watch, [&] { return watch.Heard() && form.StatusText(1) == kPlaying; }, 15s))
      << form.History(1).join('|').toStdString();
  going.reset();
  // The tries fail at once (nothing listens); once the queued sound has run out the panel says
  // which try is under way, and the next waits ever longer.
  ASSERT_TRUE(PumpUntil([&] { return IsReconnecting(form.StatusText(1)); }, 15s))
      << form.History(1).join('|').toStdString();
  const int shown = form.StatusText(1).section('(', 1).chopped(1).toInt();
  ASSERT_GT(shown, 0) << form.StatusText(1).toStdString();
  PumpFor(300ms);
  const std::string fileBefore = form.FFPlayer1->FileName();
  const qsizetype shownAt = form.History(1).size();
  switch (c.Action) {
    case TUserAction::Stop:
      form.tbStop->click();
      break;
    case TUserAction::Pause:
      form.tbPause->click();
      break;
    case TUserAction::NewListen:
      // Another station: it plays, and the one that went away is not tried again.
      Listen("別台");
      break;
    case TUserAction::Exit:
      Form.reset();
      break;
  }
  PumpFor(3s);
  if (Form) {
    // Nothing of the reconnect is shown after the user's action.
    const QStringList history = form.History(1);
    const QStringList after = history.mid(shownAt);
    EXPECT_FALSE(std::any_of(after.begin(), after.end(), IsReconnecting)) << history.join('|').toStdString();
    EXPECT_EQ(form.StatusText(1), c.Panel) << history.join('|').toStdString();
  }
  EXPECT_TRUE(ErrorBoxes().isEmpty());
  Form.reset();
  EXPECT_TRUE(PumpUntil([&] { return Beyond(ThreadNames(), baseline).isEmpty(); }, 5s))
      << "left behind: " << Beyond(ThreadNames(), baseline).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Actions, ReconnectWaitTest,
                         ::testing::Values(TWaitEnd{"Stop", TUserAction::Stop, QStringLiteral("停止")},
                                           TWaitEnd{"Pause", TUserAction::Pause, QStringLiteral("暫停播放")},
                                           TWaitEnd{"NewListen", TUserAction::NewListen, kPlaying},
                                           TWaitEnd{"Exit", TUserAction::Exit, QString()}),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST_F(ReconnectTest, AStationNeverHeardIsNotTried) {
  TRecordingForm& form = StartWithPlainStation(Standin->Http());
  Listen("不通");
  PumpFor(3s);
  const QStringList history = form.History(1);
  EXPECT_FALSE(history.join('|').contains(QStringLiteral("重新連線中"))) << history.join('|').toStdString();
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

TEST_F(ReconnectTest, APortalChannelIsAskedForItsAddressAgainFromTheSecondTryOn) {
  auto going = std::make_unique<standin_test::StandinProcess>();
  ASSERT_TRUE(going->Ready() && going->WaitForMedia()) << going->Log();
  TServices portal(going->Http());
  TScopedEnv portalEnv("WAVELARK_PORTAL", portal.Base());
  TRecordingForm& form = StartWithPlainStation(Standin->Http());
  TSoundWatch watch(Capture(), kHlsRate);
  Listen("晨星聯播網");
  ASSERT_TRUE(Watch(watch, [&] { return watch.Heard(); }, 15s)) << form.History(1).join('|').toStdString();
  ASSERT_EQ(portal.StreamIds().size(), 1u);
  Platform.FakeClipboard.SetText("mine");
  going.reset();
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == Reconnecting(2); }, 15s))
      << form.History(1).join('|').toStdString();
  EXPECT_EQ(portal.StreamIds().size(), 1u) << "the first try plays the address it had";
  ASSERT_TRUE(PumpUntil([&] { return portal.StreamIds().size() == 2; }, 5s));
  EXPECT_EQ(Platform.FakeClipboard.Text(), "mine") << "a reconnect leaves the clipboard alone";
  const QStringList history = form.History(1);
  EXPECT_LT(history.lastIndexOf(QStringLiteral("取得站台資訊中...")), history.indexOf(Reconnecting(1)))
      << "a reconnect keeps its own text: " << history.join('|').toStdString();
}

TEST_F(ReconnectTest, AStalledLivePlaylistGoesOnWithinFiveSeconds) {
  // Once it plays, one segment stops half-way with its connection held open.
  standin_test::StandinProcess holding({"--faults", "holdonce=4"});
  ASSERT_TRUE(holding.Ready() && holding.WaitForMedia()) << holding.Log();
  TRecordingForm& form = StartWindow(
      IniWith({}, {}, {"直播 HLS=" + QString::fromStdString(holding.Http()) + "/hls/88/live.m3u8"}));
  TSoundWatch watch(Capture(), kHlsRate);
  Listen("直播 HLS");
  ASSERT_TRUE(Watch(watch, [&] { return watch.Heard(); }, 15s)) << form.History(1).join('|').toStdString();
  const auto heard = Clock::now();
  Watch(watch, [] { return false; }, 15s);
  EXPECT_LT(watch.LongestSilence(), 5000ms) << form.History(1).join('|').toStdString();
  EXPECT_TRUE(watch.HeardWithin(5000ms)) << "still heard " << std::chrono::duration_cast<milliseconds>(
                                                                   Clock::now() - heard).count() << " ms on";
  std::cout << "[ reconnect] longest silence over 15 s of stalling segments: " << watch.LongestSilence().count()
            << " ms\n";
}

TEST_F(ReconnectTest, ARestartOfARealIcecastServerIsSurvived) {
  if (!wltest::TIcecastServer::Installed()) WL_SKIP_UNLESS_REQUIRED("icecast2 is not installed (scripts/setup.sh)");
  wltest::TIcecastServer icecast;
  ASSERT_EQ(icecast.Start(), "");
  TRecordingForm& form = StartWindow(IniWith({}, {"冰島電台=" + QString::fromStdString(icecast.Url())}));
  TSoundWatch watch(Capture(), kPlainRate);
  Listen("冰島電台");
  ASSERT_TRUE(Watch(watch, [&] { return watch.Heard(); }, 10s)) << form.History(1).join('|').toStdString();

  // The server and its source go at once and come back on the same port, as in a restart;
  // the window keeps its loop running meanwhile.
  icecast.Stop();
  ASSERT_TRUE(Watch(watch, [&] { return IsReconnecting(form.StatusText(1)); }, 15s))
      << form.History(1).join('|').toStdString();
  std::future<std::string> restarted = std::async(std::launch::async, [&] { return icecast.Start(); });
  ASSERT_TRUE(PumpUntil([&] { return restarted.wait_for(0s) == std::future_status::ready; }, 20s));
  ASSERT_EQ(restarted.get(), "");
  const auto back = Clock::now();
  EXPECT_TRUE(Watch(watch, [&] { return form.StatusText(1) == kPlaying && watch.HeardWithin(100ms); }, 20s))
      << form.History(1).join('|').toStdString();
  std::cout << "[ reconnect] sound back " << std::chrono::duration_cast<milliseconds>(Clock::now() - back).count()
            << " ms after the restarted Icecast server had its mount again\n";
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

}  // namespace
