// The listen command with the real window and player: resolving a portal channel, the three
// kinds of station, the start-up pass, failed resolutions, the player controls and the
// status texts, against streams and services on loopback.
#include "PlayingWindowTest.h"
#include "UserInput.h"
#include "core/IniFile.h"
#include "platform/ConfigLocation.h"
#include "platform/LicenseText.h"

namespace {

using namespace playing;

// These are the panel 1 texts the tests wait for and compare against.
const QString kFetching = QStringLiteral("取得站台資訊中...");
const QString kReady = QStringLiteral("就緒");
const QString kPlaying = QStringLiteral("播放中");

class ListenTest : public PlayingWindowTest {};

// History(1) lists panel 1's texts in order. The start-up pass alone shows the fetching text and
// then the ready text. The clipboard text set before the start ends up empty, and no stream or
// programme request is made.
TEST_F(ListenTest, StartUpPassPreparesThePlayerWithoutAskingAnyone) {
  Platform.FakeClipboard.SetText("left by another program");
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}));

  EXPECT_EQ(form.History(1), (QStringList{kFetching, kReady}));
  EXPECT_TRUE(form.FFPlayer1->AVLibLoaded());
  EXPECT_EQ(form.FFPlayer1->FileName(), "") << "the empty address is opened";
  EXPECT_EQ(Platform.FakeClipboard.Text(), "");
  EXPECT_TRUE(Services->StreamIds().empty());
  EXPECT_TRUE(Services->ProgrammeIds().empty());
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

TEST_F(ListenTest, PortalChannelIsResolvedAndItsOwnToneIsHeard) {
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88", "城市音樂台=156"}));
  // 128 is the volume the tone checks below are made at.
  form.tbVolume->setValue(128);
  Listen("晨星聯播網");

  EXPECT_TRUE(form.Timer1->isActive());
  EXPECT_EQ(form.tbPause->ImageIndex(), 1);
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  // mid(2) skips the two texts of the start-up pass, leaving the texts this listen added.
  EXPECT_EQ(form.History(1).mid(2), (QStringList{kFetching, kReady, kPlaying}));
  // For a portal channel, the clipboard holds the stream address resolved for its id.
  EXPECT_EQ(Platform.FakeClipboard.Text(), QString::fromStdString(Services->StreamAddress("88")));
  EXPECT_EQ(form.ApplicationTitle(), "晨星聯播網");

  // The programme lookup follows the station's own title in panel 0.
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(0) == QStringLiteral("晨間新聞"); }));
  EXPECT_EQ(form.History(0).first(), "晨星聯播網");
  EXPECT_EQ(Services->ProgrammeIds(), std::vector<std::string>{"88"});

  // After at least one more second is captured, Tail(0.8) takes the last 0.8 s. DominantTone picks
  // which of kChannelTones is strongest there.
  ASSERT_TRUE(WaitForMoreAudio(1.0));
  const std::vector<int16_t> heard = Tail(0.8);
  EXPECT_GT(tone::Peak(heard), 1000);
  EXPECT_EQ(tone::DominantTone(heard, kHlsRate, kChannelTones), kMorningStar.ToneHz);

  // Another channel replaces the first: its tone, never both.
  Listen("城市音樂台");
  // The test waits until the player has switched address before listening again, so the tail
  // cannot still be the first channel.
  ASSERT_TRUE(PumpUntil([&] { return form.FFPlayer1->FileName() == Services->StreamAddress("156"); }));
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  ASSERT_TRUE(WaitForMoreAudio(1.0));
  EXPECT_EQ(tone::DominantTone(Tail(0.8), kHlsRate, kChannelTones), kCity.ToneHz);
}

TEST_F(ListenTest, DirectStreamLeavesClipboardAndTimerAloneAndAsksNoProgramme) {
  // The direct stream comes from Standin's HTTP server at 44100 Hz, so the waits and tails below
  // pass that rate instead of kHlsRate.
  const std::string address = Standin->Http() + "/stream/tone.mp3";
  TRecordingForm& form =
      StartWindow(IniWith({"晨星聯播網=88"}, {QStringLiteral("測試 MP3=") + QString::fromStdString(address)}));
  Platform.FakeClipboard.SetText("mine");
  form.tbVolume->setValue(128);
  Listen("測試 MP3");

  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  // Panel 1 shows the fetching text and then the playing text.
  EXPECT_EQ(form.History(1).mid(2), (QStringList{kFetching, kPlaying})) << "no 就緒 for a direct stream";
  EXPECT_EQ(form.FFPlayer1->FileName(), address);
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_EQ(Platform.FakeClipboard.Text(), "mine");
  ASSERT_TRUE(WaitForMoreAudio(1.0, 44100));
  EXPECT_GT(tone::Peak(Tail(0.5, 44100)), 1000);
  // The pause gives a late programme or stream request time to arrive before checking that none
  // was made.
  PumpFor(300ms);
  EXPECT_TRUE(Services->ProgrammeIds().empty());
  EXPECT_TRUE(Services->StreamIds().empty());
}

