// The start-up options (default station, external player, play-window size, volume) and the
// commands that change them: autorun, the default-station switch and "編輯INI檔".
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "UserInput.h"
#include "WindowTestSupport.h"
#include "core/IniFile.h"
#include "platform/XdgAutorun.h"
#include "player/PlayerTestSupport.h"

namespace {

// The fake platform with the real autostart entry in a folder of the test's.
struct TAutostartPlatform {
  // Builds the platform from the fake's parts but swaps in a real TXdgAutorun rooted at
  // configHome. Autorun is declared before Platform, so it is constructed first and the reference
  // handed to Platform already points at a live object; swapping the two fields would pass an
  // unconstructed member.
  explicit TAutostartPlatform(TFakePlatform& fake, const QString& configHome)
      : Autorun(configHome),
        Platform{fake.FakeRegistry, Autorun,         fake.FakeWaveOut,   fake.FakeTray,
                 fake.FakeHotKey,   fake.FakeShell, fake.FakeClipboard, fake.FakeDialogs} {}
  // The real autostart entry under the test's folder; tests also read, write and check its file
  // directly, beside what the form does through Platform.
  TXdgAutorun Autorun;
  // Handed to TForm1 in place of the plain fake, so only autorun calls reach real files.
  TPlatform Platform;
};

}  // namespace

using StartOptionsTest = WindowTest;

// A favourite named by MyRadio with StartRunDefault=1 plays on its own at start: the loopback
// server streams the tone and SDL's disk driver writes what is played into a file the test reads
// back.
TEST_F(StartOptionsTest, DefaultStationPlaysAtStartWithoutAUserAction) {
  // Ten seconds of pattern tone in the temp folder, which the loopback server below serves as
  // /tone.wav.
  wltest::WritePatternWav((TempPath("tone.wav")).toStdString(), 10 * wltest::kRate);
  wltest::TLoopbackServer streams(TempPath("").toStdString());
  streams.Start();
  const QString capture = TempPath("capture.raw");
  // SDL's disk audio driver writes its output to this file, so audibility is checked from real
  // samples rather than from player state.
  qputenv("SDL_DISKAUDIOFILE", capture.toUtf8());
  // The station lives in OtherRadio, MyRadio names it as the default and StartRunDefault=1 asks
  // for it at start.
  WriteIni({"[OtherRadio]", "Tone=" + QString::fromStdString(streams.Url("/tone.wav")),
            "[Favorites]", "MyRadio=Tone", "[Default]", "StartRunDefault=1"});

  TForm1& form = CreateForm();
  EXPECT_TRUE(form.PopupMenu1->mStartRunDefault->isChecked());
  EXPECT_EQ(myPlayState().Snapshot().isStartRunDefault, 1);
  // When the default station starts, the start-up pass does not run, so sSite never becomes
  // "Start".
  EXPECT_NE(myPlayState().Snapshot().sSite, "Start") << "no start-up pass";

  // WaitFor polls until the count of audible frames exceeds 2 * kRate / 2, that is kRate, or gives
  // up, and its result is asserted.
  EXPECT_TRUE(user::WaitFor([&] {
    return wltest::AudibleFrames(wltest::ReadSamples(capture.toStdString())).size() >
           2 * static_cast<size_t>(wltest::kRate) / 2;
  })) << "half a second of the station is heard";
  EXPECT_EQ(form.ComboBox1->currentText(), "Tone");
  EXPECT_EQ(form.StatusText(1), "播放中");
}

