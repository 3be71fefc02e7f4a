// What the desktop hands the window: a stream address plays as a station outside the list
// and is not written; a playlist file plays its first entry and offers the rest for import;
// anything else is refused with a box; the media controls' OpenUri plays an address.
#include <QDBusConnection>

#include "DesktopBusSupport.h"
#include "PlayingWindowTest.h"
#include "services/QtPrinters.h"

namespace {

using namespace playing;
using desktop_bus::PropertyOf;
using desktop_bus::RunWhileServing;

const QString kPlaying = QStringLiteral("播放中");

class OpenFromDesktopTest : public PlayingWindowTest {
 protected:
  QString Stream(const char* path) const { return QString::fromStdString(Standin->Http()) + path; }

  // Writes the lines joined by newlines, with no trailing one, as UTF-8 to one fixed temporary
  // path, so each call replaces what the last call wrote; returns that path.
  QString WritePlaylist(const QStringList& lines) const {
    const QString path = TempPath("list.m3u");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines.join('\n').toUtf8());
    return path;
  }

  // The texts of every yes/no question put through the fake dialogs so far, in the order asked.
  QStringList Questions() const { return Platform.FakeDialogs.Texts(TFakeDialogs::TKind::YesNo); }
};

TEST_F(OpenFromDesktopTest, AnAddressPlaysAsAStationOutsideTheListAndIsNotWritten) {
  // Core and Section are what the play state must show for each kind of address: the plain MP3
  // stream gives core 2 under OtherRadio, the HLS playlist core 3 under AppleHLS.
  struct TCase {
    const char* Path;
    int8_t Core;
    const char* Section;
  };
  for (const TCase& c : {TCase{"/stream/tone.mp3", 2, "OtherRadio"}, TCase{"/hls/88/live.m3u8", 3, "AppleHLS"}}) {
    SCOPED_TRACE(c.Path);
    // One listed station gives index 0 something to select, so the check at 316 can show the
    // selection is cleared.
    TRecordingForm& form = StartWindow(IniWith({}, {"Listed=http://127.0.0.1:9/listed.mp3"}));
    // Snapshot of the configuration file, compared at 317 to prove the address was played without
    // being saved.
    const QString before = ReadIni();
    form.ComboBox1->setCurrentIndex(0);
    form.OpenFromDesktop(Stream(c.Path));
    ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
    const TPlayStateFields state = myPlayState().Snapshot();
    EXPECT_EQ(state.iNowCore, c.Core);
    EXPECT_EQ(state.sSection, c.Section);
    EXPECT_EQ(state.sM3U8, Stream(c.Path));
    // Panel 0 names the station until the stream's own title comes.
    EXPECT_TRUE(form.History(0).contains(Stream(c.Path))) << form.History(0).join('|').toStdString();
    EXPECT_EQ(form.ApplicationTitle(), Stream(c.Path));
    EXPECT_EQ(form.ComboBox1->currentIndex(), -1) << "nothing of the list is playing";
    EXPECT_EQ(ReadIni(), before);
    // Closes this case's window before the next case starts its own.
    Form.reset();
  }
}

TEST_F(OpenFromDesktopTest, APlaylistPlaysItsFirstEntryAndImportsTheRestWhenTheUserSaysYes) {
  TRecordingForm& form = StartWindow(IniWith({}, {"第二台=http://127.0.0.1:9/taken.mp3"}));
  // Three entries: the first plays, and the remaining two make up the count in the import
  // question.
  const QString list = WritePlaylist({"#EXTM3U", "#EXTINF:-1,第一台", Stream("/stream/tone.mp3"),
                                      "#EXTINF:-1,第二台", Stream("/stream/tone.aac"),
                                      "#EXTINF:-1,第三台", Stream("/hls/88/live.m3u8")});
  // Answers the single import question with yes; the fake dialogs take queued answers in order.
  Platform.FakeDialogs.YesNoAnswers.enqueue(true);
  form.OpenFromDesktop(list);
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  EXPECT_TRUE(form.History(0).contains("第一台"));
  EXPECT_EQ(Questions(), QStringList{"匯入其餘 2 個電台?"});
  const QString ini = ReadIni();
  EXPECT_FALSE(ini.contains("第一台")) << "the entry played is not added";
  // The title "第二台" is already listed, so the import writes it as "第二台 (2)" instead of overwriting
  // the existing entry.
  EXPECT_TRUE(ini.contains("第二台 (2)=" + Stream("/stream/tone.aac"))) << ini.toStdString();
  // The HLS entry lands under its own section, and the file is written with CRLF line endings.
  EXPECT_TRUE(ini.contains("[AppleHLS]\r\n第三台=" + Stream("/hls/88/live.m3u8"))) << ini.toStdString();
  EXPECT_GE(form.ComboBox1->findText("第三台"), 0) << "the list shows the imported stations";
}

