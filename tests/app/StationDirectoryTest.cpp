// The station directory's window against the stand-in's directory: Enter in the name field
// searches, the results take the focus, Enter plays the selected row without adding it and
// counts its click, "加入" writes it into the section its address calls for; a server that
// never answers is given up on with a message in the window.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "PlayingWindowTest.h"
#include "UserInput.h"
#include "app/StationDirectoryWindow.h"

namespace {

using namespace playing;

const QString kPlaying = QStringLiteral("播放中");

// Takes connections and never answers them: the kernel completes the handshake for a
// listening socket, so a request goes out and waits.
class TSilentServer {
 public:
  TSilentServer() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(FSocket, reinterpret_cast<sockaddr*>(&address), length);
    listen(FSocket, 8);
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
  }
  ~TSilentServer() { close(FSocket); }
  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

 private:
  int FSocket = -1;
  int FPort = 0;
};

class StationDirectoryTest : public PlayingWindowTest {
 protected:
  // Opened as the user does, with the popup menu's item, and searched with Enter.
  TStationDirectoryWindow& Search(TForm1& form, const QString& name, const QString& tag = {}) {
    form.PopupMenu1->pmSearchDirectory->trigger();
    TStationDirectoryWindow& window = *form.StationDirectory();
    EXPECT_EQ(window.focusWidget(), window.edQuery);
    window.edTag->setText(tag);
    window.edQuery->setText(name);
    user::Key(window, Qt::Key_Return);
    return window;
  }

  static QStringList Row(const TStationDirectoryWindow& window, int row) {
    QStringList cells;
    for (int column = 0; column < window.tbResults->columnCount(); ++column)
      cells << window.tbResults->item(row, column)->text();
    return cells;
  }
};

TEST_F(StationDirectoryTest, EnterPlaysTheSelectedRowWithoutAddingItAndAddWritesIt) {
  const TScopedEnv directory("WAVELARK_DIRECTORY", QString::fromStdString(Standin->Http()));
  TRecordingForm& form = StartWindow(IniWith({}, {"舊電台=http://127.0.0.1:9/old.mp3"}));
  TStationDirectoryWindow& window = Search(form, QStringLiteral("測試電台"));
  ASSERT_TRUE(PumpUntil([&] { return window.tbResults->rowCount() > 0; })) << window.lbStatus->text().toStdString();

  ASSERT_EQ(window.tbResults->rowCount(), 2);
  EXPECT_EQ(Row(window, 0), QStringList({"測試電台 MP3 串流", "Taiwan", "MP3", "128"}));
  EXPECT_EQ(Row(window, 1), QStringList({"測試電台 AAC 串流", "Taiwan", "AAC", "128"}));
  EXPECT_EQ(window.focusWidget(), window.tbResults);
  EXPECT_EQ(window.tbResults->currentRow(), 0);
  const std::string log = Standin->Log();
  EXPECT_NE(log.find("/json/stations/search?name=%E6%B8%AC%E8%A9%A6%E9%9B%BB%E5%8F%B0&hidebroken=true"
                     "&order=clickcount&reverse=true&limit=100"),
            std::string::npos)
      << log;

  user::Key(window, Qt::Key_Down);
  user::Key(window, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return form.StatusText(1) == kPlaying; }));
  // The station's name, until the stream's own title (which may come at once) takes its place.
  EXPECT_TRUE(form.History(0).contains("測試電台 AAC 串流")) << form.History(0).join('|').toStdString();
  EXPECT_EQ(myPlayState().Snapshot().sM3U8.toStdString(), Standin->Http() + "/stream/tone.aac");
  ASSERT_TRUE(WaitForMoreAudio(0.5));
  // The click is counted the way the directory asks; the station is not written.
  EXPECT_TRUE(PumpUntil([&] {
    return Standin->Log().find("GET /json/url/5f1e0000-0000-4000-8000-000000000002 -> 200") != std::string::npos;
  }));
  EXPECT_FALSE(ReadIni().contains("測試電台"));

  window.btAdd->click();
  EXPECT_TRUE(ReadIni().contains(QStringLiteral("[OtherRadio]\r\n舊電台=http://127.0.0.1:9/old.mp3\r\n"
                                                "測試電台 AAC 串流=%1/stream/tone.aac\r\n")
                                     .arg(QString::fromStdString(Standin->Http()))))
      << ReadIni().toStdString();
  EXPECT_EQ(form.ComboBox1->currentText(), "測試電台 AAC 串流");

  // A second add of a name the list holds writes nothing.
  const QString before = ReadIni();
  window.btAdd->click();
  EXPECT_EQ(ReadIni(), before);
  EXPECT_EQ(window.lbStatus->text(), "「測試電台 AAC 串流」已在電台列表中。");
}

TEST_F(StationDirectoryTest, ATagFilterNarrowsTheSearchAndAnHlsStationIsAddedAsHls) {
  const TScopedEnv directory("WAVELARK_DIRECTORY", QString::fromStdString(Standin->Http()));
  TRecordingForm& form = StartWindow(IniWith({}));
  TStationDirectoryWindow& window = Search(form, {}, QStringLiteral("hls"));
  ASSERT_TRUE(PumpUntil([&] { return window.tbResults->rowCount() > 0; }));
  EXPECT_EQ(window.tbResults->rowCount(), 6);
  EXPECT_NE(Standin->Log().find("/json/stations/search?name=&tag=hls&hidebroken=true"), std::string::npos);

  window.btAdd->click();
  const TDirectoryStation& first = window.Stations().at(0);
  EXPECT_TRUE(ReadIni().contains(QStringLiteral("[AppleHLS]\r\n%1=%2\r\n").arg(first.Name, first.Address)))
      << ReadIni().toStdString();
  EXPECT_EQ(form.ComboBox1->currentText(), first.Name);
}

TEST_F(StationDirectoryTest, AServerThatNeverAnswersIsGivenUpOnWithAMessage) {
  const TSilentServer silent;
  const TScopedEnv directory("WAVELARK_DIRECTORY", silent.Base());
  const TScopedEnv limit("WAVELARK_DIRECTORY_TIMEOUT_MS", QStringLiteral("1500"));
  TRecordingForm& form = StartWindow(IniWith({}));
  TStationDirectoryWindow& window = Search(form, QStringLiteral("any"));
  EXPECT_EQ(window.lbStatus->text(), "搜尋中...");
  ASSERT_TRUE(PumpUntil([&] { return window.lbStatus->text() != "搜尋中..."; }));
  EXPECT_EQ(window.lbStatus->text(), "電台目錄在 1.5 秒內沒有回應，請稍後再試。");
  EXPECT_EQ(window.tbResults->rowCount(), 0);
}

}  // namespace
