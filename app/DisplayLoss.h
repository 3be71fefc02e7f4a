// Losing the X display (a logout, an X server that crashed or restarted, a forwarded display
// that dropped) ends the program the way its exit command does. Left alone, the X libraries
// end the process with exit(): the static destructors then shut SDL down against the dead
// display and crash, and nothing is saved.
//
// Qt gives up on its broken connection with a warning just before its exit(); Xlib calls its
// I/O error handler on the thread that used the dead connection. Both are caught here.
// While the program runs, the first one seen on the main thread runs `shutDown` there and
// the process ends with _exit(1), past the static destructors. Once the shutdown has begun,
// one seen on the main thread ends the process at once; one on another thread gives the
// main thread a moment first. Either way with status 1, after `beforeAbruptEnd`.
//
// One instance at a time, made on the main thread after the application object and gone
// before it.
#pragma once

#include <QtGlobal>
#include <functional>

struct _XDisplay;
struct xcb_connection_t;

class TDisplayLoss {
 public:
  struct TActions {
    // The program's own shutdown. It must save before anything in it touches the display
    // or runs the event loop: either ends it.
    std::function<void()> shutDown;
    // Runs on whichever thread ends the process other than at the end of `shutDown`.
    void (*beforeAbruptEnd)() = nullptr;
  };

  explicit TDisplayLoss(TActions actions);
  ~TDisplayLoss();
  TDisplayLoss(const TDisplayLoss&) = delete;
  TDisplayLoss& operator=(const TDisplayLoss&) = delete;

  // The program's shutdown has begun on the main thread: a loss seen from here on ends the
  // process at once instead of starting a second one.
  void ShutdownBegun() { FEnding = true; }
  // Ends the process with `status` when the display is gone, before the application object
  // and the static destructors would close their connections to it. Returns otherwise.
  void EndIfLost(int status) const;

 private:
  static void OnQtMessage(QtMsgType type, const QMessageLogContext& context,
                          const QString& text);
  static int OnIOError(_XDisplay* display);

  bool QtConnectionBroken() const;
  [[noreturn]] void EndOnMainThread();

  std::function<void()> FShutDown;
  xcb_connection_t* FConnection = nullptr;
  bool FEnding = false;  // main thread only
  QtMessageHandler FPreviousMessageHandler = nullptr;
  int (*FPreviousIOErrorHandler)(_XDisplay*) = nullptr;
};
