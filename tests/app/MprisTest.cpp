// The media controls on the session bus, driven by playerctl and the bus itself as the
// desktop does, against the real window playing the stand-in's channels.
#include <QDBusConnectionInterface>
#include <QImage>
#include <QUrl>

#include "DesktopBusSupport.h"
#include "PlayingWindowTest.h"
#include "services/QtPrinters.h"

namespace {

using namespace playing;
using desktop_bus::Playerctl;
using desktop_bus::PropertyOf;

const QString kPlaying = QStringLiteral("播放中");

class MprisTest : public PlayingWindowTest {
 protected:
  void SetUp() override {
    PlayingWindowTest::SetUp();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "the window tests run under dbus-run-session";
  }

  // What playerctl shows of the metadata: track id, title, artist and album.
  static QString Metadata() {
    return Playerctl(
        {"metadata", "--format", "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}"});
  }
  // The station playing, as a shell shows it: the artist.
  static QString Station() { return Playerctl({"metadata", "xesam:artist"}); }
};

TEST_F(MprisTest, PlayPauseStopAndVolumeActOnTheSoundAndFollowTheBar) {
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}, {}, {}, {"[Favorites]", "MyRadio=晨星聯播網"}));
  desktop_bus::TPropertiesListener listener;
  form.tbVolume->setValue(128);
  EXPECT_EQ(Playerctl({"status"}), "Stopped");

  // Play with nothing playing is the listen command: the default station.
  Playerctl({"play"});
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  ASSERT_TRUE(WaitForMoreAudio(1.0));
  EXPECT_EQ(tone::DominantTone(Tail(0.8), kHlsRate, kChannelTones), kMorningStar.ToneHz);
  EXPECT_EQ(Playerctl({"status"}), "Playing");

  Playerctl({"play-pause"});
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == QStringLiteral("暫停播放"); }));
  ASSERT_TRUE(WaitForMoreAudio(0.5));
  EXPECT_EQ(tone::Peak(Tail(0.3)), 0);
  EXPECT_EQ(Playerctl({"status"}), "Paused");

  Playerctl({"play-pause"});
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  ASSERT_TRUE(WaitForMoreAudio(0.5));
  EXPECT_GT(tone::Peak(Tail(0.3)), 1000);
  EXPECT_EQ(form.tbPause->ImageIndex(), 1) << "the window's pause button shows the same";

  Playerctl({"stop"});
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == QStringLiteral("停止"); }));
  const qint64 stoppedAt = CaptureBytes();
  // The stop closes the device: its thread goes, and it was given nothing more.
  EXPECT_TRUE(PumpUntil([] { return !ThreadNames().join(' ').contains(QStringLiteral("SDLAudio")); }))
      << ThreadNames().join(' ').toStdString();
  EXPECT_EQ(CaptureBytes(), stoppedAt) << "nothing more reaches the device";
  EXPECT_EQ(Playerctl({"status"}), "Stopped");

  // The volume both ways: the bus moves the bar, the bar is announced on the bus.
  Playerctl({"volume", "0.25"});
  EXPECT_EQ(form.tbVolume->value(), 32);
  EXPECT_EQ(form.FFPlayer1->AudioVolume(), 32);
  form.tbVolume->setValue(96);
  EXPECT_EQ(Playerctl({"volume"}).toDouble(), 0.75);
  Playerctl({"volume", "1.5"});
  EXPECT_EQ(form.tbVolume->value(), 128) << "beyond the end is the end";

  PumpFor(200ms);
  EXPECT_EQ(listener.ValuesOf("PlaybackStatus"),
            (QVariantList{"Playing", "Paused", "Playing", "Stopped"}));
  EXPECT_EQ(listener.ValuesOf("Volume"), (QVariantList{1.0, 0.25, 0.75, 1.0}));
}

// As shells and scrobblers read it: what is on air is the title, the station its artist and
// album, the program's icon the artwork.
TEST_F(MprisTest, MetadataFollowsTheStationAndItsProgramme) {
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88", "城市音樂台=156"}));
  desktop_bus::TPropertiesListener listener;
  EXPECT_EQ(Metadata(), "'/org/mpris/MediaPlayer2/TrackList/NoTrack'|||");

  Listen("晨星聯播網");
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(0) == QStringLiteral("晨間新聞"); }));
  const QString first = Metadata();
  EXPECT_EQ(first.section('|', 1), "晨間新聞|晨星聯播網|晨星聯播網");
  const QUrl art(Playerctl({"metadata", "mpris:artUrl"}));
  EXPECT_TRUE(art.isLocalFile()) << art.toString().toStdString();
  EXPECT_EQ(QImage(art.toLocalFile()).size(), QSize(256, 256)) << art.toString().toStdString();

  // Another station is another track.
  Services->Set([](TServices& s) { s.ProgrammeReply = R"({"programName":"午後音樂"})"; });
  Listen("城市音樂台");
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(0) == QStringLiteral("午後音樂"); }));
  const QString second = Metadata();
  EXPECT_EQ(second.section('|', 1), "午後音樂|城市音樂台|城市音樂台");
  EXPECT_NE(second.section('|', 0, 0), first.section('|', 0, 0));

  PumpFor(200ms);
  QStringList announced;
  for (const QVariant& value : listener.ValuesOf("Metadata")) {
    const QVariantMap metadata = qdbus_cast<QVariantMap>(value);
    announced << metadata.value("xesam:title").toString() + '|' +
                     metadata.value("xesam:artist").toStringList().join(',') + '|' +
                     metadata.value("xesam:album").toString();
  }
  EXPECT_EQ(announced, (QStringList{"晨星聯播網|晨星聯播網|晨星聯播網", "晨間新聞|晨星聯播網|晨星聯播網",
                                    "城市音樂台|城市音樂台|城市音樂台", "午後音樂|城市音樂台|城市音樂台"}));
}

