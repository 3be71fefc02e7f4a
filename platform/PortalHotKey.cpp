#include "platform/PortalHotKey.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QRandomGenerator>

#include "platform/PortalShortcuts.h"

namespace {

// The answers of a portal request (org.freedesktop.portal.Request.Response).
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;

}  // namespace

QString PortalTrigger(Qt::KeyboardModifiers modifiers, Qt::Key key) {
  QString name;
  if (key >= Qt::Key_A && key <= Qt::Key_Z)
    name = QChar(u'a' + (key - Qt::Key_A));
  else if (key >= Qt::Key_0 && key <= Qt::Key_9)
    name = QChar(u'0' + (key - Qt::Key_0));
  else if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
    name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
  else
    return {};
  QString trigger;
  if (modifiers & Qt::ControlModifier)
    trigger += QStringLiteral("CTRL+");
  if (modifiers & Qt::AltModifier)
    trigger += QStringLiteral("ALT+");
  if (modifiers & Qt::ShiftModifier)
    trigger += QStringLiteral("SHIFT+");
  if (modifiers & Qt::MetaModifier)
    trigger += QStringLiteral("LOGO+");
  return trigger + name;
}

// One registration: a portal session that is created, has its one shortcut bound, and then
// passes on the shortcut's activations until it is closed.
class TPortalShortcut final : public QObject {
  Q_OBJECT

public:
  TPortalShortcut(QDBusConnection bus, QString tokenBase, QString shortcutId, THotKeyRequest request)
      : FBus(std::move(bus)), FTokenBase(std::move(tokenBase)), FShortcutId(std::move(shortcutId)),
        FRequest(std::move(request)) {}

  ~TPortalShortcut() override {
    if (FSession.isEmpty())
      return;
    FBus.call(QDBusMessage::createMethodCall(portal::kService, FSession, portal::kSessionInterface,
                                             QStringLiteral("Close")),
              QDBus::NoBlock);
  }

  TPortalShortcut(const TPortalShortcut&) = delete;
  TPortalShortcut& operator=(const TPortalShortcut&) = delete;

  void Start() {
    Ask(QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), FTokenBase}}, SLOT(SessionCreated(uint, QVariantMap)));
  }

private slots:
  void SessionCreated(uint response, const QVariantMap& results) {
    StopListening();
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // Documented as a string; an object path is taken too.
    FSession = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                   ? handle.value<QDBusObjectPath>().path()
                   : handle.toString();
    if (response != kResponseSuccess || FSession.isEmpty()) {
      FSession.clear();
      Refuse(THotKeyRefusal::NotSupported);
      return;
    }
    FBus.connect(portal::kService, portal::kPath, portal::kShortcutsInterface,
                 QStringLiteral("Activated"), this,
                 SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    const portal::TShortcuts shortcuts{
        {FShortcutId,
         {{QStringLiteral("description"), FRequest.Description},
          {QStringLiteral("preferred_trigger"), PortalTrigger(FRequest.Modifiers, FRequest.Key)}}}};
    Ask(QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(FSession)), QVariant::fromValue(shortcuts), QString()}, {},
        SLOT(ShortcutsBound(uint, QVariantMap)));
  }

  void ShortcutsBound(uint response, const QVariantMap&) {
    StopListening();
    // A user who turned the shortcut down in the portal's own dialog knows already.
    if (response != kResponseSuccess && response != kResponseCancelled)
      Refuse(THotKeyRefusal::NotSupported);
  }

  void Activated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong,
                 const QVariantMap&) {
    if (session.path() == FSession && shortcutId == FShortcutId && FRequest.OnPressed)
      FRequest.OnPressed();
  }

private:
  // Calls `method` of the portal with `arguments` and then an options map that names the
  // request; `slot` receives the request's Response. Listening starts before the call, so an
  // answer cannot come before it (the request's path follows from the token).
  void Ask(const QString& method, QVariantList arguments, QVariantMap options, const char* slot) {
    const QString token = FTokenBase + QStringLiteral("_") + QString::number(++FAsked);
    options.insert(QStringLiteral("handle_token"), token);
    const QString expected = portal::RequestPath(FBus.baseService(), token);
    Listen(expected, slot);

    QDBusMessage call = QDBusMessage::createMethodCall(portal::kService, portal::kPath,
                                                       portal::kShortcutsInterface, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    // Every portal with global shortcuts keeps to that path convention (it is older than they
    // are), so only an error of the call itself is left to see here.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, expected](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      if (!w->isError())
        return;
      // No portal on the bus, or one without global shortcuts.
      if (FListening == expected)
        StopListening();
      Refuse(THotKeyRefusal::NotSupported);
    });
  }

  void Listen(const QString& path, const char* slot) {
    FListening = path;
    FListeningSlot = slot;
    FBus.connect(portal::kService, path, portal::kRequestInterface, QStringLiteral("Response"), this, slot);
  }

  void StopListening() {
    if (FListening.isEmpty())
      return;
    FBus.disconnect(portal::kService, FListening, portal::kRequestInterface, QStringLiteral("Response"),
                    this, FListeningSlot);
    FListening.clear();
  }

  void Refuse(THotKeyRefusal why) {
    if (FRefused)
      return;
    FRefused = true;
    if (FRequest.OnRefused)
      FRequest.OnRefused(why);
  }

  QDBusConnection FBus;
  const QString FTokenBase;
  const QString FShortcutId;
  THotKeyRequest FRequest;
  QString FSession;
  QString FListening;  // the request object whose Response is awaited
  const char* FListeningSlot = nullptr;
  unsigned FAsked = 0;
  bool FRefused = false;
};

TPortalHotKey::TPortalHotKey(QDBusConnection bus) : FBus(std::move(bus)) { portal::RegisterTypes(); }

TPortalHotKey::~TPortalHotKey() = default;

bool TPortalHotKey::Register(int id, THotKeyRequest request) {
  Unregister(id);
  if (!FBus.isConnected() || PortalTrigger(request.Modifiers, request.Key).isEmpty()) {
    if (request.OnRefused)
      request.OnRefused(THotKeyRefusal::NotSupported);
    return false;
  }
  // Tokens unique to this program's run: another library's requests on the same connection
  // must not meet ours.
  const QString tokenBase = QStringLiteral("wavelark_%1_%2")
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'))
                                .arg(++FRequests);
  auto shortcut = std::make_unique<TPortalShortcut>(FBus, tokenBase, QStringLiteral("hotkey-%1").arg(id),
                                                    std::move(request));
  shortcut->Start();
  FShortcuts[id] = std::move(shortcut);
  return true;
}

void TPortalHotKey::Unregister(int id) { FShortcuts.erase(id); }

#include "PortalHotKey.moc"
