// Hooks every opening of a format context's inputs: the first, and the playlists and
// segments a live playlist opens on its own.
// - The first chooses the format of a live stream without the long probe
//   (LiveFormatChoice.h), unless a format is forced.
// - Every one over HTTP or HTTPS asks for TCP_NODELAY. A request goes out in more than one
//   small write (over TLS: the handshake's last message, then the request), and with Nagle's
//   algorithm the later one waits for the server's delayed acknowledgement, up to 40 ms a
//   connection; a live playlist opens a connection for each segment.
#pragma once

#include "medialib/FFFunctions.h"

class TInputOpenHook {
 public:
  // Hooks ic's opens; the hook must outlive ic.
  TInputOpenHook(AVFormatContext* ic, bool chooseFormat);
  TInputOpenHook(const TInputOpenHook&) = delete;
  TInputOpenHook& operator=(const TInputOpenHook&) = delete;

 private:
  static int Open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);

  decltype(AVFormatContext::io_open) FDefaultOpen;
  bool FChooseFormat;
};
