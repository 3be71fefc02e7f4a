// The hot key against a real X server: the test starts Xvfb and runs the checks below in a
// child copy of this executable on the xcb platform, since this process is offscreen.
#include "platform/X11HotKey.h"
#include "RequiredTools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>
#include <vector>

namespace {

// Set only in the child's environment. The X11HotKeyOnXServer tests skip without it, and the
// parent test skips with it, so each runs in only one of the two processes.
const char* const kChildSwitch = "WL_X11_HOTKEY_CHILD";

// The flag is read through a reference, so writes made by callbacks during processEvents are seen
// on the next loop check. Gives up after ten seconds.
bool WaitFor(const bool& flag) {
  const QDeadlineTimer deadline(10000);
  while (!flag && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return flag;
}

THotKeyRequest CtrlAltM(std::function<void()> onPressed,
                        std::function<void(THotKeyRefusal)> onRefused = {}) {
  return {Qt::ControlModifier | Qt::AltModifier, Qt::Key_M, "mute", std::move(onPressed),
          std::move(onRefused)};
}

// Returns xdotool's exit code: 0 on success, negative if xdotool could not be started.
int PressKeys(const QString& keys) {
  return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

TEST(X11HotKeyOnXServer, GrabbedKeyCallsBackAndReleasedKeyDoesNot) {
  if (!qEnvironmentVariableIsSet(kChildSwitch))
    GTEST_SKIP() << "runs inside GrabsTheKeyOnARealXServer";
  TX11HotKey hotKey;
  bool pressed = false;
  ASSERT_TRUE(hotKey.Register(7, CtrlAltM([&] { pressed = true; })));
  ASSERT_EQ(PressKeys("ctrl+alt+m"), 0);
  EXPECT_TRUE(WaitFor(pressed));

  pressed = false;
  // Ctrl+M without Alt must not match, and it happens while the key is still registered.
  ASSERT_EQ(PressKeys("ctrl+m"), 0);  // other modifiers are not the hot key
  hotKey.Unregister(7);
  ASSERT_EQ(PressKeys("ctrl+alt+m"), 0);
  // There is no event to wait for when nothing should happen, so events are pumped for 500 ms to
  // let any stray press arrive.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 500);
  EXPECT_FALSE(pressed);
}

TEST(X11HotKeyOnXServer, KeyHeldByAnotherClientFailsQuietly) {
  if (!qEnvironmentVariableIsSet(kChildSwitch))
    GTEST_SKIP() << "runs inside GrabsTheKeyOnARealXServer";
  // A second connection to the same server acts as a separate client holding the key.
  std::unique_ptr<Display, decltype(&XCloseDisplay)> other(XOpenDisplay(nullptr), &XCloseDisplay);
  ASSERT_NE(other, nullptr);
  // The other client grabs M with the same modifier mask that CtrlAltM is expected to use.
  XGrabKey(other.get(), XKeysymToKeycode(other.get(), XK_m), ControlMask | Mod1Mask,
           DefaultRootWindow(other.get()), True, GrabModeAsync, GrabModeAsync);
  // XSync makes the grab take effect on the server before this client tries to register.
  XSync(other.get(), False);

  TX11HotKey hotKey;
  std::vector<THotKeyRefusal> refusals;
  const auto refused = [&](THotKeyRefusal why) { refusals.push_back(why); };
  EXPECT_FALSE(hotKey.Register(1, CtrlAltM([] {}, refused)));
  EXPECT_EQ(refusals, std::vector{THotKeyRefusal::HeldElsewhere});
  other.reset();  // the other client goes away, and its grab with it
  // When the other connection closes, the server drops its grab, so registering now succeeds and
  // no second refusal is added.
  EXPECT_TRUE(hotKey.Register(1, CtrlAltM([] {}, refused)));
  EXPECT_EQ(refusals.size(), 1u);
}

TEST(X11HotKey, GrabsTheKeyOnARealXServer) {
  if (qEnvironmentVariableIsSet(kChildSwitch))
    GTEST_SKIP();
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
      QStandardPaths::findExecutable("xdotool").isEmpty())
    WL_SKIP_UNLESS_REQUIRED("Xvfb or xdotool is not installed");

  QProcess xvfb;
  // With -displayfd 1, Xvfb writes its display number and a newline to stdout once it is ready.
  // -nolisten tcp keeps it off the network.
  xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
  ASSERT_TRUE(xvfb.waitForStarted(10000));
  QByteArray display;
  const QDeadlineTimer deadline(20000);
  // Output is gathered until the newline arrives, the 20-second deadline passes, or a one-second
  // read times out.
  while (!display.contains('\n') && !deadline.hasExpired() && xvfb.waitForReadyRead(1000))
    display += xvfb.readAllStandardOutput();
  ASSERT_TRUE(display.contains('\n')) << "Xvfb gave no display number";

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // DISPLAY becomes ":" followed by the trimmed number, for example ":99".
  env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert(kChildSwitch, "1");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=X11HotKeyOnXServer.*"});
  // The output is read before a possible kill, so a hung child's partial log still appears in the
  // failure message.
  const bool finished = child.waitForFinished(60000);
  const QByteArray output = child.readAll();
  if (!finished)
    child.kill();
  // Xvfb is stopped before the assertions, so a failing ASSERT cannot leave it running.
  xvfb.terminate();
  xvfb.waitForFinished(10000);

  ASSERT_TRUE(finished) << output.constData();
  EXPECT_EQ(child.exitCode(), 0) << output.constData();
  // Exit code 0 alone would also pass if the child skipped its tests, so both tests must be
  // reported as passed.
  EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.constData();
}

}  // namespace
