// Driving the window as a user would under the offscreen platform: key presses reach the
// focused control through the application (shortcuts first), and waits turn the event loop.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>
#include <chrono>

namespace user {

// The text a key press carries under X with a US layout: the key's character (a letter in
// lower case unless Shift is held), with Ctrl the control character X makes of it; Alt leaves
// it alone. The station list searches its titles for a printable text.
inline QString KeyText(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
  if (key < Qt::Key_Space || key > Qt::Key_AsciiTilde) return {};
  char16_t c = char16_t(key);
  const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
  if (letter && !modifiers.testFlag(Qt::ShiftModifier)) c += u'a' - u'A';
  if (modifiers.testFlag(Qt::ControlModifier)) {
    if ((c >= u'@' && c <= u'~') || c == u' ') c &= 0x1F;
    else if (c == u'2') c = 0;
    else if (c >= u'3' && c <= u'7') c = c - u'3' + 0x1B;
    else if (c == u'8') c = 0x7F;
    else if (c == u'/') c = 0x1F;
  }
  return QString(QChar(c));
}

// A key press as the window system delivers it. `scanCode` is the X keycode of the physical
// key; synthetic presses have none (0).
struct TKeyPress {
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  quint32 scanCode = 0;
};

// Sent to the control that has the focus, as the window system would send it.
inline void Press(QWidget& window, const TKeyPress& press) {
  QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
  QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers, press.scanCode, 0, 0, press.text);
  QCoreApplication::sendEvent(target, &event);
}

// A key of a US layout, with the text it carries but no scan code.
inline void Key(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Press(window, {key, modifiers, KeyText(key, modifiers)});
}

// Shown and active, with the keyboard focus on `focus`.
inline void Focus(QWidget& window, QWidget* focus) {
  window.show();
  QApplication::setActiveWindow(&window);
  focus->setFocus();
  QCoreApplication::processEvents();
}

// Turns the event loop until `done` holds or the time is up; generous, so that a slow
// machine does not fail, while a fault fails instead of hanging.
template <class Predicate>
bool WaitFor(Predicate done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return done();
}

}  // namespace user
