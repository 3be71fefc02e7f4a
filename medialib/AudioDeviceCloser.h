// Closing an SDL audio device joins SDL's device thread, which finishes the buffer in play
// and then sleeps two more buffers for the device to drain, paused or not: 85-140 ms with
// SDL 2.26. A stopped playback pauses its device and hands it over here, so neither the stop
// nor the next open waits for that. Until its close begins, a device handed over goes on
// writing silence.
//
// Hand-overs come under the SDL loader's lock, in the SDL session the device was opened in
// (AudioDevice.h); SDL's shutdown ends the closer (Finish) under that lock before SDL_Quit,
// so no close reaches SDL after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

class TAudioDeviceCloser {
 public:
  TAudioDeviceCloser() = default;
  TAudioDeviceCloser(const TAudioDeviceCloser&) = delete;
  TAudioDeviceCloser& operator=(const TAudioDeviceCloser&) = delete;
  ~TAudioDeviceCloser();

  // Takes a paused device; it is closed on the closer's thread, or here when that thread
  // cannot be started.
  void Close(uint32_t ADevice);
  // Returns when every device handed over is closed; true when it had to wait.
  bool WaitIdle();
  // Closes what is pending and ends the thread; the next Close starts a new one.
  void Finish();

 private:
  void Run();

  std::mutex FLock;
  std::condition_variable FWork;
  std::condition_variable FIdle;
  std::deque<uint32_t> FPending;
  bool FClosing = false;  // a device is being closed outside the lock
  bool FEnding = false;
  std::thread FThread;
};

TAudioDeviceCloser& AudioDeviceCloser();
