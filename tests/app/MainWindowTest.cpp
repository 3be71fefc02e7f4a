// The main window under the offscreen platform: layout, popup menu, station list, captions.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QToolBar>

#include "WindowTestSupport.h"

namespace {

// Window caption for every text test below; the window title, the application title and the start
// of the tray tip are each compared with it.
const QString kProduct = QStringLiteral("Wavelark U6.00");
// Separator between the parts of the tray tip, such as product, station and status.
const QChar kCR(0x0D);

// Repeat("a", 3) gives "aaa"; the cut and tooltip tests build their long titles with it.
QString Repeat(const QString& text, int times) { return text.repeated(times); }

// Sends a key press the way a user's key reaches the focused window.
void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
  // Only a press is sent, with no release, and the expectations show a shortcut acts on it;
  // sendEvent delivers synchronously, so the caller's next line already sees the effect.
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(target, &press);
}

// Activation is asked for after show(), and pending events are then processed so the window is
// active before a test sends shortcuts to it.
void Activate(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  QCoreApplication::processEvents();
}

}  // namespace

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, LayoutMatchesTheDesign) {
  TForm1& form = CreateForm();
  EXPECT_EQ(form.objectName(), "Form1");
  EXPECT_EQ(form.size(), QSize(373, 98));
  // Equal minimum and maximum sizes pin the window to one size.
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the window must not be resizable";
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);

  EXPECT_EQ(form.Panel1->height(), 35);
  EXPECT_EQ(form.Label1->text(), "頻道");
  EXPECT_EQ(form.ComboBox1->width(), 256);
  EXPECT_FALSE(form.ComboBox1->isEditable());
  EXPECT_EQ(form.ComboBox1->maxVisibleItems(), 12);
  EXPECT_EQ(form.btStartConnect->text(), "收聽");
  EXPECT_EQ(form.btStartConnect->size(), QSize(62, 25));

  EXPECT_EQ(form.plSF->height(), 36);
  EXPECT_EQ(form.ToolBar1->width(), 209);
  // All three glyph buttons share one size and icon size; the object name in the message tells
  // which button failed.
  for (TGlyphButton* button : {form.tbPause, form.tbStop, form.tbMute}) {
    EXPECT_EQ(button->size(), QSize(67, 35)) << button->objectName().toStdString();
    EXPECT_EQ(button->iconSize(), QSize(26, 26));
  }
  // Each button starts on its own image index: pause 0, stop 4, mute 2.
  EXPECT_EQ(form.tbPause->ImageIndex(), 0);
  EXPECT_EQ(form.tbStop->ImageIndex(), 4);
  EXPECT_EQ(form.tbMute->ImageIndex(), 2);

  EXPECT_EQ(form.tbVolume->minimum(), 0);
  // A range of 0 to 128 with page step and ticks of 8 gives 16 intervals of 8 along the slider.
  EXPECT_EQ(form.tbVolume->maximum(), 128);
  EXPECT_EQ(form.tbVolume->pageStep(), 8);
  EXPECT_EQ(form.tbVolume->tickInterval(), 8);
  EXPECT_EQ(form.tbVolume->tickPosition(), QSlider::TicksBothSides);

  // Both status panels start empty.
  EXPECT_EQ(form.StatusText(0), "");
  EXPECT_EQ(form.StatusText(1), "");

  // The 20-second timer exists at creation but is not running yet.
  EXPECT_EQ(form.Timer1->interval(), 20000);
  EXPECT_FALSE(form.Timer1->isActive());

  EXPECT_EQ(form.font().pixelSize(), 13);
  // The first family is the one preferred; Noto Sans CJK TC must also be listed so that another
  // family is available.
  EXPECT_EQ(form.font().families().value(0), "微軟正黑體");
  EXPECT_TRUE(form.font().families().contains("Noto Sans CJK TC"));
}

