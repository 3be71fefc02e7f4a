/*
 * Turns the command line into StandinOptions. ParseStandinOptions walks argv, pairing each option
 * with the argument after it, range-checks numbers with ParseInt, and passes every --faults value
 * to ParseFaultList. ParseFaultList splits on commas and lets ParseFault set one field of
 * StandinFaults per item. Faults pile into one struct, so a later item overwrites an earlier
 * setting of the same fault. Parsing stops at the first error and leaves the reason in error.
 */
#include "tools/wavelark-standin/StandinOptions.h"

#include <charconv>
#include <string_view>

namespace {

// Accepts only a whole decimal integer in [low, high]: from_chars rejects a leading '+' or space
// and an empty string, "80x" fails the end check, values beyond int report an error code, and "-5"
// parses but fails any low of 0.
std::optional<int> ParseInt(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// Names are case-sensitive; an empty or unknown name yields nothing.
std::optional<unsigned> ParseScope(std::string_view scope) {
  if (scope == "portal") return wsPortal;
  if (scope == "songpage") return wsSongPage;
  if (scope == "version") return wsVersion;
  return std::nullopt;
}

// One fault: name[=value][@service].
bool ParseFault(std::string_view item, StandinFaults& faults, std::string& error) {
  // The service is split off at the first '@' before '=' is looked at, so "slow=3@portal" gives
  // name slow, value 3, service portal; in "slow@portal@x" the service "portal@x" is rejected.
  std::optional<unsigned> scope;
  if (const auto at = item.find('@'); at != std::string_view::npos) {
    scope = ParseScope(item.substr(at + 1));
    if (!scope) {
      error =
          "unknown service in fault \"" + std::string(item) + "\" (portal, songpage or version)";
      return false;
    }
    item = item.substr(0, at);
  }
  std::string_view name = item;
  std::optional<std::string_view> value;
  // Only the first '=' splits: "error=5=0" has value "5=0", which ParseInt rejects, and "slow="
  // has an empty value, which is bad rather than the default.
  if (const auto eq = item.find('='); eq != std::string_view::npos) {
    name = item.substr(0, eq);
    value = item.substr(eq + 1);
  }
  // With no "=value" the fault's default is used; a given value must parse and lie within range.
  const auto number = [&](int fallback, int low, int high) -> std::optional<int> {
    if (!value) return fallback;
    return ParseInt(*value, low, high);
  };
  // item has lost its '@' part by now, so the message leaves out the service.
  const auto bad = [&]() {
    error = "bad value in fault \"" + std::string(item) + "\"";
    return false;
  };

  WebFault* web = nullptr;
  int webValue = 0;
  if (name == "slow") {
    // 1 to 3600 seconds, default 5.
    const auto seconds = number(5, 1, 3600);
    if (!seconds) return bad();
    web = &faults.slow;
    webValue = *seconds;
  } else if (name == "error") {
    // Status 400 to 599, default 500.
    const auto status = number(500, 400, 599);
    if (!status) return bad();
    web = &faults.error;
    webValue = *status;
  } else if (name == "redirect" || name == "nomatch") {
    // These take no value; "redirect=1" is rejected.
    if (value) return bad();
    web = name == "redirect" ? &faults.redirect : &faults.noMatch;
  } else if (name == "stall" || name == "drop" || name == "hang" || name == "garbage" ||
             name == "cut" || name == "hold" || name == "holdonce" || name == "restart") {
    // Stream faults apply to all streams, so any @service is an error, even a known one.
    if (scope) {
      error = "fault \"" + std::string(name) + "\" concerns the streams and takes no @service";
      return false;
    }
    if (name == "hang" || name == "garbage") {
      // Flags only; "hang=1" is rejected, and giving one twice is harmless.
      if (value) return bad();
      (name == "hang" ? faults.hang : faults.garbagePlaylist) = true;
      return true;
    }
    if (name == "cut" || name == "hold") {
      // 0 to 2^30 (1073741824) bytes, default 65536; 0 is accepted.
      const auto bytes = number(65536, 0, 1 << 30);
      if (!bytes) return bad();
      (name == "cut" ? faults.cutAfterBytes : faults.holdAfterBytes) = *bytes;
      return true;
    }
    if (name == "restart") {
      // A restart every second or less would leave the streams no time on the air.
      const auto seconds = number(10, 2, 86400);
      if (!seconds) return bad();
      faults.restartEverySeconds = *seconds;
      return true;
    }
    // stall, drop and holdonce share 0 to 86400 seconds, default 10; 0 is accepted.
    const auto seconds = number(10, 0, 86400);
    if (!seconds) return bad();
    (name == "stall" ? faults.stallAfterSeconds
                     : name == "drop" ? faults.dropAfterSeconds : faults.holdOnceAfterSeconds) = *seconds;
    return true;
  } else {
    error = "unknown fault \"" + std::string(name) + "\"";
    return false;
  }
  // Only the four web faults get here, and each has set web; on, value and scope all replace
  // earlier ones, so "slow@portal,slow=2@version" leaves slow aimed at the version check only, at
  // 2 s.
  web->on = true;
  web->value = webValue;
  web->services = scope.value_or(wsAllWeb);
  return true;
}

}  // namespace

bool ParseFaultList(const std::string& list, StandinFaults& faults, std::string& error) {
  std::string_view rest = list;
  // Empty items are skipped, so an empty list, "slow,,error" and a trailing comma all pass.
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const auto item = rest.substr(0, comma);
    // A failing item stops the list; items before it have already changed faults.
    if (!item.empty() && !ParseFault(item, faults, error)) return false;
    // With no comma, substr took the rest as the last item, and this break ends the loop.
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return true;
}

std::optional<StandinOptions> ParseStandinOptions(int argc, char** argv, std::string& error) {
  StandinOptions options;
  // Read left to right; a repeated option overwrites its value, except --faults, which adds.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Returns at once, skipping the later checks, so --help works without --dir; a bad option
    // before it still fails first.
    if (arg == "--help" || arg == "-h") {
      options.showHelp = true;
      return options;
    }
    // The only option that takes no value.
    if (arg == "--on-air") {
      options.onAir = true;
      continue;
    }
    // A stray word is reported as unexpected only when it is last; otherwise it takes the next
    // argument as its value and then fails as an unknown option.
    if (i + 1 >= argc) {
      error = arg.starts_with("--") ? "missing value after " + std::string(arg)
                                    : "unexpected argument \"" + std::string(arg) + "\"";
      return std::nullopt;
    }
    // The next argument is taken even if it starts with "--": "--dir --on-air" sets dir to
    // "--on-air".
    const std::string value = argv[++i];
    if (arg == "--dir") {
      options.dir = value;
    } else if (arg == "--portal-port" || arg == "--http-port") {
      // 0 is allowed and means any free port.
      const auto port = ParseInt(value, 0, 65535);
      if (!port) {
        error = "bad port \"" + value + "\" after " + std::string(arg);
        return std::nullopt;
      }
      (arg == "--portal-port" ? options.portalPort : options.httpPort) = *port;
    } else if (arg == "--media") {
      options.mediaDir = value;
    } else if (arg == "--release") {
      options.release = value;
    } else if (arg == "--title-seconds") {
      // 1 to 86400 seconds.
      const auto seconds = ParseInt(value, 1, 86400);
      if (!seconds) {
        error = "bad value \"" + value + "\" after --title-seconds";
        return std::nullopt;
      }
      options.titleSeconds = *seconds;
    } else if (arg == "--burst-bytes") {
      // 0 to 2^24 (16777216) bytes; 0 is accepted.
      const auto bytes = ParseInt(value, 0, 1 << 24);
      if (!bytes) {
        error = "bad value \"" + value + "\" after --burst-bytes";
        return std::nullopt;
      }
      options.burstBytes = *bytes;
    } else if (arg == "--faults") {
      // On failure options is discarded, so faults it partly filled are lost as well.
      if (!ParseFaultList(value, options.faults, error)) return std::nullopt;
    } else {
      error = "unknown option \"" + std::string(arg) + "\"";
      return std::nullopt;
    }
  }
  // Checked after the loop, so --dir may come anywhere in argv.
  if (options.dir.empty()) {
    error = "--dir is required";
    return std::nullopt;
  }
  // Two zero ports pass; equal nonzero ports fail, whichever option set them.
  if (options.portalPort != 0 && options.portalPort == options.httpPort) {
    error = "the portal and the HTTP services need different ports";
    return std::nullopt;
  }
  return options;
}

