// Playback clocks. A clock follows a packet queue's serial and reads NaN while its own
// serial is stale. Written by one thread and read by others, so each reading is locked.
#pragma once

#include <atomic>
#include <mutex>

class TClock {
 public:
  // speed 1, running, serial -1, value NaN; follows the given serial (nullptr: its own).
  void Init(const std::atomic<int>* queueSerial);
  double Get() const;
  void SetAt(double pts, int serial, double time);
  void Set(double pts, int serial);
  // When the slave reads a number and this clock reads NaN or lies more than 10 s off.
  void SyncToSlave(const TClock& slave);
  void SetPaused(bool paused);
  bool Paused() const;
  double LastUpdated() const;
  int Serial() const;

 private:
  double GetLocked(double now) const;
  mutable std::mutex FLock;
  double pts = 0;
  double pts_drift = 0;
  double last_updated = 0;
  double speed = 1.0;
  int serial = -1;
  bool paused = false;
  const std::atomic<int>* queue_serial = nullptr;
  bool check_serial = true;
};

// Seconds of FFmpeg's relative clock.
double ClockNow();
