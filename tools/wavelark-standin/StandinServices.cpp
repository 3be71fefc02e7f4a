/*
 * Runs two loopback servers, one over TLS and one over plain HTTP, that answer as the radio
 * portal, the song-title page, the version check, the directory and the audio streams, injecting
 * configured faults on the way. Web replies go through ServeWeb, which applies the slow, redirect
 * and error faults before a producer writes the body. HLS playlists and segments come from a live
 * window timed from construction, with optional per-channel fault clocks. Plain streams are paced
 * by a chunked provider that keeps per-connection state in a Pace record. Callers construct, Bind,
 * run ServePortal and ServeHttp on their own threads, wait in WaitUntilServing, then Stop.
 */
#include "tools/wavelark-standin/StandinServices.h"

#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tools/wavelark-standin/DirectoryReplies.h"
#include "tools/wavelark-standin/IcyMetadata.h"
#include "tools/wavelark-standin/LiveHlsWindow.h"
#include "tools/wavelark-standin/ServiceReplies.h"
#include "tools/wavelark-standin/StationCatalog.h"
#include "tools/wavelark-standin/StreamTitles.h"
#include "tools/wavelark-standin/TsTimedId3.h"

namespace {

constexpr const char* JsonType = "application/json;charset=UTF-8";
constexpr const char* HtmlType = "text/html; charset=utf-8";
constexpr const char* TextType = "text/plain; charset=utf-8";
constexpr const char* PlaylistType = "application/vnd.apple.mpegurl";
constexpr const char* SegmentType = "video/mp2t";
// Enough threads for several listeners, each holding a stream connection open.
constexpr std::size_t ServerThreads = 32;
// A plain stream starts with this much audio at once, as radio servers do, then keeps pace.
constexpr double PlainBurstSeconds = 2.0;
// Upper bound on one write of a plain stream; each write is cut further by the loop's end, the
// byte limit, the bytes owed and the ICY interval.
constexpr std::size_t PlainChunkBytes = 4096;
// How long a restarted source is away before its streams are back.
constexpr double RestartGapSeconds = 1.0;

// Installed as each server's logger, so every answered request prints one stderr line with the
// server's name and the final status.
void LogRequest(const char* service, const httplib::Request& request,
                const httplib::Response& response) {
  std::fprintf(stderr, "wavelark-standin: %s %s %s -> %d\n", service, request.method.c_str(),
               request.target.c_str(), response.status);
}

// Used when a known channel or stream exists but its audio could not be had; the reason comes from
// the audio lookup's error text.
void Unavailable(httplib::Response& response, const std::string& why) {
  response.status = 503;
  response.set_content("audio unavailable: " + why + "\n", TextType);
}

}  // namespace

StandinServices::StandinServices(const StandinOptions& options, X509* certificate, EVP_PKEY* key,
                                 const GeneratedAudio& audio, const StopLatch& stop)
    : options_(options), audio_(audio), stop_(stop), portal_(certificate, key) {
  // httplib takes ownership of the queue it is handed.
  const auto pool = [] { return new httplib::ThreadPool(ServerThreads); };
  // The factory builds a fresh pool on each call, so the two servers each get their own 32 threads
  // rather than sharing one.
  portal_.new_task_queue = pool;
  http_.new_task_queue = pool;
  // Address reuse only: the library's default would also let a second process share the
  // port, so a port already in use would go unnoticed.
  const auto reuseAddressOnly = [](socket_t sock) {
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  };
  portal_.set_socket_options(reuseAddressOnly);
  http_.set_socket_options(reuseAddressOnly);
  portal_.set_logger(
      [](const httplib::Request& q, const httplib::Response& r) { LogRequest("portal", q, r); });
  http_.set_logger(
      [](const httplib::Request& q, const httplib::Response& r) { LogRequest("http", q, r); });
  // Routes are registered before any binding; the stream routes go on both servers, so HLS and
  // plain streams answer on either port.
  AddPortalRoutes();
  AddHttpRoutes();
  AddStreamRoutes(http_);
  AddStreamRoutes(portal_);
}

