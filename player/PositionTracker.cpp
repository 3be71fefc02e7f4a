/*
 * Turns a playback's clock into a microsecond position counted from the stream start. The last
 * reported position and byte offset are kept under FLock, so that Update reports only real moves,
 * while each successful reading also stores CurrentPTS and CurrentPos in atomics.
 */
#include "player/PositionTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void TPositionTracker::Reset(bool clearCurrent) {
  {
    std::lock_guard lock(FLock);
    FLastPosition = kNoPts;
    FLastBytePos = -1;
  }
  if (!clearCurrent) return;
  // The atomics are written outside FLock; they need no lock.
  FCurrentPTS = -1;
  FCurrentPos = -1;
}

bool TPositionTracker::ReadLocked(TStreamState& state, TReading& reading) {
  const bool audioSource = state.audio_stream >= 0;
  if (audioSource) {
    if (!state.audio_frame_available) return false;
    reading.clock = state.audclk.Get();
  } else {
    reading.clock = state.extclk.Get();
  }
  const int64_t startTime = state.StartTime != AV_NOPTS_VALUE ? state.StartTime : 0;
  // The device latency makes the first readings fall before the start; report 0 there.
  int64_t position =
      std::isnan(reading.clock) ? 0 : std::max<int64_t>(0, std::llround(1000000.0 * reading.clock) - startTime);
  const int64_t fileDuration = state.FileDuration;
  const int64_t audioDuration = state.AudioDuration;
  // Pins the position to the file's end when the audio ends before the file does: audio 180 s,
  // file 182 s and a clock at 180.0005 s report 182 s.
  if (audioSource && audioDuration > 0 && position >= audioDuration && fileDuration > position)
    position = fileDuration;
  reading.position = position;
  // Uses the last decoded frame's byte offset, or else the last read packet's.
  reading.bytes = state.last_frame_pos >= 0 ? state.last_frame_pos : state.last_read_pos;
  FCurrentPTS = reading.position;
  FCurrentPos = reading.bytes;
  return true;
}

void TPositionTracker::Refresh(TStreamState& state) {
  std::lock_guard lock(FLock);
  TReading reading;
  ReadLocked(state, reading);
}

bool TPositionTracker::Update(TStreamState& state, int64_t interval, int64_t startTime, int64_t playTime,
                              const std::function<void(int64_t position, int64_t bytes)>& report) {
  std::lock_guard lock(FLock);
  TReading reading;
  if (!ReadLocked(state, reading)) return false;
  int64_t position = reading.position;
  const int64_t bytes = reading.bytes;

  bool force = false;
  const int64_t fileDuration = state.FileDuration;
  // At or past the end, the position is pinned to the duration and reported once, even within the
  // interval.
  if (fileDuration > 0 && position >= fileDuration) {
    position = fileDuration;
    force = FLastPosition != position;
  }
  // With an interval of 0.5 s, a last position of 1.0 s and a new one of 1.4 s at the same byte
  // offset, nothing is reported; a move of 0.6 s or a new offset is reported.
  const bool unchanged = FLastPosition != kNoPts && std::llabs(position - FLastPosition) <= interval &&
                         FLastBytePos >= 0 && FLastBytePos == bytes;
  if (force || !unchanged) {
    FLastPosition = position;
    FLastBytePos = bytes;
    report(position, bytes);
  }
  if (playTime == kNoPts || std::isnan(reading.clock)) return false;
  // A startTime of 10 s and a playTime of 30 s give true from 40 s onward.
  const int64_t limit = startTime != kNoPts ? startTime + playTime : playTime;
  return position >= limit;
}
