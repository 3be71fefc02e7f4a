#include "app/DisplayLoss.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// X11 headers last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// What the handlers read on any thread. The instance is used on the main thread only, where
// it is also destroyed; the rest stays valid for the life of the process.
std::atomic<TDisplayLoss*> gInstance{nullptr};
std::atomic<std::thread::id> gMainThread;
std::atomic<QtMessageHandler> gPreviousMessageHandler{nullptr};
std::atomic<void (*)()> gBeforeAbruptEnd{nullptr};

// Another thread that finds its own X connection dead (SDL's, while it has one) leaves the
// shutdown to the main thread, which learns of the loss from Qt within moments. The main
// thread may in turn wait for that thread, so the wait is bounded.
constexpr auto kMainThreadGrace = std::chrono::seconds(2);

constexpr int kLostStatus = 1;

bool OnMainThread() { return std::this_thread::get_id() == gMainThread.load(); }

[[noreturn]] void EndProcess(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

[[noreturn]] void EndAbruptly() {
  if (auto* beforeEnd = gBeforeAbruptEnd.load()) beforeEnd();
  EndProcess(kLostStatus);
}

}  // namespace

TDisplayLoss::TDisplayLoss(TActions actions) : FShutDown(std::move(actions.shutDown)) {
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    FConnection = x11->connection();
  gMainThread = std::this_thread::get_id();
  gBeforeAbruptEnd = actions.beforeAbruptEnd;
  gInstance = this;
  FPreviousMessageHandler = qInstallMessageHandler(&TDisplayLoss::OnQtMessage);
  gPreviousMessageHandler = FPreviousMessageHandler;
  FPreviousIOErrorHandler = XSetIOErrorHandler(&TDisplayLoss::OnIOError);
}

TDisplayLoss::~TDisplayLoss() {
  XSetIOErrorHandler(FPreviousIOErrorHandler);
  qInstallMessageHandler(FPreviousMessageHandler);
  gInstance = nullptr;
}

void TDisplayLoss::EndIfLost(int status) const {
  if (QtConnectionBroken()) EndProcess(status);
}

bool TDisplayLoss::QtConnectionBroken() const {
  return FConnection != nullptr && xcb_connection_has_error(FConnection) != 0;
}

void TDisplayLoss::OnQtMessage(QtMsgType type, const QMessageLogContext& context,
                               const QString& text) {
  gPreviousMessageHandler.load()(type, context, text);
  if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) return;
  if (!OnMainThread()) return;
  TDisplayLoss* self = gInstance;
  // Qt's event loop warns once it finds its connection broken, then calls exit(); so does a
  // loop the shutdown itself runs while it waits for a thread.
  if (self != nullptr && self->QtConnectionBroken()) self->EndOnMainThread();
}

int TDisplayLoss::OnIOError(Display*) {
  // Returning would let Xlib call exit(): every path below ends the process itself.
  if (OnMainThread()) {
    if (TDisplayLoss* self = gInstance) self->EndOnMainThread();
  } else {
    std::this_thread::sleep_for(kMainThreadGrace);
  }
  EndAbruptly();
}

void TDisplayLoss::EndOnMainThread() {
  if (!FEnding) {
    FEnding = true;
    FShutDown();
    EndProcess(kLostStatus);
  }
  EndAbruptly();
}