// Fixed text. Its defaults and ranges, such as restart at least 2 seconds or ports up to 65535,
// are the ones coded in ParseFault and ParseStandinOptions.
std::string StandinHelpText() {
  return R"(Usage: wavelark-standin --dir DIR [options]

Loopback stand-ins for the services Wavelark U talks to: the radio portal over HTTPS,
the song-title page, the version check, the download page and the radio streams over HTTP.
Everything listens on 127.0.0.1 only.

Options:
  --dir DIR          working folder; created if missing. Receives ca.pem (the certificate
                     authority to trust), the server certificate and key, the generated
                     audio, wavelark.ini.sample and, once both servers listen, "ready"
                     (its lines name the ports: portal=N, http=N). "media-ready"
                     follows once all audio is made; a stream asked for sooner waits.
  --portal-port N    HTTPS port of the radio portal (default 8443; 0 picks a free port)
  --http-port N      HTTP port of the song page, version check, download page and streams
                     (default 8080; 0 picks a free port)
  --media DIR        folder of the generated audio (default DIR/media); stand-ins may
                     share one, and what is there already is reused
  --release VERSION  version published by /WavelarkU (default 6.00)
  --title-seconds N  how long each title the streams carry stays on air (default 30)
  --on-air           plain streams are on air as on an Icecast server: each stream's
                     position runs with the wall clock from the stand-in's start, the same
                     for every listener, and every connection starts with a burst of the
                     last --burst-bytes before that position, then follows it in real
                     time. So a second connection's first bytes overlap, byte for byte,
                     what an earlier one already has. Without it each connection starts
                     at the beginning of its stream with two seconds at once.
  --burst-bytes N    the burst of --on-air (default 65536)
  --faults LIST      comma-separated faults, may be given more than once
  --help             this text

Faults of the web services (portal, song page, version check); add @portal, @songpage
or @version to aim one at a single service:
  slow[=SECONDS]     wait before answering (default 5 s)
  error[=STATUS]     answer with this HTTP status and an error page (default 500)
  redirect           first answer 302 to the same address once more
  nomatch            answer without the values the player looks for: no channels, no
                     stream address, no programme name, no song entries, an empty version

Faults of the streams (HLS channels and plain streams):
  stall[=SECONDS]    stop delivering after SECONDS (default 10) but keep connections open;
                     an HLS playlist stops advancing
  drop[=SECONDS]     after SECONDS (default 10) close connections mid-transfer
  The clock of a plain stream starts with its connection, that of an HLS channel with the
  first request for its playlist.
  hang               never answer a stream request; the connection stays open
  garbage            HLS playlists answer 200 with text that is no playlist
  cut[=BYTES]        close each HLS segment and plain stream after BYTES (default 65536)
  holdonce[=SECONDS] the first HLS segment asked for SECONDS (default 10) or more after the
                     channel's first playlist request stops half-way, its connection kept
                     open; every other segment and the playlist are whole
  hold[=BYTES]       stop sending each HLS segment and plain stream after BYTES
                     (default 65536) but keep the connection open
  restart[=SECONDS]  every SECONDS (default 10, at least 2) from the stand-in's start the
                     streams' source restarts, as on a radio server whose encoder
                     reconnects: every stream connection closes, and for one second every
                     stream request (playlists and segments too) answers 404

Endpoints:
  https://127.0.0.1:PORTAL/radio/channelList.do
  https://127.0.0.1:PORTAL/radio/cp.do?id=ID
  https://127.0.0.1:PORTAL/radio/getNowProgram.do?id=ID
  http://127.0.0.1:HTTP/info/           song-title page
  http://127.0.0.1:HTTP/WavelarkU       version check
  http://127.0.0.1:HTTP/download        download page
  http://127.0.0.1:HTTP/json/stations/search?name=...  station directory (Radio Browser
                                        style: country, language, tag, limit) of these streams
  http://127.0.0.1:HTTP/json/url/UUID   a directory station's click count and address
  http://127.0.0.1:HTTP/hls/ID/live.m3u8  live HLS of a portal channel
  http://127.0.0.1:HTTP/stream/tone.mp3, /stream/tone.aac  endless plain streams
  http://127.0.0.1:HTTP/stream/sweep.mp3, /stream/sweep.aac  the same with a programme whose
                     position can be read from the sound: a sine rising linearly from 200 Hz
                     to 4700 Hz over 20.06 s (884,736 samples at 44.1 kHz), again and
                     again; 128 kbit/s MP3 and AAC
  http://127.0.0.1:HTTP/control/drop-listeners?stream=NAME
                     closes every open connection of the plain stream NAME (tone.mp3,
                     ...) at once, as a radio server's admin can; the stream itself plays
                     on. Answers 200 with the number of connections closed.
  https://127.0.0.1:PORTAL/hls/..., /stream/...  the same streams over HTTPS

The streams carry titles that change every --title-seconds: plain streams as ICY metadata
to a client that sends "Icy-MetaData: 1" (tone.mp3 in Big5, tone.aac in UTF-8), HLS
channels as timed ID3 in their segments (channels 98 and 232 in Big5, the others UTF-8).

SIGINT or SIGTERM stops the services and removes DIR/ready.
)";
}