// A stream's own title reads right in the desktop's media controls whichever Chinese
// character set its server sends: Simplified titles in GBK and Traditional ones in Big5 are
// mostly valid in both sets, and only one reading of each makes sense.
TEST_F(MprisTest, StreamTitlesInGbkAndBig5ReachTheMediaControlsReadable) {
  TRecordingForm& form = StartWindow(IniWith({}, {"簡體台=" + QString::fromStdString(Standin->Http()) + "/stream/sweep.aac",
                                                  "繁體台=" + QString::fromStdString(Standin->Http()) + "/stream/tone.mp3"}));
  const struct {
    const char* station;
    QStringList titles;
  } cases[] = {
      {"簡體台", {"周杰伦 - 稻香", "王菲 - 红豆", "邓丽君 - 月亮代表我的心"}},
      {"繁體台", {"晨間新聞 - 王小明", "午後的雨 - 林曉雯", "城市夜色 - 陳大同"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.station);
    Listen(c.station);
    ASSERT_TRUE(PumpUntil([&] { return c.titles.contains(form.StatusText(0)); }, 15s))
        << form.History(0).join('|').toStdString();
    ASSERT_TRUE(PumpUntil([&] { return c.titles.contains(Playerctl({"metadata", "xesam:title"})); }, 5s))
        << Metadata().toStdString();
    EXPECT_EQ(Station(), QString::fromUtf8(c.station));
  }
}

TEST_F(MprisTest, NextAndPreviousWalkTheFavouritesThatHoldAStation) {
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88", "城市音樂台=156", "古典音樂台=232"}, {}, {},
                                             {"[Favorites]", "1=晨星聯播網", "4=城市音樂台",
                                              "MyRadio=古典音樂台"}));
  // Slots 1, 4 and the default, in the order 1 to 9 then the default, round again.
  const std::vector<std::pair<const char*, QString>> steps = {
      {"next", "晨星聯播網"},  {"next", "城市音樂台"},   {"next", "古典音樂台"},
      {"next", "晨星聯播網"},  {"previous", "古典音樂台"}, {"previous", "城市音樂台"},
  };
  for (const auto& [command, station] : steps) {
    Playerctl({command});
    EXPECT_EQ(Station(), station) << command;
    EXPECT_EQ(form.ComboBox1->currentText(), station) << command;
  }
  ASSERT_TRUE(PumpUntil([&] { return form.FFPlayer1->FileName() == Services->StreamAddress("156"); }));
  EXPECT_FALSE(form.isActiveWindow()) << "media keys leave the window where it is";
}

// A slot whose title has left the list recalls the default station, as Alt and its digit do;
// the walk goes on from that slot, not from wherever the station replayed stands.
TEST_F(MprisTest, NextWalksOnPastAFavouriteWhoseStationIsGone) {
  TRecordingForm& form =
      StartWindow(IniWith({"晨星聯播網=88", "城市音樂台=156"}, {}, {},
                          {"[Favorites]", "1=晨星聯播網", "2=停播電台", "3=城市音樂台", "MyRadio=晨星聯播網"}));
  // Slots 1, 2, 3, then the default; round again backwards.
  const QStringList commands = {"next", "next", "next", "next", "previous", "previous", "previous",
                                "previous", "previous"};
  QStringList walked;
  for (const QString& command : commands) {
    Playerctl({command});
    walked << form.ComboBox1->currentText();
  }
  EXPECT_EQ(walked, (QStringList{"晨星聯播網", "晨星聯播網", "城市音樂台", "晨星聯播網", "城市音樂台",
                                 "晨星聯播網", "晨星聯播網", "晨星聯播網", "城市音樂台"}));
}

TEST_F(MprisTest, WithoutFavouritesNextGoesNowhereUntilOneIsStored) {
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}));
  desktop_bus::TPropertiesListener listener;
  EXPECT_EQ(PropertyOf("org.mpris.MediaPlayer2.Player", "CanGoNext"), "(<false>,)");
  Playerctl({"next"});
  EXPECT_EQ(form.ComboBox1->currentText(), "");

  form.ComboBox1->setCurrentIndex(0);
  form.PopupMenu1->mSetDefaultRadio->trigger();
  PumpFor(100ms);
  EXPECT_EQ(listener.ValuesOf("CanGoNext"), QVariantList{true});
  Playerctl({"next"});
  EXPECT_EQ(Station(), "晨星聯播網");
}

// The root interface needs no stations playing: the plain window.
using MprisRootTest = WindowTest;

TEST_F(MprisRootTest, RootInterfaceNamesTheProgramRaisesTheWindowAndQuits) {
  WriteIni({"[Radio]", "Alpha=1"});
  TForm1& form = CreateForm();
  form.hide();
  const QString root = "org.mpris.MediaPlayer2";
  EXPECT_EQ(PropertyOf(root, "Identity"), "(<'Wavelark U'>,)");
  EXPECT_EQ(PropertyOf(root, "DesktopEntry"), "(<'wavelark'>,)");
  EXPECT_EQ(PropertyOf(root, "CanRaise"), "(<true>,)");
  EXPECT_EQ(PropertyOf(root, "CanQuit"), "(<true>,)");

  desktop_bus::CallRoot("Raise");
  EXPECT_TRUE(form.isVisible());

  desktop_bus::CallRoot("Quit");
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(Platform.FakeTray.IsAdded()) << "the exit command's path: the tray icon goes";

  // The player leaves the bus with its window.
  Form.reset();
  EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
      "org.mpris.MediaPlayer2.wavelark"));
}

}  // namespace
