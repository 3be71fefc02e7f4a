#include "platform/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

namespace {

bool OnMainThread() {
  return qGuiApp != nullptr && QThread::currentThread() == qGuiApp->thread();
}

}  // namespace

void TQtClipboard::SetText(const QString& text) {
  if (qGuiApp == nullptr)
    return;
  if (OnMainThread()) {
    QGuiApplication::clipboard()->setText(text);
    return;
  }
  QMetaObject::invokeMethod(
      qGuiApp, [text] { QGuiApplication::clipboard()->setText(text); }, Qt::QueuedConnection);
}

QString TQtClipboard::Text() const {
  return OnMainThread() ? QGuiApplication::clipboard()->text() : QString();
}
