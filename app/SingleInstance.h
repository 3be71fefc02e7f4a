// One window per user. The first start listens on a local socket in the user's runtime
// folder, private to the user; a later start hands its argument (or nothing) to it and ends.
// A socket left behind by a copy that crashed answers nobody: the next start takes its place.
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <functional>

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class TRole { First, HandedOver, Failed };

  // `socketPath` is a full path; SocketPathForUser() in the program.
  explicit TSingleInstance(QString socketPath);

  // The user's socket: $XDG_RUNTIME_DIR/wavelark-<uid>.socket (Qt's runtime folder when the
  // variable is unset).
  static QString SocketPathForUser();

  // Either hands `argument` to the copy already running (HandedOver, once it has taken it),
  // or becomes that copy and listens (First). Failed: a copy answered the connection but did
  // not take the argument in time, or the socket could not be made (`Error()` says why).
  // Main thread, before the window is made.
  TRole Claim(const QString& argument);
  const QString& Error() const { return FError; }

  // Main thread: what the first copy does with an argument handed over (maybe empty).
  void SetOnArgument(std::function<void(const QString&)> onArgument) {
    FOnArgument = std::move(onArgument);
  }

 private:
  // Sends the argument and waits for the running copy to say it has taken it.
  static bool HandOver(QLocalSocket& socket, const QString& argument);
  bool Listen();
  void Accept();

  QString FSocketPath;
  QString FError;
  QLocalServer FServer;
  std::function<void(const QString&)> FOnArgument;
};
