// FormCreate's steps and their failure, FormClose, and what FormDestroy leaves in the file.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

#include "WindowTestSupport.h"
#include "core/AppError.h"
#include "core/IniFile.h"
#include "platform/ConfigLocation.h"
#include "platform/LicenseText.h"
#include "services/ScopedEnv.h"

namespace {

// An unreadable or missing file gives an empty array, so a file that is absent compares equal to
// "".
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clears every write bit and keeps the read bits for owner, group and others, so later writes of
// that file fail.
void MakeReadOnly(const QString& path) {
  QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

}  // namespace

using StartupShutdownTest = WindowTest;

// Without a default station, a full start-up sets the globals, the play-state fields, the icons,
// the tray and the window title, and fills the list from the file's one Radio entry.
TEST_F(StartupShutdownTest, StartUpRunsItsStepsInOrder) {
  WriteIni({"[Radio]", "News=1"});
  TForm1& form = CreateForm();
  // The global Form1 points at the created window, and gFormReady is set only after every start-up
  // step has run.
  EXPECT_EQ(Form1, &form);
  EXPECT_TRUE(gFormReady);
  const TPlayStateFields state = myPlayState().Snapshot();
  EXPECT_EQ(state.iPrevCore, 1);
  EXPECT_EQ(state.iState, -1);
  // The start-up options turn the embedded player on; without a default station to play,
  // the start-up pass is under way.
  EXPECT_EQ(state.isEmbedd, 1);
  EXPECT_EQ(state.isSaveWH, 1);
  EXPECT_EQ(state.isStartRunDefault, 0);
  EXPECT_EQ(state.sSite, "Start");
  EXPECT_EQ(state.iNowCore, 1);
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  ASSERT_TRUE(Platform.FakeTray.IsAdded());
  EXPECT_EQ(Platform.FakeTray.AddCount, 1);
  EXPECT_FALSE(Platform.FakeTray.Icon.isNull());
  // The tray tip and the window title carry the same text.
  EXPECT_EQ(Platform.FakeTray.Tip(), "Wavelark U6.00");
  EXPECT_EQ(form.windowTitle(), "Wavelark U6.00");
  EXPECT_EQ(form.ComboBox1->count(), 1);
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

// The licence goes into the current directory on the first start, and a later start leaves an
// existing file alone.
TEST_F(StartupShutdownTest, LicenceFileIsWrittenOnlyWhenMissing) {
  const QString licence = QDir::current().filePath(kLicenseFileName);
  ASSERT_FALSE(QFileInfo::exists(licence));
  CreateForm();
  EXPECT_EQ(ReadBytes(licence), MediaforgeLicenseText());
  // The first form is destroyed before the second start, so the two never overlap.
  Form.reset();

  // A second start finds the file and leaves it alone, whatever it holds now.
  {
    QFile file(licence);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("edited by the user");
  }
  CreateForm();
  EXPECT_EQ(ReadBytes(licence), "edited by the user");
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

// An installed program keeps its configuration file per user: the licence goes beside it and
// not into whatever folder the desktop started the program in.
TEST_F(StartupShutdownTest, LicenceGoesBesideAPerUserConfigurationFile) {
  // XDG_CONFIG_HOME points at the temp folder for as long as configHome lives.
  const TScopedEnv configHome("XDG_CONFIG_HOME", TempPath("config"));
  // The configuration file is moved to its per-user place, and its folder is created because
  // WriteIni only writes the file.
  IniPath = PerUserConfigFile(TempPath("config"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(IniPath).absolutePath()));
  WriteIni({"[Radio]", "News=1"});

  CreateForm();
  // The licence lands in the same WavelarkU folder as the configuration file.
  EXPECT_EQ(ReadBytes(TempPath("config/WavelarkU/" + kLicenseFileName)), MediaforgeLicenseText());
  // The relative name is resolved against the working directory, which must stay free of it.
  EXPECT_FALSE(QFileInfo::exists(kLicenseFileName)) << "written into the working directory";
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

// When the licence cannot be written, start-up stops at that step with one error box; the window
// can still be shown, and the exit leaves the stored volume and size untouched.
TEST_F(StartupShutdownTest, LicenceThatCannotBeWrittenEndsStartUpButTheWindowShows) {
  WriteIni({"[Radio]", "News=1", "[Default]", "hVolume=90", "W&H=640,120"});
  // A working directory that was removed: no file can be created in it, not even by root.
  const QString gone = TempPath("gone");
  // Create, enter and remove the folder, leaving the process in a working directory that no longer
  // exists.
  ASSERT_TRUE(QDir().mkdir(gone));
  ASSERT_TRUE(QDir::setCurrent(gone));
  ASSERT_TRUE(QDir().rmdir(gone));

  TForm1& form = CreateForm();
  const QStringList errors = ErrorBoxes();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("Cannot create file \"")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(kLicenseFileName));
  // No fallback writes the licence at the root instead.
  EXPECT_FALSE(QFileInfo::exists("/" + kLicenseFileName)) << "written outside the working directory";

  // The later steps did not run.
  EXPECT_FALSE(gFormReady);
  EXPECT_FALSE(Platform.FakeTray.IsAdded());
  EXPECT_EQ(form.ComboBox1->count(), 0);
  form.show();
  EXPECT_TRUE(form.isVisible());

  // The exit stores nothing that start-up never read: the saved volume and size stay.
  form.close();
  Form.reset();
  TIniFile ini(IniPath);
  EXPECT_EQ(ini.ReadString("Default", "hVolume", "absent"), "90");
  EXPECT_EQ(ini.ReadString("Default", "W&H", "absent"), "640,120");
}

// Only a wave-out volume of exactly 0 is raised to 0x44444444, with one set call; any other
// readable value stays. A failed read leaves the device untouched while SavedWaveOutVolume still
// holds 0x44444444.
TEST_F(StartupShutdownTest, SilentWaveOutIsRaisedOtherValuesStay) {
  struct TCase {
    const char* name;
    uint32_t volume;
    bool fails;
    uint32_t expectedVolume;
    int expectedSets;
  };
  const TCase cases[] = {
      {"silent is raised", 0, false, 0x44444444u, 1},
      {"full stays", 0xFFFFFFFFu, false, 0xFFFFFFFFu, 0},
      {"one channel low stays", 0x0000FFFFu, false, 0x0000FFFFu, 0},
      {"an earlier raise stays", 0x44444444u, false, 0x44444444u, 0},
      {"unreadable counts as silent", 0x12345678u, true, 0x12345678u, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fake per case, so Volume, Fails and SetCount start from the case's own values; the
    // form is built directly rather than through CreateForm.
    TFakePlatform platform;
    platform.FakeWaveOut.Volume = c.volume;
    platform.FakeWaveOut.Fails = c.fails;
    TForm1 form(platform, IniPath);
    EXPECT_EQ(platform.FakeWaveOut.Volume, c.expectedVolume);
    EXPECT_EQ(platform.FakeWaveOut.SetCount, c.expectedSets);
    EXPECT_EQ(form.SavedWaveOutVolume, c.fails ? 0x44444444u : c.expectedVolume);
    EXPECT_TRUE(platform.FakeDialogs.Calls.isEmpty()) << "a failed wave-out call is ignored";
  }
}

TEST_F(StartupShutdownTest, CloseUnregistersTheHotKeyStopsTheTimerAndRemovesTheTray) {
  TForm1& form = CreateForm();
  // A hot key registered under idMute, with an empty callback, lets the close be seen to
  // unregister it.
  Platform.FakeHotKey.Register(form.idMute, {Qt::ControlModifier | Qt::AltModifier, Qt::Key_M, "mute", [] {}, {}});
  form.Timer1->start();
  form.show();
  // close() returning true shows that the close is accepted, not refused.
  EXPECT_TRUE(form.close());
  EXPECT_EQ(Platform.FakeHotKey.Keys.count(form.idMute), 0u);
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_FALSE(Platform.FakeTray.IsAdded());
}

// The exit always writes hVolume from the track bar, and writes W&H only when isSaveWH is 1; the
// rest of the file is kept.
TEST_F(StartupShutdownTest, ExitWritesSizeAndVolume) {
  struct TCase {
    const char* name;
    int8_t saveWH;
    int volume;
    QString expectedWH;  // empty: not written
  };
  const TCase cases[] = {
      {"size saved as the start-up options set it", 1, 77, "640,120"},
      {"size not saved", 0, 0, ""},
      {"full volume", 1, 128, "640,120"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed before each case, so a W&H written by the case before cannot linger.
    QFile::remove(IniPath);
    WriteIni({"[Favorites]", "MyRadio=News"});
    CreateForm();
    // The fields are set after start-up, so the start-up options cannot overwrite them before the
    // exit reads them.
    myPlayState().Update([&](TPlayStateFields& state) {
      state.isSaveWH = c.saveWH;
      state.iPlayFormW = 640;
      state.iPlayFormH = 120;
    });
    Form->tbVolume->setValue(c.volume);
    Form->close();
    Form.reset();
    // Destroying the window also clears the global Form1.
    EXPECT_EQ(Form1, nullptr);

    TIniFile ini(IniPath);
    EXPECT_EQ(ini.ReadString("Default", "hVolume", "absent"), QString::number(c.volume));
    EXPECT_EQ(ini.ValueExists("Default", "W&H"), !c.expectedWH.isEmpty());
    if (!c.expectedWH.isEmpty()) {
      EXPECT_EQ(ini.ReadString("Default", "W&H", ""), c.expectedWH);
    }
    EXPECT_EQ(ini.ReadString("Favorites", "MyRadio", ""), "News") << "the rest of the file stays";
    EXPECT_TRUE(ErrorBoxes().isEmpty());
  }
}

// If the configuration file is read-only at exit, one error box names its absolute path, the bytes
// stay as they were and the window is still torn down.
TEST_F(StartupShutdownTest, ReadOnlyFileAtExitIsReportedAndLeftAlone) {
  WriteIni({"[Radio]", "News=1"});
  CreateForm();
  // Made read-only only after start-up, so the exit write is the first one to hit it.
  MakeReadOnly(IniPath);
  const QByteArray before = ReadBytes(IniPath);
  // A changed volume gives the exit something to write.
  Form->tbVolume->setValue(50);
  Form.reset();

  EXPECT_EQ(ErrorBoxes(), QStringList{"Unable to write to " + QFileInfo(IniPath).absoluteFilePath()});
  EXPECT_EQ(ReadBytes(IniPath), before);
  EXPECT_EQ(Form1, nullptr);
}

// An error thrown in a guarded action handler, or one that escapes an event handler, is shown in
// an error box, and the window keeps answering keys afterwards.
TEST_F(StartupShutdownTest, ErrorInAHandlerIsShownAndTheProgramGoesOn) {
  WriteIni({"[Radio]", "News=1"});
  // The application's error box is routed to the fake dialogs, so errors caught at the application
  // level are recorded along with the others.
  TestApp().SetErrorBox([this](const QString& text) { Platform.FakeDialogs.ShowError(text); });
  TForm1& form = CreateForm();
  form.show();
  // The window must be active and the events processed before shortcut key presses can reach its
  // actions.
  QApplication::setActiveWindow(&form);
  QCoreApplication::processEvents();
  const QString unableToWrite = "Unable to write to " + QFileInfo(IniPath).absoluteFilePath();

  // A command that writes the read-only file, reached by its shortcut as a user would.
  MakeReadOnly(IniPath);
  // A throw-away action on Ctrl+F12 whose handler writes the read-only file; Guarded wraps it so
  // the throw is shown rather than propagated.
  QAction write(&form);
  write.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
  form.addAction(&write);
  int afterWrite = 0;
  QObject::connect(&write, &QAction::triggered, Guarded([&] {
                     TIniFile(IniPath).WriteString("Favorites", "1", "News");
                     ++afterWrite;
                   }));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::ControlModifier);
  QCoreApplication::sendEvent(form.ComboBox1, &press);
  // The throw from WriteString stops the handler before the counter is incremented.
  EXPECT_EQ(afterWrite, 0) << "the error ends the handler";
  EXPECT_EQ(ErrorBoxes(), QStringList{unableToWrite});

  // An error that escapes an event handler altogether is caught by the application.
  struct TFailingReceiver : QObject {
    // Throws only for User events; every other event goes to the base class.
    bool event(QEvent* event) override {
      if (event->type() == QEvent::User) throw EAppError(std::string("receiver failed"));
      return QObject::event(event);
    }
  } receiver;
  // The posted event is delivered inside processEvents, and its error is recorded after the
  // earlier one.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(ErrorBoxes(), QStringList({unableToWrite, "receiver failed"}));

  // The window still answers: Ctrl+L reloads the list.
  form.ComboBox1->clear();
  QKeyEvent reload(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier);
  QCoreApplication::sendEvent(form.ComboBox1, &reload);
  EXPECT_EQ(form.ComboBox1->count(), 1);
}
