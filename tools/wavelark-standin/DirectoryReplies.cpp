/*
 * Builds JSON in the shape of Radio Browser replies from a fixed station list. The list is rebuilt
 * on each call from the plain streams (without the sweep) and the portal channels. Searches filter
 * it by case-insensitive substring and whole-tag matches; click lookups find one entry by its id.
 */
#include "tools/wavelark-standin/DirectoryReplies.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "tools/wavelark-standin/ServiceReplies.h"
#include "tools/wavelark-standin/StationCatalog.h"

namespace {

struct DirectoryEntry {
  std::string uuid;
  std::string name;
  std::string url;
  std::string country;
  std::string language;
  std::string tags;  // comma-separated
  std::string codec;
  int bitrate;
  int clicks;
};

// Casting to unsigned char keeps tolower defined for bytes above 127; only ASCII letters change
// case.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// An empty part is found at position 0, so an empty search field matches every entry.
bool Contains(const std::string& text, const std::string& part) {
  return Lower(text).find(Lower(part)) != std::string::npos;
}

bool HasTag(const std::string& tags, const std::string& tag) {
  // Commas around both sides make the match whole-tag: the tags "test,mp3" become ",test,mp3,",
  // which contains ",mp3," but not ",mp,".
  return tag.empty() || ("," + Lower(tags) + ",").find("," + Lower(tag) + ",") != std::string::npos;
}

std::vector<DirectoryEntry> Entries(const std::string& httpBase) {
  std::vector<DirectoryEntry> entries;
  int number = 1;
  // Ids follow list position, so the first entry is always ...-000000000001, and an id stays the
  // same between calls as long as the catalogue does.
  const auto uuid = [&number] {
    char text[40];
    std::snprintf(text, sizeof text, "5f1e0000-0000-4000-8000-%012d", number++);
    return std::string(text);
  };
  // Click counts fall by 100 per entry from 900, which puts the list in most-clicked-first order.
  int clicks = 900;
  for (const PlainStream& stream : PlainStreams()) {
    // The sweep is a measuring programme, not a station anyone would look for.
    if (stream.sweep) continue;
    entries.push_back({uuid(), stream.title, PlainStreamAddress(httpBase, stream), "Taiwan",
                       "chinese", "test," + stream.codec, stream.codec == "mp3" ? "MP3" : "AAC",
                       128, clicks});
    clicks -= 100;
  }
  for (const PortalChannel& channel : PortalChannels()) {
    entries.push_back({uuid(), channel.title, HlsPlaylistAddress(httpBase, channel), "Taiwan",
                       "chinese", "hls,live", "AAC", 96, clicks});
    clicks -= 100;
  }
  return entries;
}

std::string EntryJson(const DirectoryEntry& entry) {
  return "{\"changeuuid\":" + JsonString(entry.uuid) + ",\"stationuuid\":" + JsonString(entry.uuid) +
         ",\"name\":" + JsonString(entry.name) + ",\"url\":" + JsonString(entry.url) +
         ",\"url_resolved\":" + JsonString(entry.url) + ",\"homepage\":\"\",\"favicon\":\"\"" +
         ",\"tags\":" + JsonString(entry.tags) + ",\"country\":" + JsonString(entry.country) +
         ",\"countrycode\":\"TW\",\"language\":" + JsonString(entry.language) +
         ",\"codec\":" + JsonString(entry.codec) + ",\"bitrate\":" + std::to_string(entry.bitrate) +
         ",\"lastcheckok\":1,\"clickcount\":" + std::to_string(entry.clicks) + "}";
}

}  // namespace

std::string DirectorySearchJson(const std::string& httpBase, const DirectorySearch& search) {
  std::string body = "[";
  std::size_t count = 0;
  for (const DirectoryEntry& entry : Entries(httpBase)) {
    // The limit counts written matches and is checked before filtering, so a limit of 0 yields
    // "[]".
    if (count == search.limit) break;
    if (!Contains(entry.name, search.name) || !Contains(entry.country, search.country) ||
        !Contains(entry.language, search.language) || !HasTag(entry.tags, search.tag))
      continue;
    body += (count++ == 0 ? "" : ",") + EntryJson(entry);
  }
  return body + "]";
}

std::optional<std::string> DirectoryClickJson(const std::string& httpBase, const std::string& uuid) {
  for (const DirectoryEntry& entry : Entries(httpBase)) {
    if (entry.uuid != uuid) continue;
    // url is the same address that the search reply lists as both url and url_resolved.
    return "{\"ok\":true,\"message\":\"retrieved station url\",\"stationuuid\":" + JsonString(entry.uuid) +
           ",\"name\":" + JsonString(entry.name) + ",\"url\":" + JsonString(entry.url) + "}";
  }
  return std::nullopt;
}
