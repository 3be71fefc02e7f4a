// The SDL-event ring through which quit requests and window events reach the play thread.
// 128 slots, one always free: a push into a full ring drops the oldest event.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "medialib/FFFunctions.h"
#include "player/ManualResetEvent.h"

// Event types of the ring beyond SDL's own quit (0x100) and window (0x200) events.
constexpr uint32_t kUserEventType = SDL_USEREVENT;         // 0x8000
constexpr uint32_t kQuitRequestType = SDL_USEREVENT + 2;   // 0x8002, data1 = the stream state
constexpr uint32_t kRefreshEventType = SDL_USEREVENT + 3;  // 0x8003
constexpr uint32_t kRefreshEventType2 = SDL_USEREVENT + 4; // 0x8004

class TEventQueue {
 public:
  static constexpr int kSlots = 128;

  void Push(const SDL_Event& item);
  bool Popup(SDL_Event& item);
  // Removes the oldest event of the type, closing the gap.
  bool Get(SDL_Event& item, uint32_t type);
  void Reset();
  TManualResetEvent& Event() { return FEvent; }

 private:
  std::mutex FLock;
  TManualResetEvent FEvent{false};
  int FHeader = 0;
  int FTailer = 0;
  std::array<SDL_Event, kSlots> FList{};
};
