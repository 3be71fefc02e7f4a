/*
 * Sets a binary FFmpeg option from a terminated list, refusing byte counts an int cannot carry.
 */
#include "medialib/IntListOption.h"

#include <cerrno>
#include <climits>

#include "medialib/FFFunctions.h"

int SetIntListOption(void* obj, const char* name, const void* list, unsigned elementSize,
                     uint64_t term, int searchFlags) {
  const unsigned count = fn::av_int_list_length_for_size(elementSize, list, term);
  // Widened first: 600000000 four-byte elements make 2400000000 bytes, above INT_MAX, so EINVAL.
  const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
  if (bytes > static_cast<uint64_t>(INT_MAX)) return AVERROR(EINVAL);
  return fn::av_opt_set_bin(obj, name, static_cast<const uint8_t*>(list), static_cast<int>(bytes),
                            searchFlags);
}