// Panel 1 holds each of its texts whole, in the window's font and in a larger one (and, run
// again with QT_SCALE_FACTOR=2, at twice the scale); panel 0 has the rest of the bar.
TEST_F(MainWindowTest, StatusPanelOneHoldsEachOfItsTextsWhole) {
  // These are the texts panel 1 must show uncut, including the reconnect count at one, two and
  // three digits, the widest of them.
  const QStringList texts = {"取得站台資訊中...",  "就緒",         "播放中",
                             "暫停播放",           "停止",         "結束",
                             "此類電台無法播放",   "重新連線中... (1)", "重新連線中... (12)",
                             "重新連線中... (123)"};
  TForm1& form = CreateForm();
  form.show();
  QLabel* panel0 = form.StatusBar1->findChild<QLabel*>("StatusPanel0");
  QLabel* panel1 = form.StatusBar1->findChild<QLabel*>("StatusPanel1");
  // For each pixel size, the smallest width panel 0 must still keep: 200 at 13 pixels, 120 at 20.
  const struct {
    int pixels;
    int titleWidth;  // at least, for panel 0
  } fonts[] = {{13, 200}, {20, 120}};
  for (const auto& [pixels, titleWidth] : fonts) {
    SCOPED_TRACE(pixels);
    QFont font = form.font();
    font.setPixelSize(pixels);
    form.setFont(font);
    // A title wider than the bar makes panel 0 claim all the room, so panel 1 only keeps its width
    // if that width is reserved.
    form.SetStatusText(0, QStringLiteral("一個很長很長的節目名稱，長過整個狀態列所能顯示的寬度"));
    // Lets the font change and the relayout settle before any geometry is read.
    QCoreApplication::processEvents();
    for (const QString& text : texts) {
      form.SetStatusText(1, text);
      // A size hint no wider than the label means the text is shown whole, not cut.
      EXPECT_LE(panel1->sizeHint().width(), panel1->width()) << text.toStdString();
    }
    EXPECT_LE(panel1->geometry().right(), form.StatusBar1->contentsRect().right()) << "panel 1 inside the bar";
    // The panels do not overlap: panel 0 ends left of where panel 1 begins.
    EXPECT_LT(panel0->geometry().right(), panel1->geometry().left());
    EXPECT_GE(panel0->width(), titleWidth) << "a title keeps the rest of the bar";
  }
}

