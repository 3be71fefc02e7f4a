// The application-wide key handler's source: every key press of the application meant for a
// control of one window, seen once and before that control gets it. Menu shortcuts are tried
// before an event filter sees a key press, so a key that a shortcut took never arrives here.
// A key press the handler marks handled goes no further; any other goes on to its control.
#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class TApplicationEvents : public QObject {
  Q_OBJECT

 public:
  // `Handled` arrives false.
  using TShortCut = std::function<void(const QKeyEvent& Msg, bool& Handled)>;

  // Watches the whole application for key presses of `window` (which also owns it).
  TApplicationEvents(QWidget* window, TShortCut onShortCut);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> FWindow;
  TShortCut FOnShortCut;
};
