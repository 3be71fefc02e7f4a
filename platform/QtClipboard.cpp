#include "platform/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

#include <mutex>
#include <optional>

namespace {

bool OnMainThread() {
  return qGuiApp != nullptr && QThread::currentThread() == qGuiApp->thread();
}

// A text set from another thread waits here for the main thread. The queued call carries
// nothing, not even a function pointer: Qt's hand-over is invisible to the thread sanitizer,
// the lock is not.
std::mutex gPendingLock;
std::optional<QString> gPending;  // guarded by gPendingLock

void SetPendingText() {
  std::optional<QString> text;
  {
    std::lock_guard lock(gPendingLock);
    text.swap(gPending);
  }
  if (text)
    QGuiApplication::clipboard()->setText(*text);
}

}  // namespace

void TQtClipboard::SetText(const QString& text) {
  if (qGuiApp == nullptr)
    return;
  if (OnMainThread()) {
    QGuiApplication::clipboard()->setText(text);
    return;
  }
  {
    std::lock_guard lock(gPendingLock);
    gPending = text;
  }
  QMetaObject::invokeMethod(qGuiApp, [] { SetPendingText(); }, Qt::QueuedConnection);
}

QString TQtClipboard::Text() const {
  return OnMainThread() ? QGuiApplication::clipboard()->text() : QString();
}
