/*
 * Holds the switch in one atomic boolean, on until first cleared.
 */
#include "medialib/EventSync.h"

#include <atomic>

namespace {
std::atomic<bool> gEventSync{true};
}  // namespace

bool EventSyncEnabled() { return gEventSync.load(); }
void SetEventSyncEnabled(bool value) { gEventSync.store(value); }
