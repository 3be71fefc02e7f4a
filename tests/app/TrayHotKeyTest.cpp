// The mute hot key and "靜音" on the wave output and the player, stay on top, minimising to
// the tray and the tray icon's clicks.
#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "UserInput.h"
#include "WindowTestSupport.h"
#include "app/ImageList.h"
#include "platform/DesktopHotKey.h"

namespace {

// A nonzero volume, so a restored volume can be told apart from a muted one (0).
constexpr uint32_t kBefore = 0x12345678u;

}  // namespace

using TrayHotKeyTest = WindowTest;

TEST_F(TrayHotKeyTest, HotKeyIsCtrlAltMFromStartUpToClose) {
  TForm1& form = CreateForm();
  // Exactly one key is registered under the form's mute id.
  ASSERT_EQ(Platform.FakeHotKey.Keys.count(form.idMute), 1u);
  const TFakeHotKey::TKey& key = Platform.FakeHotKey.Keys.at(form.idMute);
  EXPECT_EQ(key.Modifiers, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(key.Key, Qt::Key_M);
  form.close();
  // Closing the window unregisters the key, leaving nothing registered.
  EXPECT_TRUE(Platform.FakeHotKey.Keys.empty());
}

TEST_F(TrayHotKeyTest, HotKeyAndMenuMuteTheWaveOutputAndThePlayer) {
  enum TStep { Hot, Menu };
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
    uint32_t waveOut;
    bool checked;
    bool playerMuted;
  };
  // Take "the menu then the hot key": the menu zeroes the wave output and checks the item without
  // touching the player. The hot key then brings the output back to kBefore and unchecks the item,
  // yet mutes the player.
  const TCase cases[] = {
      {"the hot key mutes both", {Hot}, 0, true, true},
      {"the hot key twice restores the volume of before", {Hot, Hot}, kBefore, false, false},
      {"the menu mutes the wave output only", {Menu}, 0, true, false},
      {"the menu twice restores the volume of before", {Menu, Menu}, kBefore, false, false},
      {"the menu then the hot key: output back, player muted", {Menu, Hot}, kBefore, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same volume and a fresh form.
    Platform.FakeWaveOut.Volume = kBefore;
    TForm1& form = CreateForm();
    for (TStep step : c.steps) {
      if (step == Hot)
        ASSERT_TRUE(Platform.FakeHotKey.Press(form.idMute));
      else
        form.PopupMenu1->pmPopupMute->trigger();
    }
    EXPECT_EQ(Platform.FakeWaveOut.Volume, c.waveOut);
    EXPECT_EQ(form.PopupMenu1->pmPopupMute->isChecked(), c.checked);
    EXPECT_EQ(form.FFPlayer1->Mute(), c.playerMuted);
    // The mute button's image follows the player's mute, not the wave output's.
    EXPECT_EQ(form.tbMute->ImageIndex(), c.playerMuted ? glMuted : glSound);
  }
}

TEST_F(TrayHotKeyTest, WaveOutThatCannotBeReadKeepsTheSavedVolume) {
  Platform.FakeWaveOut.Volume = kBefore;
  TForm1& form = CreateForm();
  // The wave output fails while the menu mutes. The unmute that follows must still put back
  // kBefore, with no error box shown.
  Platform.FakeWaveOut.Fails = true;
  form.PopupMenu1->pmPopupMute->trigger();
  Platform.FakeWaveOut.Fails = false;
  form.PopupMenu1->pmPopupMute->trigger();
  EXPECT_EQ(Platform.FakeWaveOut.Volume, kBefore);
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

TEST_F(TrayHotKeyTest, HotKeyHeldByAnotherProgramLeavesTheMenuWorking) {
  // The fake refuses the registration as held elsewhere. No key is kept, no error box appears, and
  // the status bar names the reason.
  Platform.FakeHotKey.Refuses = THotKeyRefusal::HeldElsewhere;
  TForm1& form = CreateForm();
  EXPECT_TRUE(Platform.FakeHotKey.Keys.empty());
  EXPECT_TRUE(ErrorBoxes().isEmpty());
  EXPECT_EQ(form.StatusBar1->currentMessage(), "無法註冊全域快速鍵 Ctrl+Alt+M：已被其他程式使用");
  user::Focus(form, form.ComboBox1);
  user::Key(form, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(Platform.FakeWaveOut.Volume, 0u);
}

// Off X11 (the tests' offscreen platform) with no global-shortcuts portal on the session bus,
// the program's own choice of hot key says so in the status bar instead of failing silently.
TEST_F(TrayHotKeyTest, WhereNothingCanTakeTheHotKeyTheStatusBarSaysSo) {
  // The real desktop hot key takes the fake's place. All other platform parts stay fakes.
  const std::unique_ptr<THotKey> desktopHotKey = MakeDesktopHotKey();
  TPlatform platform{Platform.FakeRegistry, Platform.FakeAutorun, Platform.FakeWaveOut,
                     Platform.FakeTray,     *desktopHotKey,       Platform.FakeShell,
                     Platform.FakeClipboard, Platform.FakeDialogs};
  // The window goes before the hot key it registered with.
  const auto closeFirst = qScopeGuard([this] { Form.reset(); });
  Form = std::make_unique<TForm1>(platform, IniPath);
  // The message can arrive after construction, so the test waits for it.
  ASSERT_TRUE(user::WaitFor([&] { return !Form->StatusBar1->currentMessage().isEmpty(); }));
  EXPECT_EQ(Form->StatusBar1->currentMessage(), "無法註冊全域快速鍵 Ctrl+Alt+M：此桌面不支援");
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

TEST_F(TrayHotKeyTest, StayOnTopTwiceReturnsToTheNormalBand) {
  TForm1& form = CreateForm();
  user::Focus(form, form.ComboBox1);
  ASSERT_NE(form.windowHandle(), nullptr);
  // The widget's flag and its native window's flag must agree. The widget's is returned.
  const auto onTop = [&] {
    const bool widget = form.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), widget);
    return widget;
  };
  EXPECT_FALSE(onTop());

  // Ctrl+T toggles stay-on-top. Qt hides a widget when its window flags change, so visibility is
  // checked after each toggle.
  user::Key(form, Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(onTop());
  EXPECT_TRUE(form.PopupMenu1->pmPopupStayOnTop->isChecked());
  EXPECT_TRUE(form.isVisible()) << "the window stays where it was";

  user::Key(form, Qt::Key_T, Qt::ControlModifier);
  EXPECT_FALSE(onTop());
  EXPECT_FALSE(form.PopupMenu1->pmPopupStayOnTop->isChecked());
  EXPECT_TRUE(form.isVisible());
}

TEST_F(TrayHotKeyTest, MinimiseHidesToTheTrayAndATrayClickShowsTheWindow) {
  TForm1& form = CreateForm();
  form.show();
  form.setWindowState(Qt::WindowMinimized);
  // The hide to the tray follows the minimise event, so the test waits for it.
  ASSERT_TRUE(user::WaitFor([&] { return !form.isVisible(); }));

  // Left clicks alternate: the first shows and restores the window, the next hides it, and the one
  // after shows it again.
  Platform.FakeTray.ClickLeft();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isMinimized());
  Platform.FakeTray.ClickLeft();
  EXPECT_FALSE(form.isVisible());
  Platform.FakeTray.ClickLeft();
  EXPECT_TRUE(form.isVisible());
}

TEST_F(TrayHotKeyTest, WithoutATrayMinimisingKeepsTheWindow) {
  Platform.FakeTray.Available = false;
  TForm1& form = CreateForm();
  form.show();
  form.setWindowState(Qt::WindowMinimized);
  // Ten turns of the event loop give the minimise time to act. Without a tray, the window must
  // still be shown, minimised.
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.isMinimized());
}

// Minimised while the desktop had no tray, the window stays on the task bar, minimised; a
// tray that comes later shows it at the first click, and the next click hides it.
TEST_F(TrayHotKeyTest, ATrayThatComesAfterTheMinimiseShowsTheWindowAtTheFirstClick) {
  Platform.FakeTray.Available = false;
  TForm1& form = CreateForm();
  form.show();
  form.setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(user::WaitFor([&] { return form.isMinimized(); }));

  // The tray becomes available only after the window was minimised.
  Platform.FakeTray.Available = true;
  Platform.FakeTray.ClickLeft();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isMinimized());
  Platform.FakeTray.ClickLeft();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(TrayHotKeyTest, TrayRightClickOpensTheMenuAtThePointerWithTheBusyCursor) {
  WriteIni({"[OtherRadio]", "Alpha=http://127.0.0.1:9/alpha", "[Favorites]", "2=Alpha"});
  TForm1& form = CreateForm();
  // Hidden in the tray: a favourite chosen from the menu plays and the window stays hidden.
  form.show();
  form.hide();

  bool menuShown = false;
  QPoint menuAt;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  // The zero-time timer fires once the menu is open. The lambda then records the menu's
  // visibility, position and override cursor, triggers the Alpha favourite and closes the menu.
  QTimer::singleShot(0, &form, [&] {
    menuShown = form.PopupMenu1->isVisible();
    menuAt = form.PopupMenu1->pos();
    if (const QCursor* override = QApplication::overrideCursor()) cursor = override->shape();
    form.PopupMenu1->pmS[1]->trigger();
    form.PopupMenu1->close();
  });
  Platform.FakeTray.ClickRight(QPoint(120, 90));

  EXPECT_TRUE(menuShown);
  EXPECT_EQ(menuAt, QPoint(120, 90));
  // The busy cursor is in force while the menu is open. After the click returns, no override
  // cursor remains.
  EXPECT_EQ(cursor, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is put back";
  // Alpha plays while the window stays hidden in the tray.
  EXPECT_EQ(myPlayState().Snapshot().sSite, "Alpha");
  EXPECT_FALSE(form.isVisible());
}

TEST_F(TrayHotKeyTest, TrayClicksAndTheHotKeyAfterTheWindowWentDoNothing) {
  Platform.FakeWaveOut.Volume = kBefore;
  // The mute id is kept before the form goes, so the hot key can still be pressed afterwards.
  const int id = CreateForm().idMute;
  // Gone without closing: the platform still holds the window's callbacks.
  Form.reset();
  // With the form gone, the clicks and the press must change nothing. The fake still accepts the
  // press, but the volume stays at kBefore.
  Platform.FakeTray.ClickLeft();
  Platform.FakeTray.ClickRight(QPoint(1, 1));
  EXPECT_TRUE(Platform.FakeHotKey.Press(id));
  EXPECT_EQ(Platform.FakeWaveOut.Volume, kBefore);
}
