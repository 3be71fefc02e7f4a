/*
 * Checks the ID3v2 header, walks the tag's frames and keeps the text of the title and artist
 * frames, then joins them as "artist - title". Sizes are big-endian; the tag size, and frame sizes
 * in 2.4, use the sync-safe form of seven bits per byte. Each text frame is decoded by its
 * encoding byte: the two UTF-16 forms are decoded here, and every other value goes through
 * DecodeTitleBytes.
 */
#include "player/Id3Title.h"

#include <cstdint>

#include "player/StreamTitleText.h"

namespace {

constexpr size_t kHeaderSize = 10;

uint32_t BigEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  // Example: bytes 01 02 give 0x0102, which is 258.
  for (size_t i = 0; i < count; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

uint32_t SyncSafe(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  // The top bit of each byte is dropped: 00 00 02 01 gives 2*128 + 1 = 257.
  for (size_t i = 0; i < 4; ++i) value = (value << 7) | (static_cast<uint8_t>(bytes[at + i]) & 0x7F);
  return value;
}

// Up to the first NUL unit; a surrogate without its partner is dropped.
std::string FromUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() >= 2) {
    const uint32_t mark = BigEndian(bytes, 0, 2);
    // A byte order mark overrides the encoding byte: FE FF read big-endian means big-endian text.
    if (mark == 0xFEFF || mark == 0xFFFE) {
      bigEndian = mark == 0xFEFF;
      bytes.remove_prefix(2);
    }
  }
  std::string out;
  char32_t high = 0;
  // An odd trailing byte, half a unit, is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const uint32_t unit = bigEndian ? BigEndian(bytes, i, 2)
                                    : (static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i]));
    if (unit == 0) break;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate is held for the next unit. If another high surrogate follows, it replaces
      // the held one.
      high = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      if (high) AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
    } else {
      AppendUtf8(out, unit);
    }
    high = 0;
  }
  return out;
}

// A text frame's first value in UTF-8.
std::string FrameText(std::string_view body) {
  if (body.empty()) return {};
  const uint8_t encoding = static_cast<uint8_t>(body.front());
  body.remove_prefix(1);
  switch (encoding) {
    case 1:
      return FromUtf16(body, false);
    case 2:
      return FromUtf16(body, true);
    // Any encoding byte other than 1 or 2 lands here, and only the text up to the first NUL is
    // decoded.
    default:  // 0 "Latin-1" or 3 UTF-8
      return DecodeTitleBytes(body.substr(0, body.find('\0')));
  }
}

}  // namespace

std::optional<std::string> Id3Title(std::string_view tag) {
  if (tag.size() < kHeaderSize || tag.substr(0, 3) != "ID3") return std::nullopt;
  const int version = static_cast<uint8_t>(tag[3]);
  if (version < 2 || version > 4) return std::nullopt;
  const uint8_t flags = static_cast<uint8_t>(tag[5]);
  // The size in the header leaves out the 10 header bytes. A size larger than the data is clamped,
  // so a cut-short tag is read as far as it goes.
  size_t end = kHeaderSize + SyncSafe(tag, 6);
  if (end > tag.size()) end = tag.size();
  size_t at = kHeaderSize;
  // Flag 0x40 marks an extended header, which is skipped before the frames. Version 2.2 has no
  // such header.
  if (version > 2 && (flags & 0x40) && at + 4 <= end) {
    // The extended header: its size counts itself in 2.4, not in 2.3.
    at += version == 4 ? SyncSafe(tag, at) : 4 + BigEndian(tag, at, 4);
  }
  const size_t idSize = version == 2 ? 3 : 4;
  const size_t frameHeader = version == 2 ? 6 : 10;
  std::optional<std::string> title, artist;
  // A zero byte where a frame id should start is padding, and it ends the walk.
  while (at + frameHeader <= end && tag[at] != '\0') {
    const std::string_view id = tag.substr(at, idSize);
    const size_t size = version == 2   ? BigEndian(tag, at + 3, 3)
                        : version == 4 ? SyncSafe(tag, at + 4)
                                       : BigEndian(tag, at + 4, 4);
    at += frameHeader;
    // A frame larger than what is left stops the walk. The loop condition keeps at no larger than
    // end, so the subtraction cannot wrap.
    if (size > end - at) break;
    const std::string_view body = tag.substr(at, size);
    // When an id repeats, the later frame replaces the earlier one.
    if (id == "TIT2" || id == "TT2") title = FrameText(body);
    if (id == "TPE1" || id == "TP1") artist = FrameText(body);
    at += size;
  }
  // An empty title or artist counts as absent, so there is never a bare " - ".
  if (title && !title->empty() && artist && !artist->empty()) return *artist + " - " + *title;
  if (title && !title->empty()) return title;
  if (artist && !artist->empty()) return artist;
  return std::nullopt;
}
