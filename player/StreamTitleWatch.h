// Watches an open input for the title of what is on air: the ICY StreamTitle of a plain
// stream (the http protocol keeps the last metadata block), the timed ID3 packets of HLS,
// and the metadata updates a demuxer flags (HLS, Ogg). Read thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "medialib/FFFunctions.h"

class TStreamTitleWatch {
 public:
  // Lets the timed ID3 streams' packets through; every other stream keeps its discard.
  // connection gives the I/O context that holds the ICY metadata when it is not ic's own
  // (a live input's connection of the moment).
  explicit TStreamTitleWatch(AVFormatContext* ic, std::function<AVIOContext*()> connection = {});

  // After each packet read: the cleaned title when it differs from the last one reported.
  std::optional<std::string> Take(const AVPacket& packet);

 private:
  std::optional<std::string> IcyTitle();
  std::optional<std::string> MetadataTitle();

  AVFormatContext* FInput;
  std::function<AVIOContext*()> FConnection;
  std::string FIcyBlock;
  std::string FLastTitle;
};
