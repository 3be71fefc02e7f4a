// The rings that carry log entries between threads: 128 preallocated entries, at most 127
// waiting, the oldest dropped when full, so a reporting thread never waits for the reader.
#pragma once

#include "medialib/DropOldestRing.h"
#include "medialib/FFLogItem.h"

namespace fflog {

using TLogQueue = TDropOldestRing<TLogItem, 128>;

}  // namespace fflog
