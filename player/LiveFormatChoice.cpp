#include "player/LiveFormatChoice.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// A second of 128 kbit/s MP3: enough frames in a row to be sure, and a burst holds it.
constexpr unsigned kLiveProbeBytes = 16 * 1024;

struct TTypeFormat {
  std::string_view ContentType;
  const char* Format;
};

constexpr TTypeFormat kTypeFormats[] = {
    {"audio/mpeg", "mp3"},      {"audio/mp3", "mp3"},       {"audio/mpeg3", "mp3"},
    {"audio/x-mpeg", "mp3"},    {"audio/aac", "aac"},       {"audio/aacp", "aac"},
    {"audio/x-aac", "aac"},     {"audio/x-aacp", "aac"},    {"audio/ogg", "ogg"},
    {"application/ogg", "ogg"}, {"audio/x-ogg", "ogg"},
};

}  // namespace

const AVInputFormat* FormatForContentType(std::string_view contentType) {
  contentType = contentType.substr(0, contentType.find(';'));
  std::string type;
  for (const char c : contentType) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isspace(byte)) type += static_cast<char>(std::tolower(byte));
  }
  const auto it = std::find_if(std::begin(kTypeFormats), std::end(kTypeFormats),
                               [&](const TTypeFormat& entry) { return entry.ContentType == type; });
  return it == std::end(kTypeFormats) ? nullptr : fn::av_find_input_format(it->Format);
}

const AVInputFormat* ChooseLiveFormat(AVFormatContext* s, AVIOContext* pb, const char* url) {
  uint8_t* contentType = nullptr;
  if (fn::av_opt_get(pb, "mime_type", AV_OPT_SEARCH_CHILDREN, &contentType) >= 0 && contentType) {
    const AVInputFormat* named = FormatForContentType(reinterpret_cast<const char*>(contentType));
    fn::av_free(contentType);
    if (named) return named;
  }
  if (pb->seekable) return nullptr;
  // The probe puts back what it read; with no answer the full probe runs after all.
  const AVInputFormat* probed = nullptr;
  if (fn::av_probe_input_buffer2(pb, &probed, url, s, 0, kLiveProbeBytes) < 0) return nullptr;
  return probed;
}