TEST_F(MainWindowTest, PopupMenuHoldsEveryItemInOrder) {
  TForm1& form = CreateForm();
  // parent/name | caption | shortcut | check item | shown
  QStringList seen;
  // std::function lets the lambda call itself; the walk is depth-first, so each submenu's items
  // follow the item that opens it, as in the expected list.
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* item : menu->actions()) {
      // The first arg() call fills %1 to %4; each later single arg() fills the lowest marker left,
      // %5 and then %6. A separator reads "-", and an item with no shortcut leaves its field
      // empty.
      seen << QStringLiteral("%1/%2|%3|%4|%5|%6")
                  .arg(menu->objectName(), item->objectName(),
                       item->isSeparator() ? "-" : item->text(),
                       item->shortcut().toString(QKeySequence::PortableText))
                  .arg(item->isCheckable() ? "check" : "")
                  .arg(item->isVisible() ? "shown" : "hidden");
      // menu<QMenu*>() is non-null only for an item that opens a submenu.
      if (QMenu* submenu = item->menu<QMenu*>()) walk(submenu);
    }
  };
  walk(form.PopupMenu1);

  // Hidden items still sit in the menu at their places; the items inside the hidden pmThirdParty
  // submenu report shown themselves.
  const QStringList expected = {
      "PopupMenu1/pmMemorySite|記憶電台|||shown",
      "pmMemorySite/pmS1|1:|||shown",
      "pmMemorySite/pmS2|2:|||shown",
      "pmMemorySite/pmS3|3:|||shown",
      "pmMemorySite/pmS4|4:|||shown",
      "pmMemorySite/pmS5|5:|||shown",
      "pmMemorySite/pmS6|6:|||shown",
      "pmMemorySite/pmS7|7:|||shown",
      "pmMemorySite/pmS8|8:|||shown",
      "pmMemorySite/pmS9|9:|||shown",
      "pmMemorySite/pmSD|預設:|||shown",
      "PopupMenu1/pmNewStation|新增電台...|Ctrl+N||shown",
      "PopupMenu1/pmEditStation|編輯電台...|||shown",
      "PopupMenu1/pmRemoveStation|刪除電台|||shown",
      "PopupMenu1/pmImportPlaylist|匯入播放清單...|||shown",
      "PopupMenu1/pmExportStations|匯出電台...|||shown",
      "PopupMenu1/pmSearchDirectory|搜尋電台...|Ctrl+F||shown",
      "PopupMenu1/N2|-|||shown",
      "PopupMenu1/mFunction|功能|||shown",
      "mFunction/mSetDefaultRadio|目前電台設為預設|||shown",
      "mFunction/mCleanMemory|清除記憶電台|Ctrl+C||shown",
      "mFunction/mReNewList|更新電台列表|Ctrl+R||shown",
      "mFunction/pmListReload|重新載入電台列表|Ctrl+L||shown",
      "mFunction/N1|-|||shown",
      "mFunction/mStartRun|開機自動執行||check|shown",
      "mFunction/mStartHide|連線後自動隱藏||check|hidden",
      "mFunction/mStartRunDefault|自動收聽預設電台||check|shown",
      "PopupMenu1/pmThirdParty|第三方播放器|||hidden",
      "pmThirdParty/pmSetupThirdParty|設定|Ctrl+S||shown",
      "pmThirdParty/pmUseThirdParty|使用第三方播放器|Ctrl+P|check|shown",
      "PopupMenu1/mDoc|說明|||shown",
      "mDoc/mMemorySiteHelp|記憶電台使用說用|||shown",
      "mDoc/mAbout|關於|||shown",
      "PopupMenu1/N16|-|||shown",
      "PopupMenu1/pmPopupStayOnTop|最上層顯示|Ctrl+T|check|shown",
      "PopupMenu1/pmPopupMute|靜音|Ctrl+M|check|shown",
      "PopupMenu1/pmNotify|顯示通知||check|shown",
      "PopupMenu1/pmCheckVersion|版本更新檢查|Ctrl+K||shown",
      "PopupMenu1/pmEditIniFile|編輯INI檔|Ctrl+E||shown",
      "PopupMenu1/pmEmbedd|嵌入式播放||check|hidden",
      "PopupMenu1/pmSaveWH|記憶獨立播放視窗大小||check|hidden",
      "PopupMenu1/N4|-|||shown",
      "PopupMenu1/pmExit|結束|Ctrl+X||shown",
  };
  EXPECT_EQ(seen, expected);

  // The nine memory slots carry 1 to 9 as their data, and the default slot carries 0.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(form.PopupMenu1->pmS[i]->data().toInt(), i + 1);
  EXPECT_EQ(form.PopupMenu1->pmSD->data().toInt(), 0);
}

