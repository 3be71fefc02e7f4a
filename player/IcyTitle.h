// The StreamTitle of an ICY metadata block, as Icecast and SHOUTcast interleave it with the
// audio: StreamTitle='Artist - Song';StreamUrl='...'; padded with NULs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The raw bytes of the title, or nothing when the block names none.
std::optional<std::string> IcyStreamTitle(std::string_view block);
