// One desktop notification (org.freedesktop.Notifications) for each new title in status
// panel 0 while the window is hidden or not the active one: the station as summary, the
// title as body, each replacing the one shown before rather than stacking. The popup menu's
// "顯示通知" switches them off and on. Calls never wait for the notification server; without
// a session bus or a server nothing is shown and nothing said.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <deque>

class QAction;
class TPlayerControls;

class TTitleNotifier : public QObject {
  Q_OBJECT

 public:
  TTitleNotifier(TPlayerControls& controls, const QAction& enabled);

 private:
  struct TNotice {
    QString Summary;
    QString Body;
  };

  void PanelTextChanged(int panel, const QString& text);
  // Sends the first notice waiting, once the server has answered the call before: each one
  // carries the identifier that answer holds.
  void SendWaiting();
  void AskCapabilities();

  const TPlayerControls& FControls;
  const QAction& FEnabled;
  QDBusConnection FBus;
  QString FStation;
  QString FPanelText;
  std::deque<TNotice> FWaiting;
  bool FCallOut = false;
  bool FCapabilitiesKnown = false;
  bool FBodyMarkup = false;
  // The notification shown last, which the next one replaces; 0 for none.
  uint FShownId = 0;
};
