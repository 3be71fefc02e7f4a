// A small HTTP or HTTPS server on 127.0.0.1 for the tests: it records each request head as
// the bytes arrived and answers with whatever raw reply the test's handler returns.
#pragma once

#include <openssl/ssl.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct TSslCtxDeleter {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

class TLoopbackServer {
 public:
  // Gets the request head (request line and headers up to the empty line) and returns the
  // raw reply. An empty reply sends nothing and holds the connection until the client
  // gives up. Runs on the server's thread, one connection after another.
  using THandler = std::function<QByteArray(const QByteArray& requestHead)>;

  // With certificate and key files the server speaks TLS (any version from 1.2 up).
  explicit TLoopbackServer(THandler handler, const QString& certificateFile = {},
                           const QString& keyFile = {});
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  QString BaseAddress() const;  // "http://127.0.0.1:<port>" or "https://..."
  int Port() const { return FPort; }
  QList<QByteArray> Requests() const;
  int LastTlsVersion() const { return FLastTlsVersion; }

 private:
  void Serve();
  void ServeConnection(int socket);

  THandler FHandler;
  std::unique_ptr<SSL_CTX, TSslCtxDeleter> FTls;
  int FListener = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FLastTlsVersion{0};
  mutable std::mutex FLock;
  QList<QByteArray> FRequests;
  std::thread FThread;
};

// "HTTP/1.1 <status>" with Content-Length, "Connection: close", the extra header lines and
// the body.
QByteArray HttpReply(const QByteArray& status, const QByteArray& body,
                     const QList<QByteArray>& headers = {});
