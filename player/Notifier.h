// The notification stage: state changes, positions and stream titles raised on the
// engine's threads reach the player's handlers in their order, through one thread.
//
// Thread map:
// - any engine thread (caller, read, decoder, play thread, audio callback): Push*; the
//   ring has a lock of its own, the titles another (FTitleLock).
// - the notification thread "TFFEventThread": Run, the only reader of the ring; it calls
//   the host.
// - the player's controlling thread (open, stop, destruction): Start, Stop, Clear; it alone
//   touches FThread. FTerminate, FReportStop and FDone are atomics it shares with Run.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "player/PlayEvent.h"
#include "player/PlayerTypes.h"

// What the notification thread hands on; each call raises the matching event.
struct TNotifierHost {
  std::function<void(TPlayState state)> deliverState;
  std::function<void(int64_t position, int64_t bytes)> deliverPosition;
  std::function<void(const std::string& title)> deliverStreamTitle;
  std::function<void(int attempt)> deliverReconnect;
};

class TNotifier {
 public:
  explicit TNotifier(TNotifierHost host) : FHost(std::move(host)) {}
  ~TNotifier() { Stop(false); }
  TNotifier(const TNotifier&) = delete;
  TNotifier& operator=(const TNotifier&) = delete;

  // False, with no thread running, when the thread cannot start (error says why).
  bool Start(std::string& error);
  // Ends the thread and waits for it, running the main thread's deliveries meanwhile.
  // reportStop: a psStop not yet delivered is raised as the thread ends.
  void Stop(bool reportStop = true);
  // Drops what waits undelivered.
  void Clear();

  void PushState(TPlayState state) { PushPlayEvent(FRing, {pekState, state, 0}); }
  // Ends the thread's work like a delivered psStop, for a player with no state handler.
  void PushStopMarker() { PushPlayEvent(FRing, {pekStopMarker, 0, 0}); }
  void PushPosition(int64_t position, int64_t bytes) { PushPlayEvent(FRing, {pekPosition, position, bytes}); }
  // A reconnect's try once the sound is gone, or 0 when the stream plays on.
  void PushReconnect(int attempt) { PushPlayEvent(FRing, {pekReconnect, attempt, 0}); }
  // Every title is delivered, in order: the reader may take several in one burst.
  void PushStreamTitle(std::string title);

 private:
  void Run();
  void DeliverStreamTitles();

  const TNotifierHost FHost;
  TPlayEventRing FRing;
  // Titles not yet delivered; a stalled handler keeps only the latest kMaxTitles.
  static constexpr size_t kMaxTitles = 16;
  std::mutex FTitleLock;
  std::deque<std::string> FTitles;  // guarded by FTitleLock
  std::atomic<bool> FTerminate{false};
  std::atomic<bool> FReportStop{true};
  std::atomic<bool> FDone{true};
  std::thread FThread;
};
