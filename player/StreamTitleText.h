// The text of a title found in a stream (ICY StreamTitle, an ID3 frame), made fit to show:
// servers send whatever bytes their source sent, in no declared character set.
#pragma once

#include <string>
#include <string_view>

// UTF-8 as it stands when the bytes are valid UTF-8; otherwise read as Big5 (CP950), then
// GBK, then Latin-1, the first that reads every byte winning. Always valid UTF-8.
std::string DecodeTitleBytes(std::string_view bytes);

// The decoded title with control characters removed (tabs and line breaks become a space),
// runs of spaces made one, quotes that wrap the whole title or stand unmatched at either end
// stripped, and the ends trimmed. Empty when nothing showable is left.
std::string CleanStreamTitle(std::string_view bytes);

// Appends the code point c, encoded in UTF-8.
void AppendUtf8(std::string& out, char32_t c);
