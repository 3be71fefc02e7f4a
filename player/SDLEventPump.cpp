#include "player/SDLEventPump.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "medialib/FFLog.h"
#include "medialib/FFFunctions.h"
#include "medialib/Terminating.h"
#include "player/PlayerRegistry.h"
#include "player/ThreadStart.h"

namespace {
using namespace std::chrono_literals;

std::mutex gPumpLock;
std::thread gPumpThread;
std::atomic<bool> gPumpTerminate{false};
std::atomic<bool> gPumpRunning{false};

// The pump sleeps until an event is pushed instead of polling an empty queue. SDL calls
// its event watches from SDL_PushEvent, which is how both SDL and the application queue
// events, just before the event goes into the queue.
std::mutex gWakeLock;
std::condition_variable gWake;
bool gPushed = false;

// Nothing signals the terminating flag, so an idle pump still looks at it this often.
constexpr auto kIdleCheck = 1s;
// An event announced by the watch is in the queue within microseconds; these short retries
// cover the moment between the watch and the queue.
constexpr auto kAnnouncedRetry = 1ms;
constexpr int kAnnouncedRetries = 50;

void WakePump() {
  {
    std::lock_guard lock(gWakeLock);
    gPushed = true;
  }
  gWake.notify_one();
}

int SDLCALL OnEventPushed(void*, SDL_Event*) {
  WakePump();
  return 0;
}

// True when an event was announced (or the pump is asked to end) before the timeout.
bool WaitForPush() {
  std::unique_lock lock(gWakeLock);
  gWake.wait_for(lock, kIdleCheck, [] { return gPushed || gPumpTerminate.load(); });
  const bool pushed = gPushed;
  gPushed = false;
  return pushed;
}

void PumpBody() {
  fn::SDL_AddEventWatch(OnEventPushed, nullptr);
  int retriesLeft = 0;
  while (!Terminating() && !gPumpTerminate) {
    fn::SDL_PumpEvents();
    SDL_Event event{};
    const int got = fn::SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (got < 0) {
      TPlayerRegistry::Instance().QuitAll();
      GlobalLogger().LogFmt(nullptr, llInfo, "SDL_PeepEvents(): %s", fn::SDL_GetError());
      break;
    }
    if (got == 0) {
      if (retriesLeft > 0) {
        --retriesLeft;
        std::this_thread::sleep_for(kAnnouncedRetry);
      } else if (WaitForPush()) {
        retriesLeft = kAnnouncedRetries;
      }
      continue;
    }
    // Only a quit concerns the players: the audio road opens no SDL window.
    if (event.type == SDL_QUIT) {
      TPlayerRegistry::Instance().QuitAll();
      break;
    }
  }
  fn::SDL_DelEventWatch(OnEventPushed, nullptr);
  fn::SDL_TLSCleanup();
  gPumpRunning = false;
}
}  // namespace

bool EnsureSDLEventPump(std::string& AError) {
  std::lock_guard lock(gPumpLock);
  if (gPumpRunning) return true;
  if (gPumpThread.joinable()) gPumpThread.join();
  gPumpTerminate = false;
  gPumpRunning = true;
  const bool started = StartThread(gPumpThread, "TSDLEventThread", PumpBody, AError);
  if (!started) gPumpRunning = false;
  return started;
}

void StopSDLEventPump() {
  std::lock_guard lock(gPumpLock);
  gPumpTerminate = true;
  WakePump();
  if (gPumpThread.joinable()) gPumpThread.join();
}
