// One owner for an iconv conversion descriptor.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <memory>

struct TIconvCloser {
  void operator()(void* descriptor) const { iconv_close(static_cast<iconv_t>(descriptor)); }
};
using TIconv = std::unique_ptr<void, TIconvCloser>;

// The descriptor converting from one character set to another, or null when iconv knows
// either set not.
inline TIconv OpenIconv(const char* to, const char* from) {
  const iconv_t descriptor = iconv_open(to, from);
  if (descriptor == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) return nullptr;
  return TIconv(descriptor);
}
