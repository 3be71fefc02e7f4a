// Closing an SDL audio device waits for SDL's device thread, which sleeps out the buffer in
// play and then two more buffers for the device to drain: some 130 ms at 48 kHz. A stopped
// playback pauses its device before it lets go of it, so nothing is left to drain; the close
// runs on the closer's thread and the stop returns at once.
//
// The next device open waits for pending closes (WaitIdle), so two devices of ours never
// play at once, and SDL's shutdown ends the closer (Finish) before SDL_Quit.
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

  // Hands over a paused device; it is closed on the closer's thread, or here when that
  // thread cannot be started.
  void Close(uint32_t ADevice);
  // Returns when every device handed over is closed.
  void WaitIdle();
  // Closes what is pending and ends the thread; a later Close starts a new one.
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
