#include "medialib/AudioDeviceCloser.h"

#include <pthread.h>

#include <system_error>

#include "medialib/FFFunctions.h"

TAudioDeviceCloser::~TAudioDeviceCloser() { Finish(); }

void TAudioDeviceCloser::Close(uint32_t ADevice) {
  {
    std::lock_guard lock(FLock);
    if (!FThread.joinable()) {
      try {
        FThread = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        // No thread to spare: close it here, as SDL would.
        fn::SDL_CloseAudioDevice(ADevice);
        return;
      }
    }
    FPending.push_back(ADevice);
  }
  FWork.notify_one();
}

bool TAudioDeviceCloser::WaitIdle() {
  std::unique_lock lock(FLock);
  const bool busy = !FPending.empty() || FClosing;
  FIdle.wait(lock, [this] { return FPending.empty() && !FClosing; });
  return busy;
}

void TAudioDeviceCloser::Finish() {
  std::thread thread;
  {
    std::lock_guard lock(FLock);
    if (!FThread.joinable()) return;
    FEnding = true;
    thread = std::move(FThread);
  }
  FWork.notify_one();
  thread.join();
  std::lock_guard lock(FLock);
  FEnding = false;
}

void TAudioDeviceCloser::Run() {
  // Named for itself: it would carry the name of the playback thread that started it.
  pthread_setname_np(pthread_self(), "AudioClose");
  std::unique_lock lock(FLock);
  for (;;) {
    FWork.wait(lock, [this] { return !FPending.empty() || FEnding; });
    if (FPending.empty()) break;
    const uint32_t device = FPending.front();
    FPending.pop_front();
    FClosing = true;
    lock.unlock();
    fn::SDL_CloseAudioDevice(device);
    lock.lock();
    FClosing = false;
    if (FPending.empty()) FIdle.notify_all();
  }
  lock.unlock();
  // SDL keeps per-thread data (its error text) for threads it did not create.
  fn::SDL_TLSCleanup();
}

TAudioDeviceCloser& AudioDeviceCloser() {
  static TAudioDeviceCloser closer;
  return closer;
}
