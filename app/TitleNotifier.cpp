/*
 * Each changed panel-0 title becomes a notice in FWaiting. SendWaiting sends one notice at a time
 * while FCallOut is clear. The first send asks for the server's capabilities instead, and each
 * reply's finish handler clears FCallOut and sends the next notice. Notify's answer is stored in
 * FShownId and passed with the next notice, so that one replaces the last shown.
 */
#include "app/TitleNotifier.h"

#include <QAction>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "app/DesktopIdentity.h"
#include "platform/SessionBus.h"
#include "app/PlayerControls.h"
#include "core/srcGLOBAL.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The server's own time-out.
constexpr int kServerDefaultTimeout = -1;

}  // namespace

TTitleNotifier::TTitleNotifier(TPlayerControls& controls, const QAction& enabled)
    : FControls(controls), FEnabled(enabled), FBus(SessionBusIfAny()) {
  const TPlayerSignals* announced = &controls.Signals();
  connect(announced, &TPlayerSignals::StationStarted, this, [this](const QString& station) { FStation = station; });
  connect(announced, &TPlayerSignals::StatusTextChanged, this, &TTitleNotifier::PanelTextChanged);
}

void TTitleNotifier::PanelTextChanged(int panel, const QString& text) {
  // The text is stored before the other checks, so a title first seen with the window in sight is
  // not notified when the window later hides.
  if (panel != 0 || text == FPanelText) return;
  FPanelText = text;
  if (text.isEmpty() || !FEnabled.isChecked() || FControls.WindowInSight() || !FBus.isConnected()) return;
  // Panel 0 shows the station's own title until its programme or song is known.
  const QString station = FStation.isEmpty() ? sAppTitle : FStation;
  // When the panel shows just the station, the body stays empty rather than repeat the summary.
  FWaiting.push_back({station, text == station ? QString() : text});
  SendWaiting();
}

void TTitleNotifier::SendWaiting() {
  // A notice that arrives while a call is out waits its turn; the finish handlers drain the queue
  // in order.
  if (FCallOut || FWaiting.empty()) return;
  if (!FCapabilitiesKnown) {
    AskCapabilities();
    return;
  }
  const TNotice notice = FWaiting.front();
  FWaiting.pop_front();
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // A server that reads markup in the body would take a "&" or "<" of a title for markup.
  const QString body = FBodyMarkup ? notice.Body.toHtmlEscaped() : notice.Body;
  // Notify's arguments in order: application name, id to replace, icon (the desktop name),
  // summary, body, no actions, hints, time-out.
  call << sAppTitle << FShownId << kDesktopName << notice.Summary << body << QStringList()
       << QVariantMap{{QStringLiteral("desktop-entry"), kDesktopName}} << kServerDefaultTimeout;
  FCallOut = true;
  auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const QDBusPendingReply<uint> reply = *done;
    // A failed call keeps the previous id, so the next notice still replaces that one.
    if (reply.isValid()) FShownId = reply.value();
    FCallOut = false;
    SendWaiting();
  });
}

void TTitleNotifier::AskCapabilities() {
  const QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
  FCallOut = true;
  auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const QDBusPendingReply<QStringList> reply = *done;
    // Without an answer the server is taken to show plain text.
    FBodyMarkup = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
    FCapabilitiesKnown = true;
    FCallOut = false;
    SendWaiting();
  });
}
