#include "medialib/Terminating.h"

#include <atomic>

namespace {
std::atomic<bool> gTerminating{false};
}  // namespace

bool Terminating() { return gTerminating.load(); }
void SetTerminating(bool value) { gTerminating.store(value); }
