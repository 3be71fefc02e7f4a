// Integer-list options of FFmpeg objects.
#pragma once

#include <cstdint>

// Sets an FFmpeg binary list option from a list ended by term: counts the elements before
// the terminator and passes their bytes to av_opt_set_bin; -22 when they would exceed
// 2147483647 bytes. An empty list passes zero bytes.
int SetIntListOption(void* obj, const char* name, const void* list, unsigned elementSize,
                     uint64_t term, int searchFlags);
