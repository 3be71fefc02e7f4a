#include "tools/wavelark-standin/IcyMetadata.h"

#include <algorithm>

std::string IcyMetadataBlock(const std::string& titleBytes) {
  // The length byte counts at most 255 units of 16 bytes.
  std::string text = "StreamTitle='" + titleBytes.substr(0, 4000) + "';";
  const std::size_t units = std::min<std::size_t>(255, (text.size() + 15) / 16);
  text.resize(units * 16, '\0');
  return static_cast<char>(units) + text;
}
