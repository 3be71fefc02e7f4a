// Enumerations and small value types shared by the player's units.
#pragma once

#include <cstdint>

#include "medialib/FFFunctions.h"

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TRepeatType { rtNone, rtStop, rtLoop, rtPause, rtRewind, rtEnd };
enum TShowMode { smDefault, smVideo, smWaves, smRDFT, smNone };
enum Tav_sync_type { stAudio, stVideo, stExternal };
enum TErrorType { errUnknow, errVideoFilters };
enum TSeekFlag { sfBackward, sfByte, sfAny, sfFrame };
// The steps of an open once the input answered, in the order the opening thread enters
// them; osReadLoop: the open is done and reading begins.
enum TOpenStep { osProbe, osSelectStreams, osOpenDecoder, osOpenDevice, osStartDecoder, osReadLoop };

using TAudioVolume = uint8_t;  // 0..128, 128 leaves the samples unchanged

// FFmpeg's "unset" timestamp, used for positions and the player's time settings.
constexpr int64_t kNoPts = AV_NOPTS_VALUE;
// FLastRead value meaning "no blocking input operation pending".
constexpr int64_t kNoReadPending = INT64_MAX;
