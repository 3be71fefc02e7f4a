// The hot key through the global-shortcuts portal, against the stand-in portal of
// FakePortal.h on the private session bus the platform tests run on (dbus-run-session).
#include "platform/PortalHotKey.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>

#include <functional>
#include <optional>

#include "FakePortal.h"
#include "platform/DesktopHotKey.h"

namespace {

// Pumps events for up to ten seconds. The result is checked once more at the end, so a timeout
// returns false.
bool WaitUntil(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class PortalHotKeyTest : public ::testing::Test {
 protected:
  // The tests need the private session bus. Without it every D-Bus test fails here with a plain
  // message.
  void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus"; }

  // Ctrl+Alt+M whose presses and refusals the test counts.
  THotKeyRequest CtrlAltM() {
    // The callbacks count into the fixture, so each test reads Presses and Refusals after pumping
    // events.
    return {Qt::ControlModifier | Qt::AltModifier, Qt::Key_M, "mute the radio", [this] { ++Presses; },
            [this](THotKeyRefusal why) { Refusals.push_back(why); }};
  }

  int Presses = 0;
  std::vector<THotKeyRefusal> Refusals;
};

TEST_F(PortalHotKeyTest, BindsCtrlAltMAndTheActivatedSignalPressesIt) {
  fake_portal::TPortal portal;
  ASSERT_TRUE(portal.Registered);
  TPortalHotKey hotKey(QDBusConnection::sessionBus());
  ASSERT_TRUE(hotKey.Register(3, CtrlAltM()));
  // Register returns before any D-Bus exchange. The bind follows only after the portal's Response
  // to CreateSession, so the test waits for it.
  ASSERT_TRUE(WaitUntil([&] { return !portal.Binds.empty(); }));

  ASSERT_EQ(portal.CreateOptions.size(), 1u);
  EXPECT_FALSE(portal.CreateOptions[0].value("handle_token").toString().isEmpty());
  EXPECT_FALSE(portal.CreateOptions[0].value("session_handle_token").toString().isEmpty());
  const fake_portal::TPortal::TBind& bind = portal.Binds[0];
  ASSERT_EQ(bind.Shortcuts.size(), 1);
  const portal::TShortcut& shortcut = bind.Shortcuts[0];
  EXPECT_EQ(shortcut.Properties.value("preferred_trigger").toString(), "CTRL+ALT+m");
  EXPECT_EQ(shortcut.Properties.value("description").toString(), "mute the radio");
  // The fake builds the session path from the caller's name and the session_handle_token, so the
  // path must end with that token.
  EXPECT_TRUE(bind.Session.endsWith(portal.CreateOptions[0].value("session_handle_token").toString()));

  // Another shortcut's or another session's activation is not ours; signals arrive in order,
  // so once ours is counted the others have been seen.
  portal.Activate(bind.Session, "someone-else");
  // A path with "x" appended is a different session, so this activation must not count.
  portal.Activate(bind.Session + "x", shortcut.Id);
  portal.Activate(bind.Session, shortcut.Id);
  ASSERT_TRUE(WaitUntil([&] { return Presses > 0; }));
  // Exactly one press means both the foreign shortcut id and the foreign session were ignored.
  EXPECT_EQ(Presses, 1);
  portal.Activate(bind.Session, shortcut.Id);
  ASSERT_TRUE(WaitUntil([&] { return Presses == 2; }));
  EXPECT_TRUE(Refusals.empty());

  // Unregistering closes the session.
  hotKey.Unregister(3);
  ASSERT_EQ(portal.Sessions.size(), 1u);
  // Close arrives as a D-Bus call to the fake's session object, so the test waits for it.
  EXPECT_TRUE(WaitUntil([&] { return portal.Sessions[0]->Closed; }));
}

TEST_F(PortalHotKeyTest, APortalThatCannotTakeTheKeyRefusesItOnce) {
  struct TCase {
    const char* name;
    bool portalThere;
    bool withShortcuts;
    uint createAnswer;
    uint bindAnswer;
  };
  // Answer code 2 is the fake's "other" failure. A portal without shortcuts exports only
  // scriptable slots, so its methods are not on the bus.
  const TCase cases[] = {
      {"no portal on the bus", false, true, 0, 0},
      {"a portal without global shortcuts", true, false, 0, 0},
      {"the session is not created", true, true, 2, 0},
      {"the shortcut is not bound", true, true, 0, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Refusals.clear();
    // The portal lives only for one case. Its destruction frees the service name and closes its
    // connection before the next case starts.
    std::optional<fake_portal::TPortal> portal;
    if (c.portalThere) {
      portal.emplace(c.withShortcuts);
      ASSERT_TRUE(portal->Registered);
      portal->CreateAnswer = c.createAnswer;
      portal->BindAnswer = c.bindAnswer;
    }
    TPortalHotKey hotKey(QDBusConnection::sessionBus());
    // Register accepts at first. The refusal comes only once the bus or the portal has answered.
    EXPECT_TRUE(hotKey.Register(1, CtrlAltM()));  // the answer comes later
    ASSERT_TRUE(WaitUntil([&] { return !Refusals.empty(); }));
    // One refusal exactly: a failing case must not report more than once.
    EXPECT_EQ(Refusals, std::vector{THotKeyRefusal::NotSupported});
  }
}

TEST_F(PortalHotKeyTest, AUserWhoDeclinesInThePortalIsNotToldAgain) {
  fake_portal::TPortal portal;
  ASSERT_TRUE(portal.Registered);
  // Answer 1 counts as cancelled: the test expects no refusal, and a later Activated on the
  // session still presses the key.
  portal.BindAnswer = 1;  // cancelled in the portal's dialog
  TPortalHotKey hotKey(QDBusConnection::sessionBus());
  ASSERT_TRUE(hotKey.Register(1, CtrlAltM()));
  ASSERT_TRUE(WaitUntil([&] { return !portal.Binds.empty(); }));
  // The Response went out before this activation: once the press is in, it has been seen.
  portal.Activate(portal.Binds[0].Session, portal.Binds[0].Shortcuts[0].Id);
  ASSERT_TRUE(WaitUntil([&] { return Presses > 0; }));
  EXPECT_TRUE(Refusals.empty());
}

TEST(PortalHotKey, WithoutASessionBusTheKeyIsRefusedAtOnce) {
  // A connection built from an empty name is not connected, so Register can refuse before it
  // returns.
  TPortalHotKey hotKey{QDBusConnection(QString())};
  std::vector<THotKeyRefusal> refusals;
  EXPECT_FALSE(hotKey.Register(1, {Qt::ControlModifier | Qt::AltModifier, Qt::Key_M, "mute", [] {},
                                   [&](THotKeyRefusal why) { refusals.push_back(why); }}));
  EXPECT_EQ(refusals, std::vector{THotKeyRefusal::NotSupported});
}

TEST(PortalHotKey, TriggersAreNamedAsThePortalNamesThem) {
  EXPECT_EQ(PortalTrigger(Qt::ControlModifier | Qt::AltModifier, Qt::Key_M), "CTRL+ALT+m");
  EXPECT_EQ(PortalTrigger(Qt::ShiftModifier | Qt::MetaModifier, Qt::Key_F5), "SHIFT+LOGO+F5");
  EXPECT_EQ(PortalTrigger(Qt::AltModifier, Qt::Key_7), "ALT+7");
  // Space has no portal name here, so the trigger is an empty string.
  EXPECT_EQ(PortalTrigger(Qt::AltModifier, Qt::Key_Space), "");
}

// Off an X11 display (here the offscreen platform) the program's hot key is the portal's.
TEST(DesktopHotKey, OffX11ThePortalIsAskedAndWithoutOneTheKeyIsRefused) {
  // The test relies on this process running offscreen, not on xcb.
  ASSERT_NE(QGuiApplication::platformName(), "xcb");
  const std::unique_ptr<THotKey> hotKey = MakeDesktopHotKey();
  EXPECT_NE(dynamic_cast<TPortalHotKey*>(hotKey.get()), nullptr);
  std::vector<THotKeyRefusal> refusals;
  hotKey->Register(1, {Qt::ControlModifier | Qt::AltModifier, Qt::Key_M, "mute", [] {},
                       [&](THotKeyRefusal why) { refusals.push_back(why); }});
  // No fake portal is registered here, so the refusal comes asynchronously from the bus.
  ASSERT_TRUE(WaitUntil([&] { return !refusals.empty(); }));
  EXPECT_EQ(refusals, std::vector{THotKeyRefusal::NotSupported});
}

}  // namespace