TEST_F(ListenTest, HlsAddressGoesToTheClipboardAndIsTheProgrammeId) {
  const std::string address = Services->StreamAddress("232");
  TRecordingForm& form =
      StartWindow(IniWith({}, {}, {QStringLiteral("古典 HLS=") + QString::fromStdString(address)}));
  Listen("古典 HLS");

  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_EQ(Platform.FakeClipboard.Text(), QString::fromStdString(address));
  ASSERT_TRUE(PumpUntil([&] { return !Services->ProgrammeIds().empty(); }));
  // A second programme request would show within this pause; exactly one is expected.
  PumpFor(200ms);
  EXPECT_EQ(Services->ProgrammeIds(), std::vector<std::string>{address});
  EXPECT_TRUE(Services->StreamIds().empty());
  ASSERT_TRUE(WaitForMoreAudio(1.0));
  EXPECT_EQ(tone::DominantTone(Tail(0.8), kHlsRate, kChannelTones), kClassic.ToneHz);
}

TEST_F(ListenTest, FailedStreamRequestLeavesTheFetchingTextAndPlaysNothing) {
  // Requests for id 88 fail.
  Services->Set([](TServices& s) { s.FailingIds = {"88"}; });
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}));
  Platform.FakeClipboard.SetText("before");
  Listen("晨星聯播網");

  // The test waits for the request to arrive, then gives the reply half a second before checking
  // that nothing changed.
  ASSERT_TRUE(PumpUntil([&] { return !Services->StreamIds().empty(); }));
  PumpFor(500ms);
  EXPECT_EQ(form.StatusText(1), kFetching);
  EXPECT_EQ(form.FFPlayer1->FileName(), "");
  EXPECT_EQ(Platform.FakeClipboard.Text(), "") << "emptied before the request";
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

TEST_F(ListenTest, ReplyWithoutAnAddressOpensTheEmptyAddress) {
  // The reply for id 88 carries no address, while 古典 (232) resolves as usual and plays first.
  Services->Set([](TServices& s) { s.AddresslessIds = {"88"}; });
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88", "古典=232"}));
  Listen("古典");
  // On failure, the message shows panel 1's history, the player's last error, its address and its
  // state.
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }))
      << form.History(1).join('|').toStdString() << " / " << form.FFPlayer1->LastErrMsg() << " / "
      << form.FFPlayer1->FileName() << " / " << form.FFPlayer1->PlayState();

  Listen("晨星聯播網");
  ASSERT_TRUE(PumpUntil([&] { return form.FFPlayer1->FileName().empty(); }));
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kReady; }));
  EXPECT_EQ(Platform.FakeClipboard.Text(), "");
  EXPECT_EQ(form.FFPlayer1->PlayState(), psStop) << "the old station stopped for the failed open";
}

