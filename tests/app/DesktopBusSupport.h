// The session bus as the window tests meet it (each runs under dbus-run-session): the
// desktop's tools run against the window while the event loop turns, a listener that
// records what the media controls announce, and a notification server stand-in.
#pragma once

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <ostream>
#include <vector>

inline void PrintTo(const QVariant& value, std::ostream* out) { *out << value.toString().toStdString(); }

namespace desktop_bus {

// A connection of the test's own, apart from the window's.
inline QDBusConnection TestConnection(const QString& name) {
  return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

// Runs a program to its end while the window answers on the bus; its standard output,
// trimmed. A program that does not end within 10 s is killed and gives "<timed out>".
inline QString RunWhileServing(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (process.state() != QProcess::NotRunning) {
    if (std::chrono::steady_clock::now() > deadline) {
      process.kill();
      process.waitForFinished();
      return QStringLiteral("<timed out>");
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    process.waitForFinished(2);
  }
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// One property of the player as gdbus prints it, e.g. "(<'Wavelark U'>,)". Asked by another
// process: a call from the test's own thread would wait on the window that must answer it.
inline QString PropertyOf(const QString& interface, const QString& property) {
  return RunWhileServing(QStringLiteral("gdbus"),
                         {"call", "--session", "--dest", "org.mpris.MediaPlayer2.wavelark",
                          "--object-path", "/org/mpris/MediaPlayer2", "--method",
                          "org.freedesktop.DBus.Properties.Get", interface, property});
}

// Calls a method of the player's root interface through gdbus.
inline void CallRoot(const QString& method) {
  RunWhileServing(QStringLiteral("gdbus"),
                  {"call", "--session", "--dest", "org.mpris.MediaPlayer2.wavelark", "--object-path",
                   "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2." + method});
}

// playerctl aimed at our player.
inline QString Playerctl(const QStringList& arguments) {
  return RunWhileServing(QStringLiteral("playerctl"), QStringList{"--player=wavelark"} + arguments);
}

// Every PropertiesChanged the media controls send: the changed properties of each.
class TPropertiesListener : public QObject {
  Q_OBJECT

 public:
  TPropertiesListener() : FBus(TestConnection(QStringLiteral("properties-listener"))) {
    FBus.connect({}, QStringLiteral("/org/mpris/MediaPlayer2"),
                 QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this, SLOT(Record(QDBusMessage)));
  }
  ~TPropertiesListener() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("properties-listener"));
  }

  std::vector<QVariantMap> Changes;

  // The values one property was announced with, in order.
  QVariantList ValuesOf(const QString& property) const {
    QVariantList values;
    for (const QVariantMap& change : Changes)
      if (change.contains(property)) values.append(change.value(property));
    return values;
  }

 private slots:
  void Record(const QDBusMessage& message) {
    if (message.arguments().value(0).toString() != QLatin1String("org.mpris.MediaPlayer2.Player"))
      return;
    Changes.push_back(qdbus_cast<QVariantMap>(message.arguments().value(1)));
  }

 private:
  QDBusConnection FBus;
};

// One Notify call as the server received it.
struct TNotifyCall {
  uint ReplacesId;
  QString AppIcon;
  QString Summary;
  QString Body;
  QVariantMap Hints;
};

class TNotificationServer;

class TNotificationsAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit TNotificationsAdaptor(TNotificationServer& server);

 public slots:
  QStringList GetCapabilities();
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
  void CloseNotification(uint) {}
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

 private:
  TNotificationServer& FServer;
};

// Owns org.freedesktop.Notifications on a connection of its own, records each Notify and
// answers it with a new identifier (or with the one it replaces).
class TNotificationServer : public QObject {
  Q_OBJECT

 public:
  explicit TNotificationServer(QStringList capabilities = {QStringLiteral("body")})
      : Capabilities(std::move(capabilities)), FBus(TestConnection(QStringLiteral("notification-server"))) {
    new TNotificationsAdaptor(*this);
    Registered = FBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                     QDBusConnection::ExportAdaptors) &&
                 FBus.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  ~TNotificationServer() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
  }

  bool Registered = false;
  QStringList Capabilities;
  std::vector<TNotifyCall> Calls;
  // The identifiers handed out, in order.
  std::vector<uint> Ids;
  uint NextId = 41;

 private:
  QDBusConnection FBus;
};

inline TNotificationsAdaptor::TNotificationsAdaptor(TNotificationServer& server)
    : QDBusAbstractAdaptor(&server), FServer(server) {}

inline QStringList TNotificationsAdaptor::GetCapabilities() { return FServer.Capabilities; }

inline uint TNotificationsAdaptor::Notify(const QString&, uint replacesId, const QString& appIcon,
                                          const QString& summary, const QString& body,
                                          const QStringList&, const QVariantMap& hints, int) {
  FServer.Calls.push_back({replacesId, appIcon, summary, body, hints});
  const uint id = replacesId != 0 ? replacesId : FServer.NextId++;
  FServer.Ids.push_back(id);
  return id;
}

inline QString TNotificationsAdaptor::GetServerInformation(QString& vendor, QString& version,
                                                           QString& specVersion) {
  vendor = QStringLiteral("test");
  version = QStringLiteral("1");
  specVersion = QStringLiteral("1.2");
  return QStringLiteral("stand-in");
}

}  // namespace desktop_bus
