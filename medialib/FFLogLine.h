// Line assembly of FFmpeg's log output: FFmpeg sends a line in fragments, from any of its
// threads, so the unfinished line of each thread waits in the line queue until a fragment
// brings its line feed. Repeated lines are counted instead of delivered.
#pragma once

#include <cstdarg>

namespace fflog {

// Appends one fragment to the calling thread's line and delivers what it completes.
// The caller has passed the door (level, Active, FSkip).
void AssembleFragment(void* avcl, int level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Delivers a held repeat count and every unfinished line as it stands.
void FlushPendingLines();

}  // namespace fflog