TEST_F(OpenFromDesktopTest, APlaylistWritesNothingWhenTheUserSaysNoAndAsksNothingOfOneEntry) {
  TRecordingForm& form = StartWindow(IniWith({}));
  const QString before = ReadIni();
  // Bare addresses with no titles still count as entries; no answer is queued, and the file must
  // stay unchanged.
  form.OpenFromDesktop(WritePlaylist({Stream("/stream/tone.mp3"), Stream("/stream/tone.aac")}));
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  EXPECT_EQ(Questions(), QStringList{"匯入其餘 1 個電台?"});
  EXPECT_EQ(ReadIni(), before);

  // A file URL names the file as well.
  form.OpenFromDesktop(QUrl::fromLocalFile(WritePlaylist({"#EXTINF:-1,唯一", Stream("/stream/tone.aac")})).toString());
  ASSERT_TRUE(PumpUntil([&] { return form.History(0).contains("唯一"); }));
  EXPECT_EQ(Questions().size(), 1);
}

TEST_F(OpenFromDesktopTest, AnythingElseIsRefusedWithABoxAndPlaysNothing) {
  TRecordingForm& form = StartWindow(IniWith({}));
  // A playlist whose only entries are an unsupported scheme and plain text has nothing playable,
  // so it is refused like the other arguments.
  const QString empty = WritePlaylist({"#EXTM3U", "ftp://127.0.0.1/a.mp3", "not an address"});
  for (const QString& argument : {QStringLiteral("ftp://127.0.0.1/a.mp3"), TempPath("no-such-file.m3u"), empty,
                                  QStringLiteral("javascript:alert(1)")}) {
    SCOPED_TRACE(argument.toStdString());
    // Cleared for each argument, so the count at 361 is this argument's boxes alone.
    Platform.FakeDialogs.Calls.clear();
    form.OpenFromDesktop(argument);
    EXPECT_EQ(ErrorBoxes().size(), 1);
  }
  PumpFor(300ms);
  // Core 1 is still the one left by the start-up pass, which shows none of the four arguments
  // began a playback.
  EXPECT_EQ(myPlayState().Snapshot().iNowCore, 1) << "still the start-up pass's";
  EXPECT_NE(form.StatusText(1), kPlaying);
}

TEST_F(OpenFromDesktopTest, MediaControlsOpenAnAddressAndSayWhatTheyTake) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "the window tests run under dbus-run-session";
  TRecordingForm& form = StartWindow(IniWith({}));
  const QString root = "org.mpris.MediaPlayer2";
  // Read back as gdbus prints a variant; only http and https are offered.
  EXPECT_EQ(PropertyOf(root, "SupportedUriSchemes"), "(<['http', 'https']>,)");
  EXPECT_TRUE(PropertyOf(root, "SupportedMimeTypes").contains("'audio/mpeg'"));

  // Another scheme does nothing, quietly.
  const QStringList call = {"call", "--session", "--dest", "org.mpris.MediaPlayer2.wavelark",
                            "--object-path", "/org/mpris/MediaPlayer2", "--method",
                            "org.mpris.MediaPlayer2.Player.OpenUri"};
  // A file address through OpenUri must neither play nor open any dialog.
  RunWhileServing("gdbus", call + QStringList{"file:///etc/passwd"});
  EXPECT_TRUE(Platform.FakeDialogs.Calls.isEmpty());
  RunWhileServing("gdbus", call + QStringList{Stream("/stream/tone.mp3")});
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  EXPECT_TRUE(form.History(0).contains(Stream("/stream/tone.mp3")));
}

}  // namespace