// Table of start-up options: each case writes its own file, builds a fresh form and checks the
// default-station mark, whether the start-up pass runs and the external-player mark.
TEST_F(StartOptionsTest, StartOptionsSetTheMarksAndWhatStarts) {
  struct TCase {
    const char* name;
    QStringList ini;
    bool startRunDefault;
    bool startUpPass;
    bool useThirdParty;
  };
  // StartRunDefault=1 without a MyRadio title marks the switch but starts nothing; "yes" is not 1
  // so it reads as off; UseThirdParty=1 with an empty ThirdPartyPlayer leaves the mark off.
  const TCase cases[] = {
      {"nothing set", {}, false, true, false},
      {"default station without a title starts nothing",
       {"[Default]", "StartRunDefault=1"}, true, false, false},
      {"a flag is on only as exactly 1", {"[Default]", "StartRunDefault=yes"}, false, true, false},
      {"external player chosen", {"[Default]", "UseThirdParty=1", "ThirdPartyPlayer=/usr/bin/mpv"},
       false, true, true},
      {"external player chosen without a path",
       {"[Default]", "UseThirdParty=1", "ThirdPartyPlayer="}, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // myPlayState outlives each form, so it is cleared before every case or the last case's fields
    // would leak in.
    myPlayState().Reset();
    WriteIni(c.ini);
    TForm1& form = CreateForm();
    EXPECT_EQ(form.PopupMenu1->mStartRunDefault->isChecked(), c.startRunDefault);
    EXPECT_EQ(myPlayState().Snapshot().isStartRunDefault, c.startRunDefault ? 1 : 0);
    EXPECT_EQ(myPlayState().Snapshot().sSite == "Start", c.startUpPass);
    EXPECT_EQ(form.PopupMenu1->pmUseThirdParty->isChecked(), c.useThirdParty);
    // The embedded player stays on in every case, even when an external player is marked.
    EXPECT_EQ(myPlayState().Snapshot().isEmbedd, 1);
    EXPECT_TRUE(ErrorBoxes().isEmpty());
  }
}

TEST_F(StartOptionsTest, SavedVolumeIsLimitedAndHandedToThePlayer) {
  struct TCase {
    const char* name;
    QStringList ini;
    int trackBar;
    int player;
    QString error;  // "" = none
  };
  // Volume is read from hVolume (30 when absent) and kept within 0..128: 200 becomes 128, -5
  // becomes 0. Text that is not a number raises an error box, and track bar and player keep 0 and
  // 64.
  const TCase cases[] = {
      {"absent reads as 30", {}, 30, 30, ""},
      {"in range", {"[Default]", "hVolume=77"}, 77, 77, ""},
      {"above 128", {"[Default]", "hVolume=200"}, 128, 128, ""},
      {"below 0", {"[Default]", "hVolume=-5"}, 0, 0, ""},
      {"0 also reaches the player", {"[Default]", "hVolume=0"}, 0, 0, ""},
      // The error ends start-up: track bar and player keep their own values.
      {"not a number", {"[Default]", "hVolume=abc"}, 0, 64, "''abc'' is not a valid integer value"},
      {"empty", {"[Default]", "hVolume="}, 0, 64, "'''' is not a valid integer value"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Platform is shared by all cases, so dialog calls and hot keys are cleared to count only this
    // case's.
    Platform.FakeDialogs.Calls.clear();
    Platform.FakeHotKey.Keys.clear();
    WriteIni(c.ini);
    TForm1& form = CreateForm();
    EXPECT_EQ(form.tbVolume->value(), c.trackBar);
    EXPECT_EQ(form.FFPlayer1->AudioVolume(), c.player);
    EXPECT_EQ(ErrorBoxes(), c.error.isEmpty() ? QStringList() : QStringList{c.error});
    // The later steps of start-up run only without an error.
    EXPECT_EQ(Platform.FakeHotKey.Keys.size(), c.error.isEmpty() ? 1u : 0u);
  }
}

// Start then exit must write hVolume and W&H back: "640 , 120" comes back as "640,120", 70000
// wraps to 70000 - 65536 = 4464, and a missing, one-number or non-numeric size comes back as
// "0,0".
TEST_F(StartOptionsTest, SavedVolumeAndSizeSurviveAStartAndAnExit) {
  struct TCase {
    const char* name;
    QString size;     // "" = no "W&H" line
    QString sizeAfter;
  };
  const TCase cases[] = {
      {"a saved size", "640,120", "640,120"},
      {"blanks around the comma", "640 , 120", "640,120"},
      {"sizes beyond 16 bits wrap", "70000,5", "4464,5"},
      {"missing", "", "0,0"},
      {"one number", "640", "0,0"},
      {"not numbers", "wide,high", "0,0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    myPlayState().Reset();
    QStringList ini = {"[Default]", "hVolume=77"};
    // The "missing" case writes no W&H key at all, which is different from an empty value.
    if (!c.size.isEmpty()) ini << "W&H=" + c.size;
    WriteIni(ini);
    // Closing and then destroying the form runs the exit that writes the file; it is read only
    // after the form is gone.
    CreateForm().close();
    Form.reset();
    const TIniFile file(IniPath);
    EXPECT_EQ(file.ReadString("Default", "hVolume", "absent"), "77");
    EXPECT_EQ(file.ReadString("Default", "W&H", "absent"), c.sizeAfter);
    EXPECT_TRUE(ErrorBoxes().isEmpty());
  }
}

// Each trigger of the autorun switch flips its mark and writes or deletes the entry file; the
// state found on disk sets the mark at the next start.
TEST_F(StartOptionsTest, AutorunSwitchWritesAndRemovesTheAutostartEntry) {
  TAutostartPlatform autostart(Platform, TempPath("config"));
  const QString entry = autostart.Autorun.EntryPath();
  {
    // Scoped so this form is destroyed before the second one below is created.
    TForm1 form(autostart.Platform, IniPath);
    QAction* startRun = form.PopupMenu1->mStartRun;
    EXPECT_FALSE(startRun->isChecked());

    startRun->trigger();
    EXPECT_TRUE(startRun->isChecked());
    // The written entry holds the path of the running executable.
    EXPECT_EQ(autostart.Autorun.ReadEntry(), QCoreApplication::applicationFilePath());

    startRun->trigger();
    EXPECT_FALSE(startRun->isChecked());
    EXPECT_FALSE(QFileInfo::exists(entry));
    // A third trigger writes the entry again, so the next form has one to find.
    startRun->trigger();
  }
  // The next start finds the entry.
  TForm1 form(autostart.Platform, IniPath);
  EXPECT_TRUE(form.PopupMenu1->mStartRun->isChecked());
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

// With the autostart folder read-only, deleting fails quietly while the mark still clears, and
// writing fails with an error box while the mark stays off.
TEST_F(StartOptionsTest, AutorunWithoutRightsFailsOnWritingAndIsSilentOnDeleting) {
  TAutostartPlatform autostart(Platform, TempPath("config"));
  // The entry exists before the form starts, so the switch starts marked.
  ASSERT_TRUE(autostart.Autorun.WriteEntry("/opt/wavelark/wavelark"));
  const QString folder = QFileInfo(autostart.Autorun.EntryPath()).absolutePath();
  TForm1 form(autostart.Platform, IniPath);
  QAction* startRun = form.PopupMenu1->mStartRun;
  ASSERT_TRUE(startRun->isChecked());

  // Without the write right on the folder, the entry can be neither removed nor created.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  startRun->trigger();
  EXPECT_FALSE(startRun->isChecked()) << "the mark goes all the same";
  EXPECT_TRUE(ErrorBoxes().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(autostart.Autorun.EntryPath()));

  startRun->trigger();
  EXPECT_FALSE(startRun->isChecked()) << "the mark stays as it was";
  EXPECT_EQ(ErrorBoxes(), QStringList{"Failed to set data for 'WavelarkU'"});
  // The write right is given back before the test ends.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An entry that exists in a folder without the write right still leaves the switch unmarked at
// start.
TEST_F(StartOptionsTest, WithoutRightsAnExistingAutorunEntryShowsNoMark) {
  TAutostartPlatform autostart(Platform, TempPath("config"));
  ASSERT_TRUE(autostart.Autorun.WriteEntry("/opt/wavelark/wavelark"));
  const QString folder = QFileInfo(autostart.Autorun.EntryPath()).absolutePath();
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  TForm1 form(autostart.Platform, IniPath);
  EXPECT_FALSE(form.PopupMenu1->mStartRun->isChecked());
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The default-station switch writes "1" and then "0" instead of removing the key, and changing it
// plays nothing now.
TEST_F(StartOptionsTest, DefaultStationSwitchWritesOneThenZero) {
  WriteIni({"[OtherRadio]", "Alpha=http://127.0.0.1:9/alpha", "[Favorites]", "MyRadio=Alpha"});
  TForm1& form = CreateForm();
  // Kept so the end of the test can show that the triggers started no station.
  const QString siteBefore = myPlayState().Snapshot().sSite;
  QAction* startRunDefault = form.PopupMenu1->mStartRunDefault;

  startRunDefault->trigger();
  EXPECT_EQ(TIniFile(IniPath).ReadString("Default", "StartRunDefault", ""), "1");
  EXPECT_TRUE(startRunDefault->isChecked());
  startRunDefault->trigger();
  EXPECT_EQ(TIniFile(IniPath).ReadString("Default", "StartRunDefault", ""), "0");
  EXPECT_FALSE(startRunDefault->isChecked());
  EXPECT_EQ(myPlayState().Snapshot().sSite, siteBefore) << "nothing starts now";
}

// Ctrl+E, pressed with the station list focused, hands the absolute path of the configuration file
// to the shell's editor call and opens no dialog.
TEST_F(StartOptionsTest, EditIniOpensTheConfigurationFile) {
  WriteIni({"[Radio]", "News=1"});
  TForm1& form = CreateForm();
  user::Focus(form, form.ComboBox1);
  user::Key(form, Qt::Key_E, Qt::ControlModifier);
  const QString path = QFileInfo(IniPath).absoluteFilePath();
  EXPECT_EQ(Platform.FakeShell.Edited, QStringList{path});
  EXPECT_TRUE(Platform.FakeDialogs.Calls.isEmpty());
}
