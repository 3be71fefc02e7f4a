// Splitting an MP3 (MPEG-1 Layer III) or ADTS AAC byte stream into its frames, so that a
// whole number of them can be served as a seamless loop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The frames of bytes in order; nothing when bytes is not a clean run of frames of codec
// ("mp3" or "aac") from its first byte to its last.
std::optional<std::vector<std::string_view>> SplitFrames(std::string_view bytes,
                                                         const std::string& codec);
