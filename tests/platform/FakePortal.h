// A stand-in for the desktop's global-shortcuts portal on the test's session bus: it owns
// org.freedesktop.portal.Desktop on a connection of its own, records what the client asks,
// answers each request with its Response signal (after the call's reply, as the portal does)
// and sends Activated when the test presses a shortcut.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaObject>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <vector>

#include "platform/PortalShortcuts.h"

namespace fake_portal {

inline const QString kConnection = QStringLiteral("fake-portal");

// org.freedesktop.portal.Session of one session: records its closing.
class TSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

 public:
  bool Closed = false;

 public slots:
  void Close() { Closed = true; }
};

class TPortal : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")

 public:
  // withShortcuts false: a portal whose desktop offers no global shortcuts (the object is
  // there, the interface is not).
  explicit TPortal(bool withShortcuts = true)
      : FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {
    portal::RegisterTypes();
    Registered = FBus.registerObject(portal::kPath, this,
                                     withShortcuts ? QDBusConnection::ExportAllSlots
                                                   : QDBusConnection::ExportScriptableSlots) &&
                 FBus.registerService(portal::kService);
  }
  ~TPortal() override {
    FBus.unregisterService(portal::kService);
    QDBusConnection::disconnectFromBus(kConnection);
  }

  struct TBind {
    QString Session;
    portal::TShortcuts Shortcuts;
    QString ParentWindow;
  };

  bool Registered = false;
  // The Response codes given to each kind of request (0 success, 1 cancelled, 2 other).
  uint CreateAnswer = 0;
  uint BindAnswer = 0;
  std::vector<QVariantMap> CreateOptions;
  std::vector<TBind> Binds;
  std::vector<std::unique_ptr<TSession>> Sessions;

  // The user presses the shortcut `id` of `session`.
  void Activate(const QString& session, const QString& id) {
    QDBusMessage signal =
        QDBusMessage::createSignal(portal::kPath, portal::kShortcutsInterface, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234) << QVariantMap();
    FBus.send(signal);
  }

 public slots:
  QDBusObjectPath CreateSession(const QVariantMap& options) {
    CreateOptions.push_back(options);
    const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/") +
                            SenderPathPart() + u'/' + options.value("session_handle_token").toString();
    QVariantMap results;
    if (CreateAnswer == 0) {
      Sessions.push_back(std::make_unique<TSession>());
      FBus.registerObject(session, Sessions.back().get(), QDBusConnection::ExportAllSlots);
      results.insert(QStringLiteral("session_handle"), session);
    }
    return Respond(options, CreateAnswer, results);
  }

  // The list is spelt out: Qt D-Bus knows the type by that name, not by its alias.
  QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                const QList<portal::TShortcut>& shortcuts,
                                const QString& parentWindow, const QVariantMap& options) {
    Binds.push_back({session.path(), shortcuts, parentWindow});
    return Respond(options, BindAnswer, {});
  }

 private:
  QString SenderPathPart() const { return message().service().mid(1).replace(u'.', u'_'); }

  // The request object of the call, and its Response once the reply is on its way.
  QDBusObjectPath Respond(const QVariantMap& options, uint answer, const QVariantMap& results) {
    const QString request = portal::RequestPath(message().service(), options.value("handle_token").toString());
    QMetaObject::invokeMethod(
        this,
        [this, request, answer, results] {
          QDBusMessage signal =
              QDBusMessage::createSignal(request, portal::kRequestInterface, QStringLiteral("Response"));
          signal << answer << results;
          FBus.send(signal);
        },
        Qt::QueuedConnection);
    return QDBusObjectPath(request);
  }

  QDBusConnection FBus;
};

}  // namespace fake_portal
