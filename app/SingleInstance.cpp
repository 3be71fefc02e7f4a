#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace {

// A second start ends within 3 s: the lock, the connection and the answer share that time.
constexpr int kLockWaitMs = 1000;
constexpr int kConnectMs = 500;
constexpr int kAnswerMs = 1500;
// An argument is an address or a path; a peer sending more than this is cut off.
constexpr qint64 kMaxLineBytes = 64 * 1024;
const QByteArray kTaken = QByteArrayLiteral("ok\n");

}  // namespace

TSingleInstance::TSingleInstance(QString socketPath) : FSocketPath(std::move(socketPath)) {}

QString TSingleInstance::SocketPathForUser() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return QDir(folder).filePath(QStringLiteral("wavelark-%1.socket").arg(getuid()));
}

TSingleInstance::TRole TSingleInstance::Claim(const QString& argument) {
  // Two starts at the same moment must not both find no one and both listen.
  QLockFile lock(FSocketPath + QStringLiteral(".lock"));
  if (!lock.tryLock(kLockWaitMs)) {
    FError = QStringLiteral("無法鎖定 %1").arg(lock.fileName());
    return TRole::Failed;
  }
  QLocalSocket socket;
  socket.connectToServer(FSocketPath);
  if (socket.waitForConnected(kConnectMs)) {
    if (HandOver(socket, argument)) return TRole::HandedOver;
    FError = QStringLiteral("執行中的程式沒有回應：%1").arg(FSocketPath);
    return TRole::Failed;
  }
  // Nobody answers: no copy runs, or one crashed and left its socket, which goes.
  return Listen() ? TRole::First : TRole::Failed;
}

bool TSingleInstance::HandOver(QLocalSocket& socket, const QString& argument) {
  socket.write(argument.toUtf8() + '\n');
  const QDeadlineTimer deadline(kAnswerMs);
  while (socket.bytesAvailable() < kTaken.size()) {
    if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
  }
  return socket.read(kTaken.size()) == kTaken;
}

bool TSingleInstance::Listen() {
  QLocalServer::removeServer(FSocketPath);
  // Only the user may connect: the socket is made private to the user, then given mode 0600.
  FServer.setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer.listen(FSocketPath)) {
    FError = FServer.errorString();
    return false;
  }
  QFile::setPermissions(FSocketPath, QFile::ReadOwner | QFile::WriteOwner);
  connect(&FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
  return true;
}

void TSingleInstance::Accept() {
  while (QLocalSocket* peer = FServer.nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
      if (!peer->canReadLine()) {
        if (peer->bytesAvailable() > kMaxLineBytes) peer->abort();
        return;
      }
      const QByteArray line = peer->readLine(kMaxLineBytes);
      if (!line.endsWith('\n')) {
        peer->abort();
        return;
      }
      const QString argument = QString::fromUtf8(line.chopped(1));
      peer->write(kTaken);
      peer->disconnectFromServer();
      // Acted on from the event loop: opening may ask a question, and the second start
      // must have its answer first.
      QTimer::singleShot(0, this, [this, argument] {
        if (FOnArgument) FOnArgument(argument);
      });
    });
  }
}
