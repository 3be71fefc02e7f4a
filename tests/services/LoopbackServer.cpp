/*
 * Runs a one-thread HTTP or HTTPS server on a free loopback port for the tests. The constructor
 * binds, listens and reads back the port before it starts the thread, so Port and BaseAddress are
 * usable as soon as it returns. Serve accepts one connection at a time and hands it to
 * ServeConnection, which completes any TLS handshake, reads the request head, records it under
 * FLock and sends whatever the handler returns. The destructor sets FStop, which the poll loops
 * check about every 50 ms, then joins the thread before closing the listener.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

struct TSslDeleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Waits until the socket is readable; false when the server stops first.
bool WaitReadable(int socket, const std::atomic<bool>& stop) {
  // Polls in 50 ms slices so a stop is noticed within about that long; a poll error also ends the
  // wait, with false.
  while (!stop) {
    pollfd entry{socket, POLLIN, 0};
    const int ready = poll(&entry, 1, 50);
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
  return false;
}

}  // namespace

QByteArray HttpReply(const QByteArray& status, const QByteArray& body,
                     const QList<QByteArray>& headers) {
  // The extra headers come before Content-Length, which is taken from the body: e.g. body "moved"
  // gives "Content-Length: 5".
  QByteArray reply = "HTTP/1.1 " + status + "\r\n";
  for (const QByteArray& header : headers) reply += header + "\r\n";
  reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
  return reply + body;
}

TLoopbackServer::TLoopbackServer(THandler handler, const QString& certificateFile,
                                 const QString& keyFile)
    : FHandler(std::move(handler)) {
  // An empty certificate path means plain HTTP: FTls stays null, and BaseAddress and
  // ServeConnection both test it.
  if (!certificateFile.isEmpty()) {
    FTls.reset(SSL_CTX_new(TLS_server_method()));
    if (!FTls ||
        SSL_CTX_use_certificate_chain_file(FTls.get(), certificateFile.toLocal8Bit().constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(FTls.get(), keyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("test server: cannot load the certificate");
  }
  FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port is left at 0 so the kernel picks a free port, which getsockname reads back into
  // address.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(FListener, 16) != 0 ||
      getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (FListener >= 0) close(FListener);
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  FPort = ntohs(address.sin_port);
  // The thread is started last because Serve reads FListener, FTls and FHandler, all of which must
  // already be set.
  FThread = std::thread([this] { Serve(); });
}

TLoopbackServer::~TLoopbackServer() {
  // The thread must be joined before the listener is closed, since Serve polls FListener until it
  // sees FStop.
  FStop = true;
  FThread.join();
  close(FListener);
}

QString TLoopbackServer::BaseAddress() const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(FTls ? "https" : "http").arg(FPort);
}

QList<QByteArray> TLoopbackServer::Requests() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

void TLoopbackServer::Serve() {
  while (WaitReadable(FListener, FStop)) {
    const int connection = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept goes back to waiting instead of ending the server.
    if (connection < 0) continue;
    // A client that stalls mid-handshake must not hold the server for ever.
    const timeval limit{5, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ServeConnection(connection);
    close(connection);
  }
}

void TLoopbackServer::ServeConnection(int socket) {
  std::unique_ptr<SSL, TSslDeleter> ssl;
  if (FTls) {
    ssl.reset(SSL_new(FTls.get()));
    SSL_set_fd(ssl.get(), socket);
    // When the handshake fails, nothing is recorded, so Requests stays empty for a client that
    // rejected the certificate.
    if (SSL_accept(ssl.get()) != 1) return;  // the client refused us, or spoke no TLS
    FLastTlsVersion = SSL_version(ssl.get());
  }
  const auto receive = [&](char* buffer, int size) -> int {
    if (ssl) return SSL_read(ssl.get(), buffer, size);
    return static_cast<int>(recv(socket, buffer, static_cast<size_t>(size), 0));
  };
  const auto send = [&](const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
      // Writes at most 64 KiB per call; a failed or zero-length write abandons the rest of the
      // reply.
      const int chunk = static_cast<int>(std::min<qsizetype>(data.size() - sent, 1 << 16));
      const int n = ssl ? SSL_write(ssl.get(), data.constData() + sent, chunk)
                        : static_cast<int>(::send(socket, data.constData() + sent,
                                                  static_cast<size_t>(chunk), MSG_NOSIGNAL));
      if (n <= 0) return;
      sent += n;
    }
  };

  QByteArray head;
  char buffer[4096];
  // Reads until the empty line that ends the head, or until 64 KiB has arrived; a closed
  // connection or a stop returns without recording anything.
  while (!head.contains("\r\n\r\n") && head.size() < (1 << 16)) {
    // SSL_pending is checked first because TLS may already hold decrypted bytes that polling the
    // socket would not report.
    if (!(ssl && SSL_pending(ssl.get()) > 0) && !WaitReadable(socket, FStop)) return;
    const int n = receive(buffer, sizeof buffer);
    if (n <= 0) return;
    head.append(buffer, n);
  }
  // Drops any bytes read past the empty line, such as the start of a body, so only the head is
  // recorded and handed to the handler.
  head.truncate(head.indexOf("\r\n\r\n") + 4);
  {
    std::lock_guard<std::mutex> lock(FLock);
    FRequests.append(head);
  }
  const QByteArray reply = FHandler(head);
  if (reply.isEmpty()) {
    // Hold the connection open, answering nothing, until the client closes it.
    while (WaitReadable(socket, FStop) && receive(buffer, sizeof buffer) > 0) {
    }
    return;
  }
  send(reply);
  // Sends the TLS closing alert after the reply so the client sees an orderly end of the stream.
  if (ssl) SSL_shutdown(ssl.get());
}