// However the title is picked: in the list, or by a favourite key or the favourites submenu,
// which stop the refresh only for a station that starts.
TEST_F(ListenTest, TitleWithoutAPlayPathStartsNothingAndTheStationPlayingKeepsItsRefresh) {
  // Each way starts a new window whose [YouTube] section holds a title with no play path, and
  // favourite 4 holds that title.
  const struct {
    const char* name;
    std::function<void(TRecordingForm&)> pick;
  } ways[] = {
      {"picked in the list", [this](TRecordingForm&) { Listen("某頻道"); }},
      {"recalled with Alt and its digit",
       [](TRecordingForm& form) {
         user::Focus(form, form.ComboBox1);
         user::Key(form, Qt::Key_4, Qt::AltModifier);
       }},
      {"recalled from the favourites submenu",
       [](TRecordingForm& form) { form.PopupMenu1->pmS[3]->trigger(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TRecordingForm& form = StartWindow(
        IniWith({"晨星聯播網=88"}, {}, {}, {"[YouTube]", "某頻道=abc123", "[Favorites]", "4=某頻道"}));
    // The programme refresh comes due within the test's time.
    form.Timer1->setInterval(400);
    Listen("晨星聯播網");
    ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
    // The address playing and the number of stream requests are recorded, so the pick can be shown
    // to change neither.
    const std::string playing = form.FFPlayer1->FileName();
    const size_t streamsAsked = Services->StreamIds().size();

    way.pick(form);
    EXPECT_EQ(form.StatusText(1), QStringLiteral("此類電台無法播放"));
    EXPECT_EQ(form.FFPlayer1->FileName(), playing);
    EXPECT_EQ(myPlayState().Snapshot().sSite, "晨星聯播網");
    EXPECT_EQ(Services->StreamIds().size(), streamsAsked);

    // The refresh of the station still playing goes on, asking the programme of id 88 again.
    EXPECT_TRUE(form.Timer1->isActive());
    const size_t asked = Services->ProgrammeIds().size();
    EXPECT_TRUE(PumpUntil([&] { return Services->ProgrammeIds().size() > asked; }))
        << "the programme of the station playing on is refreshed";
    EXPECT_EQ(Services->ProgrammeIds().back(), "88");
    // The window is closed before the next way starts another.
    Form.reset();
  }
}

// A per-user configuration keeps the licence beside it: found there, it is written again
// neither by the start-up pass nor by a listen, and none goes into the working folder.
TEST_F(ListenTest, LicenceBesideAPerUserConfigurationIsLeftAsItIs) {
  // XDG_CONFIG_HOME points into the temporary folder, and the configuration file is the per-user
  // one there, with the licence written beside it beforehand.
  const TScopedEnv configHome("XDG_CONFIG_HOME", TempPath("config"));
  IniPath = PerUserConfigFile(TempPath("config"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(IniPath).absolutePath()));
  const QString licence = QFileInfo(IniPath).absolutePath() + '/' + kLicenseFileName;
  {
    QFile file(licence);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept as it was");
  }
  // A licence that cannot be read gives an empty array, so a removed file also fails the
  // comparison.
  const auto contents = [&] {
    QFile file(licence);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };

  TRecordingForm& form = StartWindow(IniWith({"古典=232"}));
  EXPECT_EQ(contents(), "kept as it was") << "the start-up pass wrote it";
  for (int listen = 1; listen <= 2; ++listen) {
    Listen("古典");
    // Waiting for the listen-th stream request makes sure each listen really resolved before the
    // licence is checked.
    ASSERT_TRUE(PumpUntil([&] { return Services->StreamIds().size() == size_t(listen); }));
    ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
    EXPECT_EQ(contents(), "kept as it was") << "listen " << listen << " wrote it";
  }
  // The bare file name is resolved against the working folder.
  EXPECT_FALSE(QFileInfo::exists(kLicenseFileName)) << "written into the working folder";
}

// The refresh, brought within the test's time: a title holding "KISS" asks the song page, any
// other the portal's programme. The listen itself asks the programme once either way.
TEST_F(ListenTest, TheRefreshAsksTheSongPageForAKissTitleAndTheProgrammeForAnyOther) {
  // The song page the stub serves carries the line that is expected in panel 0.
  Services->Set([](TServices& s) { s.SongPage = "<div><span>現在播放：夜航</span>\n</div>"; });
  TRecordingForm& form = StartWindow(IniWith({"KISS 大眾廣播=88", "晨星聯播網=156"}));
  form.Timer1->setInterval(300);

  Listen("KISS 大眾廣播");
  // At least two song-page requests show the refresh asked the song page more than once.
  ASSERT_TRUE(PumpUntil([&] { return Services->SongPageRequests() >= 2; })) << "no song lookup";
  EXPECT_TRUE(PumpUntil([&] { return form.StatusText(0) == QStringLiteral("現在播放：夜航"); }));
  // Only the listen itself asked the programme; no tick for the KISS title did.
  EXPECT_EQ(Services->ProgrammeIds(), std::vector<std::string>{"88"}) << "a tick asked the programme";

  Listen("晨星聯播網");
  // Each listen asked one programme, so after the second station, N ticks make 2 + N requests in
  // all. For example, programmesAfter(3) waits for 5.
  const auto programmesAfter = [&](size_t ticks) {
    return PumpUntil([&] { return Services->ProgrammeIds().size() >= 2 + ticks; });
  };
  ASSERT_TRUE(programmesAfter(1)) << "no programme lookup";
  // The count is sampled after the first tick of the new station, so a song-page lookup already in
  // flight is included.
  const int songs = Services->SongPageRequests();  // a lookup still on its way has arrived
  ASSERT_TRUE(programmesAfter(3));
  EXPECT_EQ(Services->SongPageRequests(), songs) << "a tick asked the song page";
  EXPECT_EQ(Services->ProgrammeIds().back(), "156");
}

TEST_F(ListenTest, EmptySelectionPlaysTheDefaultStationAndSelectsIt) {
  TRecordingForm& form = StartWindow(
      IniWith({"晨星聯播網=88", "城市音樂台=156"}, {}, {}, {"[Favorites]", "MyRadio=城市音樂台"}));
  // Nothing is selected when the button is pressed.
  ASSERT_EQ(form.ComboBox1->currentIndex(), -1);
  form.btStartConnect->click();

  // With nothing selected, the button plays the MyRadio favourite and selects it in the list.
  EXPECT_EQ(form.ComboBox1->currentText(), "城市音樂台");
  ASSERT_TRUE(PumpUntil([&] { return form.FFPlayer1->FileName() == Services->StreamAddress("156"); }));
}

// The second listen comes before the first resolved. Only id 232 is asked, and its tone is the one
// heard.
TEST_F(ListenTest, ListeningAgainBeforeTheFirstResolvedPlaysTheLastStationAsked) {
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88", "古典=232"}));
  Listen("晨星聯播網");
  Listen("古典");

  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  PumpFor(500ms);
  EXPECT_EQ(form.FFPlayer1->FileName(), Services->StreamAddress("232"));
  EXPECT_EQ(Services->StreamIds(), std::vector<std::string>{"232"}) << "the first start gave way";
  ASSERT_TRUE(WaitForMoreAudio(1.0));
  EXPECT_EQ(tone::DominantTone(Tail(0.8), kHlsRate, kChannelTones), kClassic.ToneHz);
}

TEST_F(ListenTest, PauseStopMuteAndVolumeActOnWhatIsHeard) {
  TRecordingForm& form = StartWindow(IniWith({"古典=232"}));
  form.tbVolume->setValue(128);
  Listen("古典");
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  ASSERT_TRUE(WaitForMoreAudio(1.5));
  // SteadyLevel gives the level at volume 128. Halving the volume must halve it within a tenth:
  // for example, 4000 becomes 2000 ± 400.
  const int full = tone::SteadyLevel(Tail(0.5), kHlsRate);
  ASSERT_GT(full, 2000);

  form.tbVolume->setValue(64);
  EXPECT_EQ(form.FFPlayer1->AudioVolume(), 64);
  ASSERT_TRUE(WaitForMoreAudio(0.5));
  EXPECT_NEAR(tone::SteadyLevel(Tail(0.3), kHlsRate), full / 2, full / 10);

  form.tbMute->click();
  // The mute button shows glyph 3 while muted and glyph 2 otherwise; the pause button shows 0
  // while paused or stopped and 1 while playing.
  EXPECT_EQ(form.tbMute->ImageIndex(), 3);
  ASSERT_TRUE(WaitForMoreAudio(0.5));
  EXPECT_EQ(tone::Peak(Tail(0.3)), 0);
  form.tbMute->click();
  EXPECT_EQ(form.tbMute->ImageIndex(), 2);
  ASSERT_TRUE(WaitForMoreAudio(0.5));
  EXPECT_GT(tone::Peak(Tail(0.3)), 1000);

  form.tbPause->click();
  EXPECT_EQ(form.tbPause->ImageIndex(), 0);
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == QStringLiteral("暫停播放"); }));
  ASSERT_TRUE(WaitForMoreAudio(0.5));
  EXPECT_EQ(tone::Peak(Tail(0.3)), 0);
  form.tbPause->click();
  EXPECT_EQ(form.tbPause->ImageIndex(), 1);
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  ASSERT_TRUE(WaitForMoreAudio(0.5));
  EXPECT_GT(tone::Peak(Tail(0.3)), 1000);

  form.tbStop->click();
  EXPECT_EQ(form.tbPause->ImageIndex(), 0);
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == QStringLiteral("停止"); }));
  // The captured byte count is taken when the stop text appears and must not grow for half a
  // second.
  const qint64 stoppedAt = CaptureBytes();
  PumpFor(500ms);
  EXPECT_EQ(CaptureBytes(), stoppedAt) << "nothing more reaches the device";
  // The stop report comes while the stop holds the main thread: it must still be shown there.
  EXPECT_FALSE(form.TouchedOffMainThread());
}

