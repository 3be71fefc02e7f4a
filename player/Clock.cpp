/*
 * Implements TClock as a clock anchored at the last Set: the stored pts plus the wall time since
 * then, scaled by speed, read from FFmpeg's relative clock in seconds.
 */
#include "player/Clock.h"

#include <cmath>

#include "medialib/FFFunctions.h"

double ClockNow() { return static_cast<double>(fn::av_gettime_relative()) / 1000000.0; }

void TClock::Init(const std::atomic<int>* queueSerial) {
  {
    std::lock_guard lock(FLock);
    speed = 1.0;
    paused = false;
    check_serial = true;
    queue_serial = queueSerial;
  }
  Set(NAN, -1);
}

double TClock::GetLocked(double now) const {
  const int followed = queue_serial ? queue_serial->load() : serial;
  // A clock whose serial lags the queue it follows reads NaN, so a value from before a seek is
  // never used.
  if (check_serial && followed != serial) return NAN;
  // Paused, the clock holds the pts it was last set to.
  if (paused) return pts;
  // At speed 1 this is pts plus elapsed time: set to 5.0 at time 100, it reads 7.0 at time 102.
  return pts_drift + now - (now - last_updated) * (1.0 - speed);
}

double TClock::Get() const {
  std::lock_guard lock(FLock);
  return GetLocked(ClockNow());
}

void TClock::SetAt(double newPts, int newSerial, double time) {
  std::lock_guard lock(FLock);
  pts = newPts;
  last_updated = time;
  pts_drift = newPts - time;
  serial = newSerial;
}

void TClock::Set(double newPts, int newSerial) { SetAt(newPts, newSerial, ClockNow()); }

void TClock::SyncToSlave(const TClock& slave) {
  const double clock = Get();
  const double slaveClock = slave.Get();
  // Taken over when the slave reads a number and this clock reads NaN or lies more than 10 s away.
  if (!std::isnan(slaveClock) && (std::isnan(clock) || std::fabs(clock - slaveClock) > 10.0))
    Set(slaveClock, slave.Serial());
}

void TClock::SetPaused(bool value) {
  std::lock_guard lock(FLock);
  paused = value;
}

bool TClock::Paused() const {
  std::lock_guard lock(FLock);
  return paused;
}

double TClock::LastUpdated() const {
  std::lock_guard lock(FLock);
  return last_updated;
}

int TClock::Serial() const {
  std::lock_guard lock(FLock);
  return serial;
}
