// The stations a user keeps, through the window: added, edited and removed in the station
// dialog, imported from playlist files and exported; the file's bytes checked each time, and
// the hint a first start shows.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "UserInput.h"
#include "WindowTestSupport.h"
#include "app/StationDialog.h"
#include "core/IniFileText.h"
#include "core/PlaylistFile.h"

#include <stdexcept>

namespace {

// Placeholder text that the station list shows while it is empty.
const QString kHint = QStringLiteral("按 Ctrl+N 新增電台，Ctrl+F 搜尋電台");

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins the lines with CRLF, adds a final CRLF and encodes the result the way the program writes
// the file; {"[A]", "x=1"} becomes "[A]\r\nx=1\r\n" before encoding.
QByteArray IniBytes(const QStringList& lines) { return EncodeIniText(lines.join("\r\n") + "\r\n"); }

// Typed into the control that has the focus, one key press per character.
void Type(QWidget& window, const QString& text) {
  // ASCII characters are sent with their upper-case key code, so 'a' sends 0x41 (Qt::Key_A); any
  // other character, such as '飛', sends Key_unknown, and the event text carries the character
  // either way.
  for (const QChar c : text) {
    const int key = c.unicode() < 0x80 ? QChar(c).toUpper().unicode() : int(Qt::Key_unknown);
    user::Press(window, {key, Qt::NoModifier, QString(c)});
  }
}

// Fixture that drives the station dialog with keys and compares the configuration file byte for
// byte.
class StationEditingTest : public WindowTest {
 protected:
  // With an empty list no file is written; focusing the list lets the window's shortcuts reach the
  // form.
  TForm1& Start(const QStringList& ini) {
    if (!ini.isEmpty()) WriteIni(ini);
    TForm1& form = CreateForm();
    user::Focus(form, form.ComboBox1);
    return form;
  }

  // The station dialog the last command opened, shown with its name field focused.
  TStationDialog& Dialog(TForm1& form) {
    // Yields the dialog only once it is visible, so a dialog that exists but is still hidden is
    // not used.
    const auto shown = [&form] {
      TStationDialog* dialog = form.findChild<TStationDialog*>();
      return dialog && dialog->isVisible() ? dialog : nullptr;
    };
    // Throws rather than returning a reference to null.
    if (!user::WaitFor(shown)) throw std::runtime_error("no station dialog was shown");
    TStationDialog* dialog = shown();
    // Activating the dialog sends the following key presses into it.
    QApplication::setActiveWindow(dialog);
    QCoreApplication::processEvents();
    return *dialog;
  }

  // Waits for the dialog to be gone; the window manager then gives the window its focus back.
  bool Closed(TForm1& form) {
    // Waits until the dialog object is gone, not just hidden, then refocuses the list for the next
    // shortcut.
    if (!user::WaitFor([&form] { return !form.findChild<TStationDialog*>(); })) return false;
    user::Focus(form, form.ComboBox1);
    return true;
  }

  // Name, Tab, address, Enter, as a user fills the dialog.
  void Fill(TStationDialog& dialog, const QString& name, const QString& address) {
    Type(dialog, name);
    user::Key(dialog, Qt::Key_Tab);
    Type(dialog, address);
    user::Key(dialog, Qt::Key_Return);
  }

  void Select(TForm1& form, const QString& title) {
    // findText returns the first match, so a name that appears twice selects the earlier entry.
    form.ComboBox1->setCurrentIndex(form.ComboBox1->findText(title));
    ASSERT_EQ(form.ComboBox1->currentText(), title);
  }

