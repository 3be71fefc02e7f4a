// The play thread "TPlayThread": raises psPlay once the open lets it go, reports the
// position each time the device has moved the clock while positions are watched (without
// audio, every 10 ms), serves the quit requests of its ring by closing the playback, and
// ends with psStop.
//
// Thread map:
// - the controlling thread: Start, OpenGate, WaitUntilLooping, Join; it alone touches
//   FThread.
// - any thread: RequestQuit, Wake, Clear (the ring has its own lock), Stopped().
// - the play thread: Run and what it calls through the host.
// - FDataLock: held by the play thread while it serves a quit or a position, and by a stop
//   that closes the playback itself (TryLockData).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "medialib/WaitEvent.h"
#include "player/EventQueue.h"
#include "player/Playback.h"
#include "player/PlayerTypes.h"

// What the play thread asks of the player.
struct TPlayThreadHost {
  std::function<std::shared_ptr<TPlayback>()> currentPlayback;
  std::function<void(TPlayState state)> setState;
  std::function<void()> updatePosition;
  // Under the data lock: the playback closed, and the player's play info reset.
  std::function<void(const std::shared_ptr<TPlayback>& playback)> closePlayback;
  std::function<void(const std::string& error)> failed;  // the loop threw
};

class TPlayThread {
 public:
  explicit TPlayThread(TPlayThreadHost host) : FHost(std::move(host)) {}
  ~TPlayThread() { Join(); }
  TPlayThread(const TPlayThread&) = delete;
  TPlayThread& operator=(const TPlayThread&) = delete;

  // Starts a thread that waits for OpenGate before it raises psPlay (an ended one is joined
  // first). False, with Stopped() set and the system's text in error, when it cannot start.
  bool Start(std::string& error);
  void OpenGate() { FGate.Set(); }
  // Returns once the thread serves its ring.
  void WaitUntilLooping() { FLooping.wait(false); }
  // The thread has set Stopped() as its last act; the join only collects it.
  void Join();

  void RequestQuit(const void* playback);
  void Wake() { FEvents.Wake(); }
  void Clear() { FEvents.Clear(); }
  // Set while no play thread runs.
  TWaitEvent& Stopped() { return FStopped; }
  // The data lock within the time, polling: timed locks are not seen by ThreadSanitizer.
  bool TryLockData(std::chrono::milliseconds timeout);
  void UnlockData() { FDataLock.unlock(); }

 private:
  void Run();
  void EventLoop();
  bool WaitForEvent(SDL_Event& event);

  const TPlayThreadHost FHost;
  TEventQueue FEvents;
  std::recursive_mutex FDataLock;
  std::atomic<bool> FLooping{false};
  TWaitEvent FGate{false};
  TWaitEvent FStopped{true};
  std::thread FThread;
};