// Pausing with nothing played only switches the glyph; panel 1 keeps the ready text and no error
// box appears.
TEST_F(ListenTest, PauseBeforeAnythingPlayedOnlyShowsThePauseGlyph) {
  TRecordingForm& form = StartWindow(IniWith({"古典=232"}));
  form.tbPause->click();
  EXPECT_EQ(form.tbPause->ImageIndex(), 1);
  PumpFor(200ms);
  EXPECT_EQ(form.StatusText(1), kReady);
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

TEST_F(ListenTest, StreamThatEndsByItselfShowsTheEndOrIsStartedAgainAsTheFileSays) {
  // A recording of about a second, played to its end.
  const QString clip = TempPath("clip.mp3");
  // This needs ffmpeg on the PATH. It writes a one-second 600 Hz sine at 44100 Hz into the
  // temporary folder, and a non-zero exit stops the test.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=600:duration=1 -ar 44100 '" +
                         clip.toStdString() + "'").c_str()),
            0);
  const struct {
    const char* autoReconnect;  // nullptr: no such key
    bool startedAgain;
  } cases[] = {{"0", false}, {nullptr, true}, {"1", true}, {"no", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autoReconnect ? c.autoReconnect : "absent");
    QStringList more{"[Default]"};
    if (c.autoReconnect) more << QStringLiteral("AutoReconnect=") + c.autoReconnect;
    TRecordingForm& form = StartWindow(IniWith({}, {QStringLiteral("片段=") + clip}, {}, more));
    Listen("片段");
    if (c.startedAgain) {
      EXPECT_TRUE(PumpUntil([&] {
        const QStringList history = form.History(1);
        // A reconnect means the first reconnect text appears and the history then ends on the
        // playing text.
        return history.contains(QStringLiteral("重新連線中... (1)")) && history.last() == QStringLiteral("播放中");
      })) << form.History(1).join('|').toStdString();
      EXPECT_FALSE(form.History(1).contains(QStringLiteral("結束")));
    } else {
      ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == QStringLiteral("結束"); }));
      PumpFor(1s);
      EXPECT_EQ(form.StatusText(1), QStringLiteral("結束"));
    }
    EXPECT_EQ(form.tbPause->ImageIndex(), 1) << "a state report leaves the glyph alone";
    Form.reset();
  }
}

