// The ring through which quit requests reach the play thread, as SDL events. The audio road
// has no window, so nothing else is pushed. 128 slots, one always free: a push into a full
// ring drops the oldest event.
#pragma once

#include <cstdint>

#include "medialib/DropOldestRing.h"
#include "medialib/FFFunctions.h"

// Event types of the ring beside SDL's own quit (0x100). The user and refresh types belong
// to the display side, which the audio road lacks: the play thread passes over them.
constexpr uint32_t kUserEventType = SDL_USEREVENT;         // 0x8000
constexpr uint32_t kQuitRequestType = SDL_USEREVENT + 2;   // 0x8002, data1 = the playback to quit, or none for any
constexpr uint32_t kRefreshEventType = SDL_USEREVENT + 3;  // 0x8003
constexpr uint32_t kRefreshEventType2 = SDL_USEREVENT + 4; // 0x8004

using TEventQueue = TDropOldestRing<SDL_Event, 128>;