// The portal is checked first because a TLS server whose context could not be set up reports
// itself invalid. A port of 0 asks for any free port and stores the one chosen; a fixed port is
// stored as given, or -1 on failure. The HTTP server is bound only when the portal succeeded.
bool StandinServices::Bind(std::string& error) {
  if (!portal_.is_valid()) {
    error = "the portal's TLS set-up failed";
    return false;
  }
  const auto bind = [&](httplib::Server& server, int port, const char* what) {
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    // Covers both the -1 from a failed fixed bind and any non-positive result of binding to any
    // port; with port 0 the message names port 0.
    if (bound <= 0)
      error = std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + " for the " +
              what + " (port in use?)";
    return bound;
  };
  portalPort_ = bind(portal_, options_.portalPort, "portal");
  if (portalPort_ <= 0) return false;
  httpPort_ = bind(http_, options_.httpPort, "HTTP services");
  return httpPort_ > 0;
}

// Base URL put into replies so clients come back to the HTTP server; it carries port 0 until Bind
// has run.
std::string StandinServices::HttpBase() const {
  return "http://127.0.0.1:" + std::to_string(httpPort_);
}

// Polls every 2 ms, since the serving loops start on other threads.
bool StandinServices::WaitUntilServing() const {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!portal_.is_running() || !http_.is_running()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The listener registry is closed before either server is asked to stop.
void StandinServices::Stop() {
  listeners_.Close();
  portal_.stop();
  http_.stop();
}

// Faults are tried in a fixed order: slow, then redirect, then error, and only then the producer,
// which is told whether the no-match fault hits this service. A redirect fires only on a request
// without hop, so the followed request passes; for example, /info/?a=1 becomes /info/?a=1&hop=1
// and /info/ becomes /info/?hop=1.
void StandinServices::ServeWeb(WebService service, const httplib::Request& request,
                               httplib::Response& response, const Producer& produce) const {
  const auto& faults = options_.faults;
  // WaitFor is true only when stopping cut the wait short; a full wait returns false, so a slow
  // reply is delayed and then still goes on to the other faults.
  if (faults.slow.Hits(service) && stop_.WaitFor(std::chrono::seconds(faults.slow.value))) {
    response.status = 503;
    return;
  }
  if (faults.redirect.Hits(service) && !request.has_param("hop")) {
    const bool hasQuery = request.target.find('?') != std::string::npos;
    response.set_redirect(request.target + (hasQuery ? "&" : "?") + "hop=1");
    return;
  }
  if (faults.error.Hits(service)) {
    response.status = faults.error.value;
    response.set_content(ErrorPageHtml(faults.error.value), HtmlType);
    return;
  }
  produce(faults.noMatch.Hits(service), response);
}

void StandinServices::AddPortalRoutes() {
  // Built per request, so each reply carries the current time and this request's no-match flag.
  const auto context = [this](bool noMatch) {
    return ReplyContext{HttpBase(), std::chrono::system_clock::now(), noMatch};
  };
  portal_.Get("/radio/channelList.do", [=, this](const httplib::Request& q, httplib::Response& r) {
    ServeWeb(wsPortal, q, r, [&](bool noMatch, httplib::Response& out) {
      out.set_content(ChannelListJson(context(noMatch)), JsonType);
    });
  });
  // Both replies name a channel; an unknown id (an address, say) is not found.
  const auto byChannel = [=, this](auto reply) {
    return [=, this](const httplib::Request& q, httplib::Response& r) {
      ServeWeb(wsPortal, q, r, [&](bool noMatch, httplib::Response& out) {
        // A missing id reads as an empty string, which no channel has, so it gets the same 404 as
        // any unknown id.
        const std::string id = q.get_param_value("id");
        const PortalChannel* channel = FindPortalChannel(id);
        if (!channel) {
          out.status = 404;
          out.set_content(UnknownChannelJson(id), JsonType);
          return;
        }
        out.set_content(reply(*channel, context(noMatch)), JsonType);
      });
    };
  };
  portal_.Get("/radio/cp.do", byChannel(StreamJson));
  portal_.Get("/radio/getNowProgram.do", byChannel(ProgrammeJson));
}

void StandinServices::AddHttpRoutes() {
  http_.Get("/info/", [this](const httplib::Request& q, httplib::Response& r) {
    ServeWeb(wsSongPage, q, r, [&](bool noMatch, httplib::Response& out) {
      out.set_content(
          SongPageHtml(ReplyContext{HttpBase(), std::chrono::system_clock::now(), noMatch}),
          HtmlType);
    });
  });
  http_.Get("/WavelarkU", [this](const httplib::Request& q, httplib::Response& r) {
    ServeWeb(wsVersion, q, r, [&](bool noMatch, httplib::Response& out) {
      out.set_content(
          VersionText(options_.release,
                      ReplyContext{HttpBase(), std::chrono::system_clock::now(), noMatch}),
          TextType);
    });
  });
  // The download page and the listener control route bypass ServeWeb, so no web fault touches
  // them.
  http_.Get("/download", [this](const httplib::Request&, httplib::Response& r) {
    r.set_content(DownloadPageHtml(options_.release), HtmlType);
  });
  http_.Get("/control/drop-listeners",
            [this](const httplib::Request& q, httplib::Response& r) { DropListeners(q, r); });
  // A station directory of the stand-in's own streams, as a Radio Browser server answers.
  http_.Get("/json/stations/search", [this](const httplib::Request& q, httplib::Response& r) {
    DirectorySearch search{q.get_param_value("name"), q.get_param_value("country"),
                           q.get_param_value("language"), q.get_param_value("tag")};
    // strtoul yields 0 for a non-numeric value, so limit=abc asks for 0 results, while an absent
    // limit leaves the search's own default.
    if (q.has_param("limit")) search.limit = std::strtoul(q.get_param_value("limit").c_str(), nullptr, 10);
    r.set_content(DirectorySearchJson(HttpBase(), search), JsonType);
  });
  http_.Get(R"(/json/url/([\w-]+))", [this](const httplib::Request& q, httplib::Response& r) {
    // An id with no directory entry gets a 404 whose body is an empty JSON array.
    if (const auto reply = DirectoryClickJson(HttpBase(), q.matches[1])) {
      r.set_content(*reply, JsonType);
    } else {
      r.status = 404;
      r.set_content("[]", JsonType);
    }
  });
}

void StandinServices::AddStreamRoutes(httplib::Server& server) {
  server.Get(R"(/hls/(\w+)/live\.m3u8)",
             [this](const httplib::Request& q, httplib::Response& r) { ServeHls(q, r, true); });
  // At most 18 digits always fits an unsigned long long, so the stoull calls on this match cannot
  // overflow; plain stream names may contain dots, as in tone.mp3.
  server.Get(R"(/hls/(\w+)/seg/(\d{1,18})\.ts)",
             [this](const httplib::Request& q, httplib::Response& r) { ServeHls(q, r, false); });
  server.Get(R"(/stream/([\w.]+))",
             [this](const httplib::Request& q, httplib::Response& r) { ServePlain(q, r); });
}

// emplace stores now only on the first call for a channel, which therefore returns 0; later calls
// return the seconds since then. Playlist and segment requests both start the clock. Handlers run
// on pool threads, hence the mutex.
double StandinServices::ChannelFaultSeconds(const std::string& channelId) {
  const auto now = Clock::now();
  std::lock_guard lock(channelClocksMutex_);
  const auto [it, inserted] = channelClocks_.emplace(channelId, now);
  return std::chrono::duration<double>(now - it->second).count();
}

// Whole seconds since start divided by the period; with a period of 30 s, 95 s gives 3.
long StandinServices::SourceRestarts() const {
  const auto& every = options_.faults.restartEverySeconds;
  if (!every) return 0;
  return static_cast<long>(std::chrono::duration<double>(Clock::now() - started_).count()) / *every;
}

// Away during the first RestartGapSeconds of every period after the first; with a period of 30 s,
// 30.4 s is away, 31.2 s is not, and 0.5 s never is.
bool StandinServices::SourceAway() const {
  const auto& every = options_.faults.restartEverySeconds;
  if (!every) return false;
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  return seconds >= *every && std::fmod(seconds, *every) < RestartGapSeconds;
}

// Holds a pool thread for up to a day or until stop, then answers 503.
void StandinServices::Hang(httplib::Response& response) const {
  stop_.WaitFor(std::chrono::hours(24));
  response.status = 503;
}

// Checks run in order: hang, source away (404 for playlists and segments alike), garbage playlist,
// then the audio lookup, where a known portal channel without audio gets 503 and anything else
// 404.
void StandinServices::ServeHls(const httplib::Request& request, httplib::Response& response,
                               bool playlist) {
  const auto& faults = options_.faults;
  if (faults.hang) return Hang(response);
  if (SourceAway()) {
    response.status = 404;
    return;
  }
  if (playlist && faults.garbagePlaylist) {
    response.set_content("<html><body>no playlist here</body></html>\n", PlaylistType);
    return;
  }
  const std::string id = request.matches[1];
  std::string error;
  const auto loop = audio_.Channel(id, error);
  if (!loop) {
    if (FindPortalChannel(id)) return Unavailable(response, error);
    response.status = 404;
    return;
  }
  const LiveHlsWindow window(*loop);
  // One clock from construction drives every channel's window, so all channels share a live
  // position.
  double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
  if (faults.stallAfterSeconds || faults.dropAfterSeconds || faults.holdOnceAfterSeconds) {
    const double faultSeconds = ChannelFaultSeconds(id);
    // The dropped body is built from the unadjusted time, and half of it is sent before the
    // connection closes; a 1000-byte segment sends 500 bytes against a declared length of 1000. A
    // segment outside the window falls through to the normal path.
    if (faults.dropAfterSeconds && faultSeconds >= *faults.dropAfterSeconds) {
      const auto body =
          playlist ? window.Playlist(window.StreamSeconds(elapsed))
                   : window.Segment(std::stoull(request.matches[2]), window.StreamSeconds(elapsed));
      if (body)
        return SendPartial(response, *body, playlist ? PlaylistType : SegmentType,
                           body->size() / 2, false);
    }
    // A stalled channel's clock stands still from the moment the stall began.
    if (faults.stallAfterSeconds && faultSeconds >= *faults.stallAfterSeconds)
      elapsed -= faultSeconds - *faults.stallAfterSeconds;
  }
  // After a stall, elapsed is pulled back by the stalled time; with a stall at 10 s, a fault clock
  // at 25 s and elapsed 100 s, the window is computed at 85 s.
  const double streamSeconds = window.StreamSeconds(elapsed);
  if (playlist) {
    response.set_header("Cache-Control", "no-cache");
    response.set_content(window.Playlist(streamSeconds), PlaylistType);
    return;
  }
  auto segment = window.Segment(std::stoull(request.matches[2]), streamSeconds);
  if (!segment) {
    response.status = 404;
    return;
  }
  // The title follows the possibly stalled clock; an empty title, from a station without titles or
  // a failed conversion, leaves the segment as it was. The tag is passed a flag that is false only
  // for Big5 stations, plus the segment's sequence number.
  if (const std::string title = StreamTitleBytes(id, elapsed, options_.titleSeconds); !title.empty())
    *segment = WithTimedId3(*segment, Id3TitleTag(title, !StreamTitlesInBig5(id)),
                            std::stoull(request.matches[2]));
  // ChannelFaultSeconds runs first, so the flag is taken only once a request is past the
  // threshold; exchange then lets just one segment across all channels be held, half sent and kept
  // open.
  if (faults.holdOnceAfterSeconds && ChannelFaultSeconds(id) >= *faults.holdOnceAfterSeconds &&
      !heldOnce_.exchange(true)) {
    const std::size_t half = segment->size() / 2;
    return SendPartial(response, std::move(*segment), SegmentType, half, true);
  }
  // When both byte faults are set the hold wins here, and the limit applies to every segment.
  if (faults.cutAfterBytes || faults.holdAfterBytes) {
    const bool hold = faults.holdAfterBytes.has_value();
    const auto bytes = static_cast<std::size_t>(hold ? *faults.holdAfterBytes : *faults.cutAfterBytes);
    return SendPartial(response, std::move(*segment), SegmentType, bytes, hold);
  }
  response.set_content(std::move(*segment), SegmentType);
}

// The full length is declared up front while only min(bytes, size) is written, in a single call; a
// request for more bytes than the body has sends the whole body. Past that point the provider ends
// the connection, or with hold keeps it open, waking every 200 ms while not stopped and still
// writable. The shared pointer keeps the body alive for the provider's copies.
void StandinServices::SendPartial(httplib::Response& response, std::string body,
                                  const char* contentType, std::size_t bytes, bool hold) const {
  auto shared = std::make_shared<std::string>(std::move(body));
  const std::size_t sent = std::min(bytes, shared->size());
  response.set_content_provider(
      shared->size(), contentType,
      [this, shared, sent, hold](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset < sent) return sink.write(shared->data() + offset, sent - offset);
        if (!hold) return false;  // the connection closes short of the promised length
        return !stop_.WaitFor(std::chrono::milliseconds(200)) && sink.is_writable();
      });
}

