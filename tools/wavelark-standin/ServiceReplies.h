// Bodies of the web services' replies. The player picks values out of them with fixed
// patterns, so the shape matters: one channel object per line, "_adc" and "programName"
// as plain JSON strings, song entries as "現在播放：...</span>" followed by white space
// and "</div>".
#pragma once

#include <string>

#include "tools/wavelark-standin/StationCatalog.h"

struct ReplyContext {
  std::string httpBase;  // "http://127.0.0.1:PORT", where the streams live
  SystemTime now;
  bool noMatch = false;  // leave out the values the player looks for
};

// A JSON string of the text (which holds no control characters).
std::string JsonString(const std::string& text);

std::string ChannelListJson(const ReplyContext& context);
std::string StreamJson(const PortalChannel& channel, const ReplyContext& context);
std::string ProgrammeJson(const PortalChannel& channel, const ReplyContext& context);
std::string UnknownChannelJson(const std::string& id);
std::string SongPageHtml(const ReplyContext& context);
// "VERSION,DATE,DOWNLOAD-ADDRESS": the player reads the first comma-separated field.
std::string VersionText(const std::string& release, const ReplyContext& context);
std::string DownloadPageHtml(const std::string& release);
std::string ErrorPageHtml(int status);

std::string HlsPlaylistAddress(const std::string& httpBase, const PortalChannel& channel);
std::string PlainStreamAddress(const std::string& httpBase, const PlainStream& stream);
