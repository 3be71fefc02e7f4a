#include "app/ApplicationEvents.h"

#include <QApplication>

TApplicationEvents::TApplicationEvents(QWidget* window, TShortCut onShortCut)
    : QObject(window), FWindow(window), FOnShortCut(std::move(onShortCut)) {
  QCoreApplication::instance()->installEventFilter(this);
}

bool TApplicationEvents::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !FWindow) return false;
  const auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != FWindow) return false;
  // A key press that its control leaves goes on to the control's parents as the same event;
  // only its first receiver counts: the window's focused control, or the window itself
  // when no control has the focus.
  const QWidget* focused = FWindow->focusWidget();
  if (widget != (focused ? focused : FWindow.data())) return false;
  bool handled = false;
  FOnShortCut(*static_cast<const QKeyEvent*>(event), handled);
  return handled;
}