// Checks run in order: hang, source away, unknown file (404), then missing audio (503).
void StandinServices::ServePlain(const httplib::Request& request, httplib::Response& response) {
  if (options_.faults.hang) return Hang(response);
  if (SourceAway()) {
    response.status = 404;
    return;
  }
  const std::string file = request.matches[1];
  const PlainStream* stream = FindPlainStream(file);
  if (!stream) {
    response.status = 404;
    return;
  }
  std::string error;
  const auto loop = audio_.Plain(file, error);
  if (!loop) return Unavailable(response, error);

  struct Pace {
    Clock::time_point start = Clock::now();
    std::size_t sent = 0;     // bytes of audio since the connection began
    long long first = 0;      // the stream's byte the connection began at
    long restarts = 0;        // of the source when the connection began
    std::shared_ptr<PlainListeners::Ticket> ticket;
  };
  auto pace = std::make_shared<Pace>();
  pace->restarts = SourceRestarts();
  pace->ticket = listeners_.Join(file);
  // An on-air connection starts burstBytes behind the live position, which can be negative early
  // on; at 1 s with 16000 B/s and a 32000-byte burst, first is -16000.
  if (options_.onAir) pace->first = OnAirBytes(*loop, pace->start) - options_.burstBytes;
  // The faults are copied so the provider works from a fixed snapshot.
  const StandinFaults faults = options_.faults;
  response.set_header("Cache-Control", "no-cache");
  // ICY metadata is interleaved only when the header is exactly "1".
  const bool icy = request.get_header_value("Icy-MetaData") == "1";
  if (icy) response.set_header("icy-metaint", std::to_string(kIcyMetaInt));
  response.set_chunked_content_provider(
      stream->contentType, [this, loop, pace, faults, icy, file](std::size_t, httplib::DataSink& sink) {
        if (listeners_.ShouldEnd(*pace->ticket)) return false;
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - pace->start).count();
        // Something is sent first, so the drop falls in the middle of a transfer.
        if (faults.dropAfterSeconds && seconds >= *faults.dropAfterSeconds && pace->sent > 0)
          return false;
        // A restarted source takes its listeners' connections with it.
        if (SourceRestarts() != pace->restarts) return false;
        // Here the cut is checked before the hold. Without a limit, the loop's size stands in for
        // left and caps nothing beyond what the loop's end already caps; with a limit of 10000 and
        // 8192 sent, left is 1808.
        const auto limit = faults.cutAfterBytes ? faults.cutAfterBytes : faults.holdAfterBytes;
        const std::size_t left =
            limit ? static_cast<std::size_t>(*limit) - std::min<std::size_t>(pace->sent, *limit)
                  : loop->bytes.size();
        if (limit && left == 0 && faults.cutAfterBytes) return false;
        if ((faults.stallAfterSeconds && seconds >= *faults.stallAfterSeconds) ||
            (limit && left == 0)) {
          return !listeners_.WaitUnlessEnding(*pace->ticket, std::chrono::milliseconds(200)) &&
                 !stop_.Stopped() && sink.is_writable();
        }
        // On air the connection keeps up with the stream's position; otherwise it runs its
        // own clock from a burst of its own.
        const double due = options_.onAir
                               ? static_cast<double>(OnAirBytes(*loop, now) - pace->first)
                               : (PlainBurstSeconds + seconds) * loop->bytesPerSecond;
        // Off air, 0.5 s into a connection at 16000 B/s gives due = (2 + 0.5) * 16000 = 40000
        // bytes.
        if (static_cast<double>(pace->sent) >= due) {
          // Not yet time for more: come back shortly.
          if (listeners_.WaitUnlessEnding(*pace->ticket, std::chrono::milliseconds(50)))
            return false;
          // On stop the chunked reply is finished normally rather than cut off.
          if (stop_.Stopped()) sink.done();
          return true;
        }
        // The second modulo makes a negative stream byte land inside the loop; with a 100000-byte
        // loop, first -16000 and nothing sent, the position is 84000.
        const auto size = static_cast<long long>(loop->bytes.size());
        const auto position =
            static_cast<std::size_t>(((pace->first + static_cast<long long>(pace->sent)) % size + size) % size);
        // Each write stops at the loop's end, so a chunk never wraps; it also takes at most what
        // is owed, so with due 40000 and 38000 sent, count is at most 2000.
        std::size_t count =
            std::min({PlainChunkBytes, loop->bytes.size() - position, left,
                      static_cast<std::size_t>(std::ceil(due - static_cast<double>(pace->sent)))});
        // A metadata block follows every kIcyMetaInt bytes of audio exactly.
        if (icy) count = std::min(count, kIcyMetaInt - pace->sent % kIcyMetaInt);
        if (!sink.write(loop->bytes.data() + position, count)) return false;
        pace->sent += count;
        if (icy && pace->sent % kIcyMetaInt == 0) {
          const double onAir = std::chrono::duration<double>(Clock::now() - started_).count();
          const std::string block = IcyMetadataBlock(StreamTitleBytes(file, onAir, options_.titleSeconds));
          if (!sink.write(block.data(), block.size())) return false;
        }
        return true;
      });
}

// The same position for every connection: 2.5 s at 16000 B/s is byte 40000.
long long StandinServices::OnAirBytes(const PlainLoop& loop, Clock::time_point when) const {
  const double seconds = std::chrono::duration<double>(when - started_).count();
  return static_cast<long long>(std::floor(seconds * loop.bytesPerSecond));
}

// No stream name gives 400 and an unknown plain stream 404; otherwise the body is the count that
// listeners_.Drop returns.
void StandinServices::DropListeners(const httplib::Request& request, httplib::Response& response) {
  const std::string stream = request.get_param_value("stream");
  if (stream.empty()) {
    response.status = 400;
    response.set_content("name the stream: ?stream=NAME\n", TextType);
    return;
  }
  if (!FindPlainStream(stream)) {
    response.status = 404;
    response.set_content("no such stream\n", TextType);
    return;
  }
  response.set_content(std::to_string(listeners_.Drop(stream)) + "\n", TextType);
}
