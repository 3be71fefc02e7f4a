#include "player/SDLEventPump.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "medialib/FFLog.h"
#include "medialib/FFUtils.h"
#include "player/PlayerRegistry.h"
#include "player/ThreadStart.h"

namespace {
std::mutex gPumpLock;
std::thread gPumpThread;
std::atomic<bool> gPumpTerminate{false};
std::atomic<bool> gPumpRunning{false};

void PumpBody() {
  while (!Terminating() && !gPumpTerminate) {
    fn::SDL_PumpEvents();
    SDL_Event event{};
    const int got = fn::SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (got < 0) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      TPlayerRegistry::Instance().Dispatch(quit);
      GlobalLogger().LogFmt(nullptr, llInfo, "SDL_PeepEvents(): %s", fn::SDL_GetError());
      break;
    }
    if (got == 0) {
      // Only quits and window events come this way; a slower poll keeps the CPU quiet.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (event.type == SDL_QUIT) {
      TPlayerRegistry::Instance().Dispatch(event);
      break;
    }
    if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_RESIZED ||
                                          event.window.event == SDL_WINDOWEVENT_EXPOSED))
      TPlayerRegistry::Instance().Dispatch(event);
  }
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
  if (gPumpThread.joinable()) gPumpThread.join();
}
