// The notification stage: state changes, positions and stream titles raised on the
// engine's threads reach the player's handlers in their order, through one thread.
//
// Thread map:
// - any engine thread (caller, read, decoder, play thread, audio callback): Push*; the
//   ring has a lock of its own, FTitle is guarded.
// - the notification thread "TFFEventThread": Run, the only reader of the ring; it calls
//   the host.
// - the player's controlling thread (open, stop, destruction): Start, Stop, Clear; it alone
//   touches FThread. FTerminate, FReportStop and FDone are atomics it shares with Run.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "player/GuardedValue.h"
#include "player/PlayEvent.h"
#include "player/PlayerTypes.h"

// What the notification thread hands on; each call raises the matching event.
class INotifierHost {
 public:
  virtual void DeliverState(TPlayState state) = 0;
  virtual void DeliverPosition(int64_t position, int64_t bytes) = 0;
  virtual void DeliverStreamTitle(const std::string& title) = 0;

 protected:
  ~INotifierHost() = default;
};

class TNotifier {
 public:
  explicit TNotifier(INotifierHost& host) : FHost(host) {}
  ~TNotifier() { Stop(false); }
  TNotifier(const TNotifier&) = delete;
  TNotifier& operator=(const TNotifier&) = delete;

  // False, with no thread running, when the thread cannot start (error says why).
  bool Start(std::string& error);
  // Ends the thread and waits for it, running the main thread's deliveries meanwhile.
  // reportStop: a psStop not yet delivered is raised as the thread ends.
  void Stop(bool reportStop = true);
  // Drops what waits undelivered.
  void Clear() { FRing.Clear(); }

  void PushState(TPlayState state) { PushPlayEvent(FRing, {pekState, state, 0}); }
  // Ends the thread's work like a delivered psStop, for a player with no state handler.
  void PushStopMarker() { PushPlayEvent(FRing, {pekStopMarker, 0, 0}); }
  void PushPosition(int64_t position, int64_t bytes) { PushPlayEvent(FRing, {pekPosition, position, bytes}); }
  // A newer title replaces one not yet delivered.
  void PushStreamTitle(std::string title);

 private:
  void Run();

  INotifierHost& FHost;
  TPlayEventRing FRing;
  TGuarded<std::string> FTitle;  // the latest title, for the notification thread
  std::atomic<bool> FTerminate{false};
  std::atomic<bool> FReportStop{true};
  std::atomic<bool> FDone{true};
  std::thread FThread;
};
