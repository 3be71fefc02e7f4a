// The names FFmpeg is handed: addresses and file names in the form it opens them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Converted names are limited to what FFmpeg's fixed name buffers hold, zero included.
inline constexpr std::size_t kMaxFFmpegNameBytes = 2048;

// Whether a name's extension is one of the still-image extensions FFmpeg reads as an
// image sequence (letter case ignored).
bool IsStillImageName(const std::string& name);
// The 8-bit form FFmpeg expects of a UTF-8 address or file name: UTF-8, except a
// still-image file name, which goes in the locale's code page (the same bytes under a
// UTF-8 locale). Empty when the converted name does not fit kMaxFFmpegNameBytes: callers
// refuse the open rather than hand FFmpeg a cut name.
std::optional<std::string> NameToFFmpeg(const std::string& name);
std::string NameFromFFmpeg(const std::string& name);
