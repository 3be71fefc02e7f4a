// The two loopback servers and their routes: the radio portal over HTTPS; the song-title
// page, the version check, the download page and the streams over HTTP. The streams are
// also served over HTTPS, for players and benchmarks that fetch live HLS through TLS.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/wavelark-standin/GeneratedAudio.h"
#include "tools/wavelark-standin/PlainListeners.h"
#include "tools/wavelark-standin/StandinOptions.h"
#include "tools/wavelark-standin/StopLatch.h"

class StandinServices {
 public:
  // certificate and key are the portal's; the caller keeps them alive.
  StandinServices(const StandinOptions& options, X509* certificate, EVP_PKEY* key,
                  const GeneratedAudio& audio, const StopLatch& stop);

  // Binds both servers to 127.0.0.1; false and a reason when a port cannot be had.
  bool Bind(std::string& error);
  int PortalPort() const { return portalPort_; }
  int HttpPort() const { return httpPort_; }
  std::string HttpBase() const;
  // Serves until Stop; run each on its own thread.
  bool ServePortal() { return portal_.listen_after_bind(); }
  bool ServeHttp() { return http_.listen_after_bind(); }
  // Waits until both serving loops run, so that Stop reaches them; false after 10 s.
  bool WaitUntilServing() const;
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  using Producer = std::function<void(bool noMatch, httplib::Response&)>;

  void AddPortalRoutes();
  void AddHttpRoutes();
  void AddStreamRoutes(httplib::Server& server);
  // Applies the web faults aimed at service, then lets produce write the reply.
  void ServeWeb(WebService service, const httplib::Request& request, httplib::Response& response,
                const Producer& produce) const;
  // Seconds since the channel's playlist was first asked for; starts that clock.
  double ChannelFaultSeconds(const std::string& channelId);
  void ServeHls(const httplib::Request& request, httplib::Response& response, bool playlist);
  void ServePlain(const httplib::Request& request, httplib::Response& response);
  // Where the on-air position of a plain stream is at a moment, in bytes since the start.
  long long OnAirBytes(const PlainLoop& loop, Clock::time_point when) const;
  void DropListeners(const httplib::Request& request, httplib::Response& response);
  // Sends the first bytes of body, then closes the connection or, with hold, keeps it open
  // without sending more until the stand-in stops.
  void SendPartial(httplib::Response& response, std::string body, const char* contentType,
                   std::size_t bytes, bool hold) const;
  // With the restart fault: how many restarts the source has had, and whether it is in the
  // gap after one, when the streams are not there.
  long SourceRestarts() const;
  bool SourceAway() const;
  // Never answers: the request waits until the stand-in stops.
  void Hang(httplib::Response& response) const;

  const StandinOptions& options_;
  const GeneratedAudio& audio_;
  const StopLatch& stop_;
  const Clock::time_point started_ = Clock::now();
  // Outlives the servers, whose connections hold tickets of it.
  PlainListeners listeners_;
  httplib::SSLServer portal_;
  httplib::Server http_;
  int portalPort_ = 0;
  int httpPort_ = 0;
  std::mutex channelClocksMutex_;
  std::map<std::string, Clock::time_point> channelClocks_;
  std::atomic<bool> heldOnce_{false};  // the one segment of holdonce has been held
};
