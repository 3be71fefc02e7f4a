// Chooses the input format of a live stream without the long probe. Radio servers start
// their opening burst anywhere in a frame, and FFmpeg's probe then keeps reading, up to
// 128 KiB of MP3, before it is sure: seconds of silence on a 128 kbit/s mount. The reply's
// Content-Type names the format of most radio streams; a live stream that names none is
// probed over a small window.
#pragma once

#include <string_view>

#include "medialib/FFFunctions.h"

// The demuxer a Content-Type names ("audio/mpeg" is MP3, "audio/aacp" ADTS AAC...), or null.
const AVInputFormat* FormatForContentType(std::string_view contentType);

// The format of a live stream read from its first reply: the one its Content-Type names,
// or what a probe over a small window finds when the input cannot seek; null to let
// avformat_open_input probe as it does.
const AVInputFormat* ChooseLiveFormat(AVFormatContext* s, AVIOContext* pb, const char* url);
