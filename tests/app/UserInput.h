// Driving the window as a user would under the offscreen platform: key presses reach the
// focused control through the application (shortcuts first), and waits turn the event loop.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>
#include <chrono>

namespace user {

// A key press sent to the control that has the focus, as the window system would send it.
inline void Key(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(target, &press);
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
