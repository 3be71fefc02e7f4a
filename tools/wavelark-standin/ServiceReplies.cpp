/*
 * Builds reply bodies for the web services from the station catalog and a ReplyContext. Each
 * catalog reply has a noMatch branch that keeps the reply's form but leaves out the values. Stream
 * addresses hang off httpBase, and text is quoted by JsonString for JSON and EscapeHtml for HTML.
 */
#include "tools/wavelark-standin/ServiceReplies.h"

#include <cstdio>
#include <ctime>

// Only quote and backslash are escaped; every other byte, UTF-8 included, passes through
// unchanged.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

namespace {

// localtime_r fills a caller-owned tm instead of shared static storage; "HH:MM" plus NUL is 6
// bytes, within the 8.
std::string ClockText(SystemTime when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

// Quotes stay as they are, so the result suits element text rather than attribute values.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

const char* const HtmlHead =
    "<!DOCTYPE html>\n<html lang=\"zh-Hant\">\n<head>\n<meta charset=\"utf-8\">\n";

}  // namespace

std::string HlsPlaylistAddress(const std::string& httpBase, const PortalChannel& channel) {
  return httpBase + "/hls/" + channel.id + "/live.m3u8";
}

std::string PlainStreamAddress(const std::string& httpBase, const PlainStream& stream) {
  return httpBase + "/stream/" + stream.file;
}

std::string ChannelListJson(const ReplyContext& context) {
  std::string body = "{\"result\":\"success\",\"data\":[";
  // Under noMatch the data array stays empty and the body is just the header and closing brackets.
  if (!context.noMatch) {
    int order = 0;
    for (const auto& channel : PortalChannels()) {
      // A field on each side of "channel_id": the player's pattern needs both.
      body += order == 0 ? "\n" : ",\n";
      body += "{\"channel_title\":" + JsonString(channel.title) +
              ",\"channel_type\":\"radio\",\"channel_id\":" + JsonString(channel.id) +
              ",\"channel_image\":\"/images/channel/" + channel.id +
              ".png\",\"channel_order\":" + std::to_string(++order) + "}";
    }
  }
  return body + "\n]}\n";
}

std::string StreamJson(const PortalChannel& channel, const ReplyContext& context) {
  // Still names the channel, but with result fail and no "_adc".
  if (context.noMatch)
    return "{\"channel_id\":" + JsonString(channel.id) +
           ",\"result\":\"fail\",\"message\":\"stream unavailable\"}\n";
  return "{\"channel_id\":" + JsonString(channel.id) +
         ",\"channel_title\":" + JsonString(channel.title) +
         ",\"_adc\":" + JsonString(HlsPlaylistAddress(context.httpBase, channel)) +
         ",\"expires_in\":3600}\n";
}

std::string ProgrammeJson(const PortalChannel& channel, const ReplyContext& context) {
  // Here noMatch keeps result success with data null, so only programName is missing.
  if (context.noMatch)
    return "{\"channel_id\":" + JsonString(channel.id) + ",\"result\":\"success\",\"data\":null}\n";
  return "{\"channel_id\":" + JsonString(channel.id) +
         ",\"programName\":" + JsonString(ProgrammeAt(channel, context.now)) +
         ",\"host\":\"Wavelark DJ\"}\n";
}

std::string UnknownChannelJson(const std::string& id) {
  return "{\"result\":\"fail\",\"message\":\"channel not found\",\"channel_id\":" + JsonString(id) +
         "}\n";
}

std::string SongPageHtml(const ReplyContext& context) {
  std::string body =
      std::string(HtmlHead) + "<title>現在播放</title>\n</head>\n<body>\n<h1>各台現在播放</h1>\n";
  if (context.noMatch) return body + "<p>節目資訊暫停更新</p>\n</body>\n</html>\n";
  const auto& entries = SongPageEntries();
  // One clock time, from context.now, is shared by every entry.
  const std::string clock = ClockText(context.now);
  // SongAt receives both the entry and its index in the list.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Markup and a clock time inside the entry: the player strips both.
    body += "<div class=\"onair\">\n  <h2>" + EscapeHtml(entries[i].station) +
            "</h2>\n  <span class=\"song\">現在播放：<b>" +
            EscapeHtml(SongAt(entries[i], i, context.now)) + "</b> <small>" + clock +
            "</small> </span>\n</div>\n";
  }
  return body + "</body>\n</html>\n";
}

std::string VersionText(const std::string& release, const ReplyContext& context) {
  // An empty body, so the first comma-separated field is empty too.
  if (context.noMatch) return {};
  return release + ",2026-12-01," + context.httpBase + "/download";
}

std::string DownloadPageHtml(const std::string& release) {
  return std::string(HtmlHead) +
         "<title>Wavelark U 下載</title>\n</head>\n<body>\n<h1>Wavelark U " + EscapeHtml(release) +
         "</h1>\n<p>這是本機測試服務的下載頁面，沒有可下載的檔案。</p>\n</body>\n</html>\n";
}

std::string ErrorPageHtml(int status) {
  const std::string code = std::to_string(status);
  // Same English page for every status; the status appears only as its number.
  return "<!DOCTYPE html>\n<html>\n<head><title>" + code + " Error</title></head>\n<body><h1>" +
         code + " Error</h1><p>The stand-in was asked to fail.</p></body>\n</html>\n";
}
