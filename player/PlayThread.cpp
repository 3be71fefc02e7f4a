#include "player/PlayThread.h"

#include <exception>

#include "medialib/Terminating.h"
#include "player/ThreadStart.h"

bool TPlayThread::Start(std::string& error) {
  Join();
  FLooping = false;
  FGate.Reset();
  FStopped.Reset();
  if (StartThread(FThread, "TPlayThread", [this] { Run(); }, error)) return true;
  FStopped.Set();
  return false;
}

void TPlayThread::Join() {
  if (FThread.joinable()) FThread.join();
}

void TPlayThread::RequestQuit(const void* playback) {
  SDL_Event event{};
  event.type = kQuitRequestType;
  event.user.data1 = const_cast<void*>(playback);
  FEvents.Push(event);
}

bool TPlayThread::TryLockData(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!FDataLock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TPlayThread::Run() {
  const TTerminationWake wakeOnTerminating([this] { FEvents.Wake(); });
  while (!FGate.Wait(std::chrono::milliseconds(100))) {
  }
  FHost.setState(psPlay);
  try {
    EventLoop();
  } catch (const std::exception& e) {
    FHost.failed(e.what());
  }
  FHost.setState(psStop);
  FStopped.Set();
}

bool TPlayThread::WaitForEvent(SDL_Event& event) {
  for (;;) {
    if (Terminating()) return false;
    if (FEvents.Pop(event)) return true;
    auto playback = FHost.currentPlayback();
    if (!playback) return false;
    const TStreamState& is = playback->State();
    if (!is.paused) {
      std::lock_guard lock(FDataLock);
      FHost.updatePosition();
    }
    // The take above may have taken the wake of the terminating flag with it.
    if (Terminating()) return false;
    // A push into the ring wakes us at once, and so does the terminating flag. The audio
    // clock moves only when the device takes a buffer, and the callback wakes us then if
    // anyone watches positions; without audio the external clock runs on its own and is
    // read every 10 ms.
    if (is.paused || is.audio_stream >= 0)
      FEvents.Ready().Wait();
    else
      FEvents.Ready().Wait(std::chrono::milliseconds(10));
  }
}

void TPlayThread::EventLoop() {
  FLooping = true;
  FLooping.notify_all();
  for (;;) {
    SDL_Event event{};
    const bool got = WaitForEvent(event);
    if (Terminating()) return;
    auto playback = FHost.currentPlayback();
    if (!playback) return;
    if (!got) continue;
    std::unique_lock lock(FDataLock);
    if (!FHost.currentPlayback()) return;
    const bool quitThis = event.type == SDL_QUIT ||
                          (event.type == kQuitRequestType &&
                           (!event.user.data1 || event.user.data1 == playback.get()));
    if (quitThis) {
      FHost.closePlayback(playback);
      return;
    }
    // Window, user and refresh events concern the display, which the audio road lacks.
  }
}
