// The title an ID3v2 tag carries (timed metadata of HLS): "artist - title" from its TPE1
// and TIT2 frames, or the one of them present. Versions 2.2 to 2.4.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8; frames in ID3's "Latin-1" are read as DecodeTitleBytes reads unknown bytes, since
// stations put their local character set there. Nothing when the tag has neither frame.
std::optional<std::string> Id3Title(std::string_view tag);
