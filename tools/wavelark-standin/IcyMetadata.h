// ICY metadata as Icecast and SHOUTcast send it to a client that asked with
// "Icy-MetaData: 1": after every kIcyMetaInt bytes of audio, one length byte (in units of
// 16 bytes) and that many bytes of "StreamTitle='...';", padded with NULs.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t kIcyMetaInt = 8192;

// The block carrying the title, length byte included.
std::string IcyMetadataBlock(const std::string& titleBytes);