TEST_F(MainWindowTest, ShortcutsActWhileTheWindowHasFocusAlsoForHiddenItems) {
  WriteIni({"[Radio]", "Alpha=1"});
  TForm1& form = CreateForm();
  Activate(form);
  ASSERT_EQ(QApplication::activeWindow(), &form);

  // The hidden submenu's items act through their shortcuts; a check item keeps its mark
  // until its command changes it.
  int useThirdParty = 0;
  int setupThirdParty = 0;
  // The counters show each command ran exactly once per shortcut, even though its submenu is
  // hidden.
  QObject::connect(form.PopupMenu1->pmUseThirdParty, &QAction::triggered, [&] { ++useThirdParty; });
  QObject::connect(form.PopupMenu1->pmSetupThirdParty, &QAction::triggered,
                   [&] { ++setupThirdParty; });
  PressKey(form.ComboBox1, Qt::Key_P, Qt::ControlModifier);
  PressKey(form.ComboBox1, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(useThirdParty, 1);
  EXPECT_EQ(setupThirdParty, 1);
  // The shortcut triggered the check item, yet its mark stays off.
  EXPECT_FALSE(form.PopupMenu1->pmUseThirdParty->isChecked());

  // Ctrl+L reloads the list: a station added to the file appears.
  WriteIni({"[Radio]", "Alpha=1", "Beta=2"});
  PressKey(form.ComboBox1, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(form.ComboBox1->count(), 2);

  // Ctrl+X closes the window and ends the program's loop.
  PressKey(form.ComboBox1, Qt::Key_X, Qt::ControlModifier);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(Platform.FakeTray.IsAdded());
}

TEST_F(MainWindowTest, RightClickAnywhereOpensThePopupMenu) {
  TForm1& form = CreateForm();
  form.show();
  QCoreApplication::processEvents();
  // The targets include the form and its child widgets, so a right click on any of them must reach
  // the popup. The menu is hidden after each target so the next check starts closed.
  for (QWidget* target : std::initializer_list<QWidget*>{
           &form, form.Label1, form.ComboBox1, form.btStartConnect, form.tbPause, form.tbVolume,
           form.StatusBar1}) {
    SCOPED_TRACE(target->objectName().toStdString());
    // The click lands at the target's centre; mapToGlobal gives the screen position the menu opens
    // at.
    const QPoint local(target->width() / 2, target->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QCoreApplication::sendEvent(target, &click);
    EXPECT_TRUE(form.PopupMenu1->isVisible());
    form.PopupMenu1->hide();
  }
}

// Sections are listed in this order, not the file's: Radio, OtherRadio, YouTubeLive, YouTube,
// 4gTvFree, LiTV, AppleHLS. Inside a section, entries keep file order, and "portal a" stays beside
// "Portal A" as a separate entry. Favorites adds nothing to the list.
TEST_F(MainWindowTest, ListReloadPutsRadioFirstAndKeepsEveryEntry) {
  WriteIni({
      "[AppleHLS]", "Hls One=https://h/1.m3u8",
      "[OtherRadio]", "Other One=http://o/1", "Other Two=http://o/2",
      "[LiTV]", "Li=x",
      "[Radio]", "Portal A=11", "Portal B=12", "portal a=13",
      "[YouTube]", "Tube=y",
      "[Favorites]", "1=Portal A",
      "[4gTvFree]", "Free=z",
      "[YouTubeLive]", "Live=w",
  });
  TForm1& form = CreateForm();
  QStringList items;
  for (int i = 0; i < form.ComboBox1->count(); ++i) items << form.ComboBox1->itemText(i);
  EXPECT_EQ(items, QStringList({"Portal A", "Portal B", "portal a", "Other One", "Other Two",
                                "Live", "Tube", "Free", "Li", "Hls One"}));
  // Start-up leaves the current index at -1.
  EXPECT_EQ(form.ComboBox1->currentText(), "") << "nothing is selected after start-up";

  // A reload loses the selection.
  form.ComboBox1->setCurrentIndex(3);
  ASSERT_EQ(form.ComboBox1->currentText(), "Other One");
  // The selection is lost even though "Other One" is still in the reloaded list.
  form.ListReload();
  EXPECT_EQ(form.ComboBox1->currentIndex(), -1);
  EXPECT_EQ(form.ComboBox1->currentText(), "");
}

// No file is written here; the list stays empty and no error box appears.
TEST_F(MainWindowTest, ListReloadWithoutAFileLeavesTheListEmpty) {
  TForm1& form = CreateForm();
  EXPECT_EQ(form.ComboBox1->count(), 0);
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

TEST_F(MainWindowTest, PickingAStationShowsItsWholeTitleAsTooltip) {
  const QString longTitle = Repeat("長", 40);
  WriteIni({"[Radio]", "Short=1", longTitle + "=2"});
  TForm1& form = CreateForm();
  // There is no tooltip before a station is picked.
  EXPECT_EQ(form.ComboBox1->toolTip(), "");
  form.ComboBox1->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt sends only for user picks, so the test emits
  // it itself.
  emit form.ComboBox1->activated(1);
  EXPECT_EQ(form.ComboBox1->toolTip(), longTitle);
}

struct TCutCase {
  const char* name;
  QString title;
  int validLength;  // fGetValidStringLength
  int shown;        // characters of the title that reach the tray tip
};

// The cases fix the cut length by example: 31 Latin letters give 30, 40 Chinese characters give
// 30, "A" plus 39 Chinese characters gives 31, and 35 "é" give 30, as wide characters do.
TEST_F(MainWindowTest, LongTitlesAreCutForTheTipButNotForTheTaskbar) {
  const QString chinese = QStringLiteral("中");
  // One emoji is two UTF-16 units, so 20 of them add 40 units to the string.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one surrogate pair
  const TCutCase cases[] = {
      {"30 Latin letters whole", Repeat("a", 30), 30, 30},
      {"30 Chinese characters whole", Repeat(chinese, 30), 30, 30},
      {"31 Latin letters to 30", Repeat("a", 31), 30, 30},
      {"40 Chinese characters to 30", Repeat(chinese, 40), 30, 30},
      {"one Latin letter and 39 Chinese to 31", "A" + Repeat(chinese, 39), 31, 31},
      {"29 Latin letters and 11 Chinese to 31", Repeat("b", 29) + Repeat(chinese, 11), 31, 31},
      {"Latin-1 letters count as wide", Repeat(QStringLiteral("é"), 35), 30, 30},
      {"a surrogate pair is never split", chinese + Repeat(emoji, 20), 30, 29},
      {"empty text reads as codes 0", "", 30, 0},
  };
  TForm1& form = CreateForm();
  for (const TCutCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TForm1::fGetValidStringLength(c.title), c.validLength);
    // The empty title is only checked for its length of 30; the caption checks below are skipped
    // for it.
    if (c.title.isEmpty()) continue;
    form.SetFormCaption(c.title);
    EXPECT_EQ(form.ApplicationTitle(), c.title) << "the taskbar shows the whole title";
    EXPECT_EQ(form.windowTitle(), kProduct) << "only \"0\" changes the window caption";
    // In the pair case, 30 units would end halfway through an emoji, so 29 reach the tip: the
    // Chinese character plus 14 whole pairs.
    EXPECT_EQ(Platform.FakeTray.Tip(), kProduct + kCR + c.title.left(c.shown));
  }
}

// Code "1" shows the selected station with "播放中", code "2" shows the station with the text of
// status panel 0, and neither changes the taskbar text.
TEST_F(MainWindowTest, CaptionCodesComposeTheTip) {
  WriteIni({"[Radio]", "News=1"});
  TForm1& form = CreateForm();
  EXPECT_EQ(form.windowTitle(), kProduct);
  EXPECT_EQ(form.ApplicationTitle(), kProduct);
  EXPECT_EQ(Platform.FakeTray.Tip(), kProduct);

  // The station name in the tip comes from the combo box selection, here "News".
  form.ComboBox1->setCurrentIndex(0);
  form.SetFormCaption("1");
  EXPECT_EQ(Platform.FakeTray.Tip(), kProduct + kCR + "News" + kCR + "播放中");

  form.SetStatusText(0, "Morning show");
  form.SetFormCaption("2");
  EXPECT_EQ(Platform.FakeTray.Tip(), kProduct + kCR + "News" + kCR + "Morning show");
  EXPECT_EQ(form.ApplicationTitle(), kProduct) << "codes 1 and 2 leave the taskbar text";

  // The tip holds at most 127 characters.
  form.SetStatusText(0, Repeat("x", 200));
  form.SetFormCaption("2");
  EXPECT_EQ(Platform.FakeTray.Tip().size(), 127);
  EXPECT_EQ(form.TrayTip(), Platform.FakeTray.Tip());
  EXPECT_TRUE(Platform.FakeTray.Tip().startsWith(kProduct + kCR + "News" + kCR + "xxx"));
}

// ShowOK shows exactly one box, holding this text.
TEST_F(MainWindowTest, ShowOKTellsTheRenewalIsDone) {
  TForm1& form = CreateForm();
  form.ShowOK();
  const QStringList boxes = Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Box);
  EXPECT_EQ(boxes, QStringList{"廣播站台資料更新完成!!"});
}
