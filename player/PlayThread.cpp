// The play thread: raises psPlay, serves the SDL-event ring (quit requests) and refreshes
// the position each time the audio device takes a buffer while positions are watched,
// closes the stream state on a quit and ends with psStop.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "medialib/Terminating.h"
#include "player/FFBasePlay.h"

void TFFBasePlayer::RequestQuit(TVideoState* is) {
  SDL_Event event{};
  event.type = kQuitRequestType;
  event.user.data1 = is;
  FEventQueue.Push(event);
}

void TFFBasePlayer::PlayThreadBody() {
  while (!FPlayGate.Wait(std::chrono::milliseconds(100))) {
  }
  SetPlayState(psPlay);
  try {
    EventLoop();
  } catch (const std::exception& e) {
    GlobalLogger().Log(this, llFatal, std::string("PlayThread Exception: ") + e.what());
    if (auto is = CurrentState()) FreeStreamState(is);
    ReleaseDisplay();
    ResetPlayInfo();
  }
  SetPlayState(psStop);
  FStopEvent.Set();
}

bool TFFBasePlayer::WaitForEvent(SDL_Event& event) {
  for (;;) {
    if (Terminating()) return false;
    if (FEventQueue.Pop(event)) return true;
    auto is = CurrentState();
    if (!is) return false;
    if (!is->paused) {
      std::lock_guard lock(FDataLock);
      UpdatePosition();
    }
    // A push into the ring wakes us at once. The audio clock moves only when the device
    // takes a buffer, and the callback wakes us then if anyone watches positions; without
    // audio the external clock runs on its own and is read every 10 ms. The long wait only
    // watches the terminating flag, which nothing signals.
    const bool clockedByDevice = is->paused || is->audio_stream >= 0;
    FEventQueue.Ready().Wait(std::chrono::milliseconds(clockedByDevice ? 1000 : 10));
  }
}

void TFFBasePlayer::EventLoop() {
  FLooping = true;
  FLooping.notify_all();
  for (;;) {
    SDL_Event event{};
    const bool got = WaitForEvent(event);
    if (Terminating()) return;
    auto is = CurrentState();
    if (!is) return;
    if (!got) continue;
    std::unique_lock lock(FDataLock);
    if (!CurrentState()) return;
    const bool quitThis = event.type == SDL_QUIT ||
                          (event.type == kQuitRequestType &&
                           (!event.user.data1 || event.user.data1 == is.get()));
    if (quitThis) {
      FreeStreamState(is);
      ReleaseDisplay();
      ResetPlayInfo();
      return;
    }
    // Window, user and refresh events concern the display, which the audio road lacks.
  }
}

int TFFBasePlayer::GetMasterSyncType(TVideoState& is) {
  int type = is.master_sync_type;
  if (type >= 0) return type;
  switch (is.av_sync_type) {
    // No picture is ever shown: a video master falls back as an audio one does.
    case stVideo:
    case stAudio:
      type = is.audio_stream >= 0 ? stAudio : stExternal;
      break;
    default:
      type = stExternal;
      break;
  }
  is.master_sync_type = type;
  return type;
}

double TFFBasePlayer::GetMasterClock(TVideoState& is) {
  switch (GetMasterSyncType(is)) {
    case stAudio:
      return is.audclk.Get();
    default:
      return is.extclk.Get();
  }
}

bool TFFBasePlayer::PositionHandlerSet() const { return FOnPosition.Assigned() || FOnPosition2.Assigned(); }

bool TFFBasePlayer::PositionWatched() const { return FPlayTime != kNoPts || PositionHandlerSet(); }

bool TFFBasePlayer::RefreshPosition(TVideoState& is, TPositionReading& reading) {
  const bool audioSource = is.audio_stream >= 0;
  if (audioSource) {
    if (!is.audio_frame_available) return false;
    reading.clock = is.audclk.Get();
  } else {
    reading.clock = is.extclk.Get();
  }
  const int64_t startTime = is.StartTime != AV_NOPTS_VALUE ? is.StartTime : 0;
  // The device latency makes the first readings fall before the start; report 0 there.
  int64_t position =
      std::isnan(reading.clock) ? 0 : std::max<int64_t>(0, std::llround(1000000.0 * reading.clock) - startTime);
  const int64_t fileDuration = is.FileDuration;
  const int64_t audioDuration = is.AudioDuration;
  if (audioSource && audioDuration > 0 && position >= audioDuration && fileDuration > position)
    position = fileDuration;
  reading.position = position;
  reading.bytes = is.last_frame_pos >= 0 ? is.last_frame_pos : is.last_read_pos;
  FCurrentPTS = reading.position;
  FCurrentPos = reading.bytes;
  return true;
}

int64_t TFFBasePlayer::CurrentPTS() {
  if (auto is = CurrentState(); is && !is->IsImage2) {
    std::lock_guard lock(FPositionLock);
    TPositionReading reading;
    RefreshPosition(*is, reading);
  }
  return FCurrentPTS;
}

int64_t TFFBasePlayer::CurrentPos() {
  CurrentPTS();
  return FCurrentPos;
}

void TFFBasePlayer::UpdatePosition() {
  auto is = CurrentState();
  if (!is || is->IsImage2) return;
  std::lock_guard lock(FPositionLock);

  TPositionReading reading;
  if (!RefreshPosition(*is, reading)) return;
  int64_t position = reading.position;
  const int64_t bytes = reading.bytes;

  bool force = false;
  const int64_t fileDuration = is->FileDuration;
  if (fileDuration > 0 && position >= fileDuration) {
    position = fileDuration;
    force = FLastPosition != position;
  }
  const bool unchanged = FLastPosition != kNoPts && std::llabs(position - FLastPosition) <= FPositionInterval &&
                         FLastBytePos >= 0 && FLastBytePos == bytes;
  if (force || !unchanged) {
    FLastPosition = position;
    FLastBytePos = bytes;
    if (PositionHandlerSet()) FNotifier.PushPosition(position, bytes);
  }

  const int64_t playTime = FPlayTime;
  if (playTime != kNoPts && !std::isnan(reading.clock)) {
    const int64_t userStart = FStartTime;
    const int64_t limit = userStart != kNoPts ? userStart + playTime : playTime;
    if (position >= limit) DoRepeatAction();
  }
}
