// The player's settings as one playback reads them: copied once as its open begins, so the
// engine's threads never read a property the caller may be changing meanwhile. What acts
// live on a running playback (volume, mute, the audio hook, pause, repeat, play time) stays
// with the player.
#pragma once

#include <cstdint>
#include <string>

#include "player/FFHandles.h"
#include "player/PlayerTypes.h"

struct TPlaybackSettings {
  // The input.
  bool genpts = false;
  bool findStreamInfo = true;
  int64_t startTime = kNoPts;
  std::string audioSpecifier;
  bool disableAudio = false;
  bool disableVideo = false;
  bool disableDisplay = false;
  int infiniteBuffer = -1;
  bool checkIOEOF = true;
  bool checkIOERR = true;
  bool negativeOneAsEOF = true;
  bool openInCallerThread = false;
  // A heard live stream whose connection is lost connects again under the demuxer.
  bool liveReconnect = true;
  Tav_sync_type syncType = stAudio;
  // The decoder and its filters.
  std::string audioCodec;
  int lowres = 0;
  bool fast = false;
  bool disableAudioFilter = false;
  std::string audioFilters;
  int filterThreads = 0;
  bool resetFilterAfterSeeking = false;
  // The device.
  std::string audioDevice;
  int allowedChanges = 0;
  // The option holder's dictionaries.
  TDictHolder formatOpts;
  TDictHolder codecOpts;
  std::string swrOpts;  // "key=value:key=value"
};
