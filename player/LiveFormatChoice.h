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

// Hooks the opening of a format context's input until Release. It must stay where it is
// while avformat_open_input runs.
class TLiveFormatChoice {
 public:
  explicit TLiveFormatChoice(AVFormatContext* ic);
  TLiveFormatChoice(const TLiveFormatChoice&) = delete;
  TLiveFormatChoice& operator=(const TLiveFormatChoice&) = delete;

  // After a successful open: nested inputs (segments, playlist reloads) open as before.
  void Release(AVFormatContext* ic);

 private:
  static int Open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
  const AVInputFormat* Choose(AVFormatContext* s, AVIOContext* pb, const char* url);

  decltype(AVFormatContext::io_open) FDefaultOpen;
  bool FChosen = false;
};
