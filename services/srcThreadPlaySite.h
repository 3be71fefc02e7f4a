// Stream resolution and playback start: shows that station information is being fetched,
// works out the address to play from the station's kind and starts it in the window's
// player. The same thread makes the start-up pass ("Start") that loads the media libraries.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "services/HttpProfile.h"

class TStationWindow;

// What a start is for. A reconnect starts the station playing now once more, quietly: panel 1
// keeps saying that it reconnects and the clipboard is left alone. It plays the address
// resolved before, or, for a portal channel, asks the portal again first.
enum class TSiteStart { Listen, Reconnect, ReconnectResolving };

// Status panel 1 while a station is being resolved, and once a portal channel was started.
inline constexpr char16_t kStatusFetching[] = u"取得站台資訊中...";
inline constexpr char16_t kStatusReady[] = u"就緒";

// The name each start's thread carries while it runs.
inline constexpr char kPlaySiteThreadName[] = "TThreadPlaySite";

class TThreadPlaySite {
 public:
  // Main thread. Starts at once on a new thread that frees itself when it ends. The station
  // is taken from the play state as each step runs. A later start supersedes this one: a
  // superseded start ends at its next step on the main thread, so the station asked for
  // last is the one that plays.
  static void Start(TSiteStart kind = TSiteStart::Listen);
  // Main thread. Supersedes every start under way without making a new one: none of them
  // touches the window, the clipboard or the player any more (the user's stop).
  static void SupersedeAll();

 private:
  TThreadPlaySite(uint64_t generation, TSiteStart kind) : FGeneration(generation), FKind(kind) {}
  // Two trips to the main thread with the portal's stream request between them, on this
  // thread: the window is never held by the network.
  void Execute();
  // Runs fn with the window on the main thread if this start is still the latest; false
  // when it did not run.
  template <class Fn>
  bool Step(Fn&& fn) const;

  const uint64_t FGeneration;
  const TSiteStart FKind;
};

// What the portal answered to the stream request of a channel.
struct TStreamReply {
  bool Answered = false;           // false: the request failed
  std::optional<QString> Address;  // group 1 of the stream pattern's first match, if any
};

// Any thread but the main one: it waits for the portal, up to the request's time limit.
TStreamReply RequestStreamAddress(const THttpProfile& request);

// Main thread. Prepares the player and opens the play address, for a station of a kind
// that plays in the embedded player, cutting short an open of an earlier pick that is still
// connecting; "就緒" for a portal channel unless the start is quiet.
void StartSitePlay(TStationWindow& window, bool quiet = false);
