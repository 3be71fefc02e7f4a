/*
 * Serves the shared test endpoint from a cpp-httplib server on a loopback port picked at
 * construction, listening on its own thread. Status, body, request count and hold flag sit behind
 * one mutex; Answer and Hold change them from the test thread and wake handlers waiting on the
 * condition variable. Instance makes the single endpoint on first use and keeps it until the
 * program ends.
 */
#include "VersionEndpoint.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

class TLoopbackVersionEndpoint final : public TVersionEndpoint {
 public:
  TLoopbackVersionEndpoint() {
    FServer.Get("/WavelarkU", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(FLock);
      // Counted before the wait, so Requests sees a held request at once.
      ++FRequests;
      FReleased.wait_for(lock, std::chrono::seconds(20), [this] { return !FHold; });
      res.status = FStatus;
      res.set_content(FBody, "text/plain; charset=utf-8");
    });
    // The port is bound before the listening thread starts, so BaseAddress is right as soon as the
    // constructor returns.
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
  }

  ~TLoopbackVersionEndpoint() {
    // Releasing any held handler first keeps stop and join from waiting up to 20 s on it.
    Hold(false);
    FServer.stop();
    FThread.join();
  }

  void Answer(int status, const QString& body) override {
    std::lock_guard lock(FLock);
    FStatus = status;
    FBody = body.toStdString();
    FRequests = 0;
    FHold = false;
    FReleased.notify_all();
  }

  void Hold(bool hold) override {
    std::lock_guard lock(FLock);
    FHold = hold;
    FReleased.notify_all();
  }

  int Requests() const override {
    std::lock_guard lock(FLock);
    return FRequests;
  }

  QString BaseAddress() const override {
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
  }

 private:
  mutable std::mutex FLock;
  std::condition_variable FReleased;
  int FStatus = 200;         // guarded by FLock
  std::string FBody = "6.00";  // guarded by FLock
  int FRequests = 0;         // guarded by FLock
  bool FHold = false;        // guarded by FLock
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
};

}  // namespace

TVersionEndpoint& TVersionEndpoint::Instance() {
  static TLoopbackVersionEndpoint endpoint;
  return endpoint;
}
