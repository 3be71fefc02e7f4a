// Command line of the stand-in services and the faults it can be asked to show.
#pragma once

#include <optional>
#include <string>

// The three web services a web fault may be aimed at.
enum WebService : unsigned {
  wsPortal = 1,
  wsSongPage = 2,
  wsVersion = 4,
  wsAllWeb = wsPortal | wsSongPage | wsVersion,
};

struct WebFault {
  bool on = false;
  int value = 0;  // seconds for "slow", status for "error"
  unsigned services = wsAllWeb;
  bool Hits(WebService service) const { return on && (services & service) != 0; }
};

struct StandinFaults {
  WebFault slow;
  WebFault error;
  WebFault redirect;
  WebFault noMatch;
  std::optional<int> stallAfterSeconds;  // streams stop delivering, connection kept open
  std::optional<int> dropAfterSeconds;   // streams close the connection mid-transfer
  bool hang = false;                     // stream requests are never answered
  bool garbagePlaylist = false;          // HLS playlists are text that is no playlist
  std::optional<int> cutAfterBytes;      // each segment or plain stream closes after N bytes
  std::optional<int> holdAfterBytes;     // each segment or plain stream stalls after N bytes
  std::optional<int> holdOnceAfterSeconds;  // one HLS segment stalls half-way, the rest are whole
  std::optional<int> restartEverySeconds;   // the streams' source restarts: connections close, a gap
};

struct StandinOptions {
  std::string dir;
  std::string mediaDir;   // empty: DIR/media
  int portalPort = 8443;  // 0: any free port
  int httpPort = 8080;
  std::string release = "6.00";
  int titleSeconds = 30;  // how long each in-stream title stays on air
  // Plain streams run with the wall clock, as on a radio server, and each connection starts
  // with the last burstBytes before the live position.
  bool onAir = false;
  int burstBytes = 65536;
  StandinFaults faults;
  bool showHelp = false;
};

// Parses argv; on a bad command line returns nothing and puts the reason into error.
std::optional<StandinOptions> ParseStandinOptions(int argc, char** argv, std::string& error);
// Adds the comma-separated faults of one --faults argument; false and a reason when one is unknown.
bool ParseFaultList(const std::string& list, StandinFaults& faults, std::string& error);
std::string StandinHelpText();