// Without a player set, turning the switch on leaves it unchecked and shows a box.
TEST_F(ListenTest, ExternalPlayerSwitchNeedsAPlayerSetUpFirst) {
  TRecordingForm& form = StartWindow(IniWith({"古典=232"}));
  QAction* use = form.PopupMenu1->pmUseThirdParty;
  use->trigger();
  EXPECT_FALSE(use->isChecked());
  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Box), QStringList{"未設定第三方播放程式!!"});

  // The fake dialog answers the file dialog with this queued path, and the filter text it was
  // shown is checked.
  Platform.FakeDialogs.FileAnswers.enqueue("/usr/bin/vlc");
  form.PopupMenu1->pmSetupThirdParty->trigger();
  EXPECT_EQ(Platform.FakeDialogs.Calls.last().Text, "EXE files (*.exe);;Programs (*)");
  EXPECT_TRUE(use->isChecked());
  EXPECT_EQ(form.ThirdPartyPlayer(), "/usr/bin/vlc");
  EXPECT_EQ(TIniFile(IniPath).ReadString("Default", "ThirdPartyPlayer", {}), "/usr/bin/vlc");

  // A cancelled dialog writes the name chosen before.
  form.PopupMenu1->pmSetupThirdParty->trigger();
  EXPECT_EQ(TIniFile(IniPath).ReadString("Default", "ThirdPartyPlayer", {}), "/usr/bin/vlc");

  // Each toggle writes UseThirdParty as "0" or "1".
  use->trigger();
  EXPECT_FALSE(use->isChecked());
  EXPECT_EQ(TIniFile(IniPath).ReadString("Default", "UseThirdParty", {}), "0");
  use->trigger();
  EXPECT_TRUE(use->isChecked());
  EXPECT_EQ(TIniFile(IniPath).ReadString("Default", "UseThirdParty", {}), "1");
}

}  // namespace
