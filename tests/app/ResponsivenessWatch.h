// How the main thread answers the user while something else is under way: the window is
// asked to repaint every 20 ms and each gap between two paints is measured, and once a
// second a thread of its own hands the main thread a click on a button, as the window
// system would, measured from the hand-over until the button's handler has run.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "medialib/WaitEvent.h"

class TResponsivenessWatch : public QObject {
 public:
  using Clock = std::chrono::steady_clock;
  using milliseconds = std::chrono::milliseconds;

  TResponsivenessWatch(QWidget& window, QAbstractButton& button) : FWindow(window), FButton(button) {
    FWindow.installEventFilter(this);
    connect(&FRepaint, &QTimer::timeout, &FWindow, [this] { FWindow.update(); });
    FRepaint.start(20);
    connect(&FButton, &QAbstractButton::clicked, this, [this] { ++FClicksTaken; });
    for (int i = 0; i < kClicks; ++i) FUnsent.push_back(std::make_unique<QEvent>(ClickEvent()));
    FClicker = std::thread([this] { Click(); });
  }
  ~TResponsivenessWatch() override { Stop(); }
  TResponsivenessWatch(const TResponsivenessWatch&) = delete;
  TResponsivenessWatch& operator=(const TResponsivenessWatch&) = delete;

  // Main thread. Ends the repaints and the clicks; the figures stay.
  void Stop() {
    FStop.Set();
    if (FClicker.joinable()) FClicker.join();
    if (!FRepaint.isActive()) return;
    FRepaint.stop();
    FWindow.removeEventFilter(this);
    // A window that has not painted since counts up to now.
    TakePaintGap();
  }

  milliseconds WorstPaintGap() const { return FWorstPaintGap; }
  milliseconds WorstClick() const { return FWorstClick; }
  int ClicksTaken() const { return FClicksTaken; }
  int ClicksHandedOver() const {
    std::lock_guard lock(FLock);
    return FClicksHandedOver;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &FWindow && event->type() == QEvent::Paint) TakePaintGap();
    return false;
  }

 private:
  void TakePaintGap() {
    const auto now = Clock::now();
    FWorstPaintGap = std::max(FWorstPaintGap, std::chrono::duration_cast<milliseconds>(now - FLastPaint));
    FLastPaint = now;
  }

  // The clicking thread. A posted event, not a queued call, and one the main thread made:
  // Qt's hand-over is invisible to the thread sanitizer, so nothing the main thread reads of
  // a click was written here. The times go through the lock.
  void Click() {
    while (!FStop.Wait(std::chrono::seconds(1))) {
      std::unique_ptr<QEvent> click;
      {
        std::lock_guard lock(FLock);
        if (FUnsent.empty()) return;
        click = std::move(FUnsent.back());
        FUnsent.pop_back();
        ++FClicksHandedOver;
        FHandedOver.push_back(Clock::now());
      }
      QCoreApplication::postEvent(this, click.release());
    }
  }

  bool event(QEvent* event) override {
    if (event->type() != ClickEvent()) return QObject::event(event);
    Clock::time_point handedOver;
    {
      std::lock_guard lock(FLock);
      handedOver = FHandedOver.front();
      FHandedOver.pop_front();
    }
    Press(QEvent::MouseButtonPress);
    Press(QEvent::MouseButtonRelease);
    FWorstClick = std::max(FWorstClick, std::chrono::duration_cast<milliseconds>(Clock::now() - handedOver));
    return true;
  }

  static QEvent::Type ClickEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  void Press(QEvent::Type type) {
    const QPointF centre = QRectF(FButton.rect()).center();
    QMouseEvent event(type, centre, FButton.mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&FButton, &event);
  }

  QWidget& FWindow;
  QAbstractButton& FButton;
  QTimer FRepaint;
  // Main thread only.
  Clock::time_point FLastPaint = Clock::now();
  milliseconds FWorstPaintGap{0};
  milliseconds FWorstClick{0};
  int FClicksTaken = 0;

  TWaitEvent FStop;
  mutable std::mutex FLock;
  int FClicksHandedOver = 0;  // guarded by FLock
  std::deque<Clock::time_point> FHandedOver;  // guarded by FLock: clicks not yet taken
  // Made on the main thread: a click a second for as long as any test watches.
  static constexpr int kClicks = 300;
  std::vector<std::unique_ptr<QEvent>> FUnsent;  // guarded by FLock
  std::thread FClicker;
};
