// Timed ID3 metadata in an MPEG-TS segment, as HLS carries titles: the program map gains a
// metadata stream (stream type 0x15, "ID3 " in its metadata descriptor) and the segment
// one PES packet of it right after the map, stamped with the segment's first PTS.
#pragma once

#include <cstdint>
#include <string>

// An ID3v2.4 tag with one TIT2 frame: encoding 3 (UTF-8) when utf8, else encoding 0, which
// stations fill with their local character set.
std::string Id3TitleTag(const std::string& titleBytes, bool utf8);

// A copy of segment with the tag added; segment number `sequence` keeps the metadata
// stream's continuity counter running from segment to segment. The segment as it was when
// its map has no room or the tag does not fit in one packet.
std::string WithTimedId3(const std::string& segment, const std::string& tag, std::uint64_t sequence);