  QStringList Items(const TForm1& form) const {
    QStringList items;
    for (int i = 0; i < form.ComboBox1->count(); ++i) items << form.ComboBox1->itemText(i);
    return items;
  }
};

// The hint shows while the list is empty and is cleared once the first station is added.
TEST_F(StationEditingTest, FirstStartHintsHowToAddAStationUntilThereIsOne) {
  TForm1& form = Start({});
  EXPECT_EQ(form.ComboBox1->count(), 0);
  EXPECT_EQ(form.ComboBox1->placeholderText(), kHint);

  user::Key(form, Qt::Key_N, Qt::ControlModifier);
  Fill(Dialog(form), "Jazz", "http://127.0.0.1:9/jazz");
  ASSERT_TRUE(Closed(form));

  // With no file at the start, the file holds only the new OtherRadio section.
  EXPECT_EQ(FileBytes(IniPath), IniBytes({"[OtherRadio]", "Jazz=http://127.0.0.1:9/jazz"}));
  EXPECT_EQ(form.ComboBox1->currentText(), "Jazz");
  EXPECT_EQ(form.ComboBox1->placeholderText(), "");
}

// An address ending in .m3u8 is stored in AppleHLS and any other one in OtherRadio; blanks around
// the address are trimmed, a missing section is appended at the end of the file, and the new
// station is selected.
TEST_F(StationEditingTest, AddedStationGoesToTheSectionOfItsAddressAndIsSelected) {
  const QStringList before = {"[Radio]", "Portal=1", "[OtherRadio]", "Rock=http://h/rock", "[Default]",
                              "hVolume=30"};
  TForm1& form = Start(before);

  user::Key(form, Qt::Key_N, Qt::ControlModifier);
  TStationDialog& dialog = Dialog(form);
  EXPECT_EQ(dialog.focusWidget(), dialog.NameEdit) << "the name field has the focus";
  // The upper-case .M3U8 followed by a query still counts as HLS; the blanks around the address
  // are dropped.
  Fill(dialog, "飛碟 HLS", "  https://127.0.0.1:9/live/Index.M3U8?t=1 ");
  ASSERT_TRUE(Closed(form));
  EXPECT_EQ(FileBytes(IniPath),
            IniBytes(before + QStringList{"[AppleHLS]", "飛碟 HLS=https://127.0.0.1:9/live/Index.M3U8?t=1"}));

  user::Key(form, Qt::Key_N, Qt::ControlModifier);
  Fill(Dialog(form), "Blues", "http://127.0.0.1:9/blues.mp3");
  ASSERT_TRUE(Closed(form));
  EXPECT_EQ(ReadIni().split("\r\n").mid(2, 3),
            (QStringList{"[OtherRadio]", "Rock=http://h/rock", "Blues=http://127.0.0.1:9/blues.mp3"}));
  // The list follows the file's section order: Radio, OtherRadio, then the appended AppleHLS.
  EXPECT_EQ(Items(form), (QStringList{"Portal", "Rock", "Blues", "飛碟 HLS"}));
  EXPECT_EQ(form.ComboBox1->currentIndex(), 2);
  EXPECT_EQ(form.ComboBox1->toolTip(), "Blues");
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

TEST_F(StationEditingTest, RefusalsAreShownInTheDialogAndWriteNothing) {
  const QStringList before = {"[Radio]", "Portal=1", "[YouTube]", "Clip=x"};
  TForm1& form = Start(before);
  const QByteArray bytes = FileBytes(IniPath);
  // Refusals: an empty name, an address without an http or https scheme, a file URL, a name
  // already in the list in any case ("portal" against "Portal") or in any section (Clip in
  // YouTube), and a name containing "=".
  struct {
    QString name;
    QString address;
    QString refusal;
  } cases[] = {
      {"", "http://h/a", "請輸入電台名稱。"},
      {"New", "www.example.com/live", "請輸入以 http:// 或 https:// 開頭的完整網址。"},
      {"New", "file:///tmp/a.mp3", "請輸入以 http:// 或 https:// 開頭的完整網址。"},
      {"portal", "http://h/a", "「portal」已在電台列表中，請換一個名稱。"},
      {"Clip", "http://h/a", "「Clip」已在電台列表中，請換一個名稱。"},
      {"a=b", "http://h/a", "電台名稱不能含有「=」或控制字元，也不能以「[」或「;」開頭，請修改名稱。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString() + " " + c.address.toStdString());
    user::Key(form, Qt::Key_N, Qt::ControlModifier);
    TStationDialog& dialog = Dialog(form);
    Fill(dialog, c.name, c.address);
    // Lets the dialog show its refusal before it is checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.isVisible()) << "a refusal keeps the dialog open";
    EXPECT_TRUE(dialog.Refusal->isVisible());
    EXPECT_EQ(dialog.Refusal->text(), c.refusal);
    EXPECT_EQ(FileBytes(IniPath), bytes);
    // Rejecting closes the dialog without writing anything.
    dialog.reject();
    ASSERT_TRUE(Closed(form));
  }
  EXPECT_EQ(Items(form), (QStringList{"Portal", "Clip"}));
}

// Jazz appears twice: as a portal channel in Radio and as the user's own station in OtherRadio;
// MyRadio names it in lower case.
const QStringList kOwnStations = {
    "[Radio]",       "Jazz=portal-id",      "[OtherRadio]", "Rock=http://h/rock", "Jazz=http://h/jazz",
    "[AppleHLS]",    "Hls=http://h/a.m3u8", "[Favorites]",  "1=Jazz",             "2=Rock",
    "MyRadio=jazz",  "[Default]",           "hVolume=30"};

TEST_F(StationEditingTest, EditingRenamesTheStationAndTheFavouritesThatNameIt) {
  TForm1& form = Start(kOwnStations);
  int favouritesChanged = 0;
  QObject::connect(&form.Signals(), &TPlayerSignals::FavouritesChanged, [&] { ++favouritesChanged; });
  // The list reads Jazz, Rock, Jazz, Hls, so index 2 is the user's own Jazz.
  form.ComboBox1->setCurrentIndex(2);  // the "Jazz" of "OtherRadio", not the portal's
  form.PopupMenu1->pmEditStation->trigger();
  TStationDialog& dialog = Dialog(form);
  EXPECT_EQ(dialog.NameEdit->text(), "Jazz");
  EXPECT_EQ(dialog.AddressEdit->text(), "http://h/jazz");
  // Ctrl+A selects the whole name, so the typed text replaces it.
  user::Key(dialog, Qt::Key_A, Qt::ControlModifier);
  Type(dialog, "Smooth");
  user::Key(dialog, Qt::Key_Return);
  ASSERT_TRUE(Closed(form));

  // Index 4 is the station line, 8 the favourite "1=Jazz" and 10 "MyRadio=jazz"; all three take
  // the new name, the lower-case MyRadio included, and FavouritesChanged fires once.
  QStringList after = kOwnStations;
  after[4] = "Smooth=http://h/jazz";
  after[8] = "1=Smooth";
  after[10] = "MyRadio=Smooth";
  EXPECT_EQ(FileBytes(IniPath), IniBytes(after));
  EXPECT_EQ(form.ComboBox1->currentText(), "Smooth");
  EXPECT_EQ(form.FavouriteTitle(0), "Smooth");
  EXPECT_EQ(favouritesChanged, 1);

  // A new HLS address moves the station to its section; its own name is no refusal.
  form.PopupMenu1->pmEditStation->trigger();
  TStationDialog& again = Dialog(form);
  user::Key(again, Qt::Key_Tab);
  user::Key(again, Qt::Key_A, Qt::ControlModifier);
  Type(again, "http://h/s.m3u8");
  user::Key(again, Qt::Key_Return);
  ASSERT_TRUE(Closed(form));
  // After removing index 4, "[AppleHLS]" sits at 4 and Hls at 5, so index 6 is the end of that
  // section, before "[Favorites]".
  after.removeAt(4);
  after.insert(6, "Smooth=http://h/s.m3u8");
  EXPECT_EQ(FileBytes(IniPath), IniBytes(after));
  EXPECT_EQ(Items(form), (QStringList{"Jazz", "Rock", "Hls", "Smooth"}));
  EXPECT_EQ(form.ComboBox1->currentIndex(), 3);
}

// Only stations from OtherRadio and AppleHLS can be removed or edited; a Radio one only gets an
// information box. Removal asks first, and only a Yes writes anything.
TEST_F(StationEditingTest, RemovingAsksFirstAndTouchesOnlyTheUsersOwnStations) {
  TForm1& form = Start(kOwnStations);
  const QByteArray bytes = FileBytes(IniPath);

  // The first "Jazz" in the list is the Radio one.
  Select(form, "Jazz");  // the portal's channel
  form.PopupMenu1->pmRemoveStation->trigger();
  form.PopupMenu1->pmEditStation->trigger();
  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Information),
            QStringList(2, "「Jazz」不是自己加入的電台 (它在 [Radio] 一節)，請用「編輯INI檔」修改。"));
  EXPECT_FALSE(form.findChild<TStationDialog*>());

  Select(form, "Rock");
  // No Yes answer is queued, so the question is answered No and the file stays.
  form.PopupMenu1->pmRemoveStation->trigger();  // answered No
  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::YesNo), QStringList{"確定要刪除電台「Rock」嗎?"});
  EXPECT_EQ(FileBytes(IniPath), bytes);

  Platform.FakeDialogs.YesNoAnswers.enqueue(true);
  form.PopupMenu1->pmRemoveStation->trigger();
  QStringList after = kOwnStations;
  // Only Rock's station line goes; the favourite "2=Rock" is left as it is.
  after.removeAt(3);
  EXPECT_EQ(FileBytes(IniPath), IniBytes(after));
  EXPECT_EQ(Items(form), (QStringList{"Jazz", "Jazz", "Hls"}));
  // After the removal no entry is selected.
  EXPECT_EQ(form.ComboBox1->currentIndex(), -1);
}

