/*
 * Installs a message handler that keeps Qt's messages in a locked list and turns a fatal one into
 * a single line on standard error followed by _exit(1). Opened, or else the destructor, puts the
 * earlier handler back and replays the held messages through it in their order.
 */
#include "app/DisplayAtStart.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct THeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

std::mutex gHeldLock;
std::vector<THeldMessage> gHeld;  // guarded by gHeldLock
QtMessageHandler gPrevious = nullptr;

constexpr int kNoDisplayStatus = 1;

QString NoDisplayMessage() {
  const QString display = qEnvironmentVariable("DISPLAY");
  return QStringLiteral("Wavelark U：無法開啟顯示器（%1）。請在桌面工作階段中啟動，或將 DISPLAY 設為執行中的 X 伺服器。")
      .arg(display.isEmpty() ? QStringLiteral("未設定 DISPLAY") : QStringLiteral("DISPLAY=") + display);
}

// Qt may log from any thread, hence the lock; _exit ends the process before Qt's abort() runs and
// skips the static destructors.
void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Qt's last word before its abort(): no platform could open a display.
  if (type == QtFatalMsg) {
    std::fputs((NoDisplayMessage() + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
    ::_exit(kNoDisplayStatus);
  }
  const std::lock_guard lock(gHeldLock);
  // A null category is stored as empty, since a std::string cannot be built from a null pointer.
  gHeld.push_back({type, context.category ? context.category : "", text});
}

}  // namespace

TDisplayAtStart::TDisplayAtStart() { gPrevious = qInstallMessageHandler(&Hold); }

TDisplayAtStart::~TDisplayAtStart() { Opened(); }

void TDisplayAtStart::Opened() {
  // A second call, such as the destructor's after an explicit one, does nothing.
  if (FOpened) return;
  FOpened = true;
  qInstallMessageHandler(gPrevious);
  const std::lock_guard lock(gHeldLock);
  for (const THeldMessage& held : gHeld) {
    const QMessageLogContext context(nullptr, 0, nullptr, held.category.c_str());
    qt_message_output(held.type, context, held.text);
  }
  gHeld.clear();
}
