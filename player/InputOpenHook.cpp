/*
 * Swaps the context's io_open for a static function that finds its hook through s->opaque, adds
 * tcp_nodelay to HTTP and HTTPS opens, and then calls the saved default open.
 */
#include "player/InputOpenHook.h"

#include <cstring>

#include "player/LiveFormatChoice.h"

TInputOpenHook::TInputOpenHook(AVFormatContext* ic, bool chooseFormat)
    : FDefaultOpen(ic->io_open), FChooseFormat(chooseFormat) {
  ic->opaque = this;
  ic->io_open = Open;
}

int TInputOpenHook::Open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                         AVDictionary** options) {
  auto* self = static_cast<TInputOpenHook*>(s->opaque);
  const bool overHttp = std::strncmp(url, "http:", 5) == 0 || std::strncmp(url, "https:", 6) == 0;
  // A tcp_nodelay the caller already set, whatever its value, is left alone.
  if (overHttp && options && !fn::av_dict_get(*options, "tcp_nodelay", nullptr, AV_DICT_MATCH_CASE))
    fn::av_dict_set(options, "tcp_nodelay", "1", 0);
  const int result = self->FDefaultOpen(s, pb, url, flags, options);
  // Only the first open decides: avformat_open_input skips its own probe when a format is
  // set by then.
  if (result < 0 || !self->FChooseFormat || s->iformat) return result;
  // Cleared before choosing, so every later open, of playlists or segments, only passes through.
  self->FChooseFormat = false;
  s->iformat = ChooseLiveFormat(s, *pb, url);
  return result;
}