// Each playlist kind yields the same three stations: a taken name gets " (2)", an untitled stream
// is named after its host "h", "=" in a name becomes "＝", an .m3u8 address goes to AppleHLS and a
// local file is skipped.
TEST_F(StationEditingTest, ImportAddsEveryStreamOfEachPlaylistKindNumberingTakenNames) {
  struct {
    const char* file;
    QByteArray bytes;
  } playlists[] = {
      {"list.m3u", "#EXTM3U\n#EXTINF:-1,Rock\nhttp://h/rock2\n#EXTINF:-1,News=FM\nhttps://h/news.m3u8\n"
                   "/home/me/song.mp3\nhttp://h/untitled\n"},
      {"list.pls", "[playlist]\nFile1=http://h/rock2\nTitle1=Rock\nFile2=https://h/news.m3u8\nTitle2=News=FM\n"
                   "File3=/home/me/song.mp3\nFile4=http://h/untitled\nNumberOfEntries=4\n"},
      {"list.xspf", "<?xml version=\"1.0\"?><playlist xmlns=\"http://xspf.org/ns/0/\"><trackList>"
                    "<track><title>Rock</title><location>http://h/rock2</location></track>"
                    "<track><title>News=FM</title><location>https://h/news.m3u8</location></track>"
                    "<track><location>file:///home/me/song.mp3</location></track>"
                    "<track><location>http://h/untitled</location></track></trackList></playlist>"},
  };
  for (const auto& playlist : playlists) {
    SCOPED_TRACE(playlist.file);
    // Each playlist starts from a new window and cleared dialog calls, so only one information box
    // is counted.
    Form.reset();
    Platform.FakeDialogs.Calls.clear();
    TForm1& form = Start({"[OtherRadio]", "Rock=http://h/rock", "[Favorites]", "1=Rock"});
    const QString path = TempPath(playlist.file);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(playlist.bytes);
    file.close();

    // The queued path answers the file dialog that the import opens.
    Platform.FakeDialogs.FileAnswers.enqueue(path);
    form.PopupMenu1->pmImportPlaylist->trigger();
    EXPECT_EQ(FileBytes(IniPath),
              IniBytes({"[OtherRadio]", "Rock=http://h/rock", "Rock (2)=http://h/rock2", "h=http://h/untitled",
                        "[Favorites]", "1=Rock", "[AppleHLS]", "News＝FM=https://h/news.m3u8"}));
    // The first added station becomes the current one.
    EXPECT_EQ(form.ComboBox1->currentText(), "Rock (2)");
    EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Information), QStringList{"已加入 3 個電台。"});
  }
}

