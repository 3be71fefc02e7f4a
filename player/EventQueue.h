// The SDL-event ring through which quit requests and window events reach the play thread.
// 128 slots, one always free: a push into a full ring drops the oldest event.
#pragma once

#include <cstdint>

#include "medialib/DropOldestRing.h"
#include "medialib/FFFunctions.h"

// Event types of the ring beyond SDL's own quit (0x100) and window (0x200) events.
constexpr uint32_t kUserEventType = SDL_USEREVENT;         // 0x8000
constexpr uint32_t kQuitRequestType = SDL_USEREVENT + 2;   // 0x8002, data1 = the stream state
constexpr uint32_t kRefreshEventType = SDL_USEREVENT + 3;  // 0x8003
constexpr uint32_t kRefreshEventType2 = SDL_USEREVENT + 4; // 0x8004

using TEventQueue = TDropOldestRing<SDL_Event, 128>;
