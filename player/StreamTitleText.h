// The text of a title found in a stream (ICY StreamTitle, an ID3 frame), made fit to show:
// servers send whatever bytes their source sent, in no declared character set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// UTF-8 as it stands when the bytes are valid UTF-8; otherwise read as Big5 (CP950) or GBK,
// whichever reads every byte, and where both do, the one whose reading has more characters
// common in its own script (Big5 on a tie); Latin-1 when neither reads them, or when the
// reading has no common character and no two bytes beyond ASCII stand together (Für Elise).
// Always valid UTF-8.
std::string DecodeTitleBytes(std::string_view bytes);

// The decoded title with control characters removed (tabs and line breaks become a space),
// runs of spaces made one, quotes that wrap the whole title stripped, and the ends trimmed.
// Empty when nothing showable is left.
std::string CleanStreamTitle(std::string_view bytes);

// The code points of valid UTF-8 text.
std::vector<char32_t> Utf8CodePoints(std::string_view utf8);

// Appends the code point c, encoded in UTF-8.
void AppendUtf8(std::string& out, char32_t c);