// A playlist with #EXT-X-TARGETDURATION lists segments, and none is added even though its entry is
// an http address; the user is told why, and the file is unchanged.
TEST_F(StationEditingTest, ImportOfAFileWithoutStreamsWritesNothing) {
  TForm1& form = Start({"[OtherRadio]", "Rock=http://h/rock"});
  const QByteArray bytes = FileBytes(IniPath);
  const QString path = TempPath("segments.m3u8");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nhttp://h/seg1.ts\n");
  file.close();
  Platform.FakeDialogs.FileAnswers.enqueue(path);
  form.PopupMenu1->pmImportPlaylist->trigger();
  // With no file answer queued, this import is cancelled and shows no second message.
  form.PopupMenu1->pmImportPlaylist->trigger();  // cancelled
  EXPECT_EQ(FileBytes(IniPath), bytes);
  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Information),
            QStringList{"「segments.m3u8」裡沒有可加入的電台：播放清單要列出 http:// 或 https:// 開頭的串流網址。"});
}

// Export writes only the user's own stations, Rock, Jazz and Hls, in file order; the Radio and
// YouTube entries and Late from the later OtherRadio section are left out.
TEST_F(StationEditingTest, ExportWritesTheUsersStationsAsOneM3u) {
  TForm1& form = Start(kOwnStations + QStringList{"[YouTube]", "Clip=x", "[OtherRadio]", "Late=http://h/late"});
  // A name without an extension is saved with ".m3u" added.
  Platform.FakeDialogs.FileAnswers.enqueue(TempPath("mine"));
  form.PopupMenu1->pmExportStations->trigger();
  const QByteArray written = FileBytes(TempPath("mine.m3u"));
  EXPECT_EQ(written, "#EXTM3U\n#EXTINF:-1,Rock\nhttp://h/rock\n#EXTINF:-1,Jazz\nhttp://h/jazz\n"
                     "#EXTINF:-1,Hls\nhttp://h/a.m3u8\n");
  // Reading the exported bytes back gives the same three stations.
  EXPECT_EQ(ParsePlaylist(written, "mine.m3u").size(), 3);
  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Information),
            QStringList{QStringLiteral("已匯出 3 個電台到「%1」。").arg(TempPath("mine.m3u"))});
}

}  // namespace
