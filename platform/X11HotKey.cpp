/*
 * Grabs registered key combinations on the X11 root window through the xcb connection Qt already
 * uses, and watches for them in a native event filter that the first successful registration
 * installs. Register maps the Qt key to a keysym and then a keycode, grabs it under each of the
 * four lock-bit variants with checked requests, and records the grab by id; Unregister and the
 * destructor release those grabs. The filter strips lock bits from a key press, matches keycode
 * and modifiers against the recorded grabs, and queues the matching callback on the application
 * object.
 */
#include "platform/X11HotKey.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// X11 headers last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

// Caps Lock and Num Lock change the modifier state of a key press; a grab is needed for
// every combination of them, or the hot key would stop working while either is on.
constexpr std::array<uint16_t, 4> kLockCombinations = {
    0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The two lock bits, cleared from a press's state before it is compared with a grab.
constexpr uint16_t kLockMask = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

// The native handles of Qt's X11 connection, borrowed from Qt and not closed here.
struct TX11 {
  Display* display = nullptr;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
};

// Empty without a QGuiApplication or when Qt offers no X11 native interface, as under Wayland or
// offscreen.
std::optional<TX11> CurrentX11() {
  if (qGuiApp == nullptr)
    return std::nullopt;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->display() == nullptr || x11->connection() == nullptr)
    return std::nullopt;
  return TX11{x11->display(), x11->connection(),
              static_cast<xcb_window_t>(DefaultRootWindow(x11->display()))};
}

// Only letters, digits and F1 to F12 have a keysym here; Qt::Key_M maps to XK_a + 12, which is
// XK_m, so the lower-case keysym is grabbed.
KeySym KeySymFor(Qt::Key key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    return XK_a + static_cast<KeySym>(key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    return XK_0 + static_cast<KeySym>(key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
    return XK_F1 + static_cast<KeySym>(key - Qt::Key_F1);
  return NoSymbol;
}

// Alt is taken as mod1 and Meta as mod4; Shift and Control have fixed X11 bits.
uint16_t ModifierMask(Qt::KeyboardModifiers modifiers) {
  uint16_t mask = 0;
  if (modifiers & Qt::ControlModifier)
    mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & Qt::AltModifier)
    mask |= XCB_MOD_MASK_1;
  if (modifiers & Qt::ShiftModifier)
    mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & Qt::MetaModifier)
    mask |= XCB_MOD_MASK_4;
  return mask;
}

// Releases all four lock variants, so it also undoes whichever variants a failed Register had been
// granted.
void Ungrab(const TX11& x11, xcb_keycode_t keyCode, uint16_t modifiers) {
  for (uint16_t locks : kLockCombinations)
    xcb_ungrab_key(x11.connection, keyCode, x11.root, static_cast<uint16_t>(modifiers | locks));
  // Without the flush the ungrab requests could stay in xcb's output buffer.
  xcb_flush(x11.connection);
}

}  // namespace

TX11HotKey::TX11HotKey() = default;

// Unregister erases the entry it is given, so the loop ends once every grab is released.
TX11HotKey::~TX11HotKey() {
  while (!FGrabs.empty())
    Unregister(FGrabs.begin()->first);
  // Skipped when the application object is already gone.
  if (FFilterInstalled && QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TX11HotKey::Register(int id, THotKeyRequest request) {
  // A repeated id first drops the old grab, so one id never holds two keys.
  Unregister(id);
  // Calls OnRefused when it is set and yields false, so each refusal is a single return.
  const auto refuse = [&request](THotKeyRefusal why) {
    if (request.OnRefused)
      request.OnRefused(why);
    return false;
  };
  const std::optional<TX11> x11 = CurrentX11();
  const KeySym symbol = KeySymFor(request.Key);
  if (!x11 || symbol == NoSymbol)
    return refuse(THotKeyRefusal::NotSupported);
  // XKeysymToKeycode gives 0 when the current keyboard map has no key for the keysym.
  const auto keyCode = static_cast<xcb_keycode_t>(XKeysymToKeycode(x11->display, symbol));
  if (keyCode == 0)
    return refuse(THotKeyRefusal::NotSupported);
  // Ctrl+Alt gives XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1; this mask is stored in the grab and must
  // match a press exactly.
  const uint16_t mask = ModifierMask(request.Modifiers);

  // Checked requests: another client holding the key answers with an access error.
  bool granted = true;
  // All four variants are tried even after one fails; xcb_request_check waits for the server's
  // reply, so every outcome is known before deciding.
  for (uint16_t locks : kLockCombinations) {
    const xcb_void_cookie_t cookie =
        xcb_grab_key_checked(x11->connection, 1, x11->root, static_cast<uint16_t>(mask | locks),
                             keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // xcb allocates the error reply with malloc, so it is released with free.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(x11->connection, cookie), &std::free);
    if (error)
      granted = false;
  }
  // A single refused variant counts as the key being held elsewhere, and the variants that were
  // granted are released again.
  if (!granted) {
    Ungrab(*x11, keyCode, mask);
    return refuse(THotKeyRefusal::HeldElsewhere);
  }
  // Only the press callback is kept; refusals are reported only during Register.
  FGrabs[id] = TGrab{keyCode, mask, std::move(request.OnPressed)};
  // Installed once, on the first grab that succeeds, and left installed until destruction even
  // after every grab is removed.
  if (!FFilterInstalled) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    FFilterInstalled = true;
  }
  return true;
}

void TX11HotKey::Unregister(int id) {
  const auto it = FGrabs.find(id);
  if (it == FGrabs.end())
    return;
  // Without a display the X grab cannot be released, but the entry is removed all the same.
  if (const std::optional<TX11> x11 = CurrentX11())
    Ungrab(*x11, static_cast<xcb_keycode_t>(it->second.KeyCode),
           static_cast<uint16_t>(it->second.Modifiers));
  FGrabs.erase(it);
}

// Returning true consumes the key press, so Qt does not deliver it further.
bool TX11HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || message == nullptr)
    return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The high bit of response_type marks an event sent by another client; masking it lets such
  // presses match too.
  if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
    return false;
  const auto* press = static_cast<const xcb_key_press_event_t*>(message);
  // Keeps only the Control, Alt, Shift and Meta bits, so Ctrl+M with Caps Lock on, or with a mouse
  // button held, matches the Ctrl+M grab.
  const uint16_t state = press->state & ~kLockMask &
                         (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
  // The first grab with the same keycode and the exact modifiers wins; Ctrl+Shift+M matches none
  // of the Ctrl+M grabs.
  for (const auto& [id, grab] : FGrabs) {
    if (grab.KeyCode != press->detail || grab.Modifiers != state)
      continue;
    // Queued, so the handler may open boxes without running inside the event filter.
    if (grab.OnPressed)
      QMetaObject::invokeMethod(QCoreApplication::instance(), grab.OnPressed, Qt::QueuedConnection);
    // The press is consumed even when the grab has no callback.
    return true;
  }
  return false;
}
