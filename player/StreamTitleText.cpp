#include "player/StreamTitleText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "medialib/IconvHandle.h"
#include "player/HanziFrequency.h"

namespace {

// The code point starting at bytes[i] and its length, or nothing for an invalid, overlong,
// surrogate or cut-off sequence.
struct TCodePoint {
  char32_t value;
  size_t length;
};

std::optional<TCodePoint> NextUtf8(std::string_view bytes, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return TCodePoint{lead, 1};
  size_t length;
  char32_t value;
  char32_t least;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + length > bytes.size()) return std::nullopt;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return TCodePoint{value, length};
}

bool ValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const std::optional<TCodePoint> point = NextUtf8(bytes, i);
    if (!point) return false;
    i += point->length;
  }
  return true;
}

// The whole text in the set, or nothing when a byte sequence is invalid or cut off.
std::optional<std::string> ConvertStrictly(std::string_view bytes, const char* charset) {
  const TIconv converter = OpenIconv("UTF-8", charset);
  if (!converter) return std::nullopt;
  // A byte of a double-byte set makes at most three bytes of UTF-8.
  std::string out(bytes.size() * 3 + 4, '\0');
  std::vector<char> in(bytes.begin(), bytes.end());
  char* input = in.data();
  size_t inputLeft = in.size();
  char* output = out.data();
  size_t outputLeft = out.size();
  if (iconv(static_cast<iconv_t>(converter.get()), &input, &inputLeft, &output, &outputLeft) == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outputLeft);
  return out;
}

// No two bytes beyond ASCII in a row: how single-byte text looks, while a double-byte
// character of Big5 or GBK mostly has both bytes beyond ASCII.
bool HighBytesStandAlone(std::string_view bytes) {
  for (size_t i = 1; i < bytes.size(); ++i)
    if (static_cast<uint8_t>(bytes[i - 1]) >= 0x80 && static_cast<uint8_t>(bytes[i]) >= 0x80) return false;
  return true;
}

std::string FromLatin1(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) AppendUtf8(out, static_cast<uint8_t>(c));
  return out;
}

bool IsQuote(char32_t c) { return c == U'\'' || c == U'"'; }

// Unicode's space separators and line and paragraph separators.
bool IsSpace(char32_t c) {
  return c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

void Trim(std::vector<char32_t>& text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  const auto first = std::find_if(text.begin(), text.end(), [](char32_t c) { return !IsSpace(c); });
  text.erase(text.begin(), first);
}

// The quotes a doubled ICY framing leaves ('Title', "'Title'"), pair by pair. A quote at one
// end alone is the title's own (Fishin', 'Til, 12"); a title of quotes alone shows nothing.
void StripWrappingQuotes(std::vector<char32_t>& text) {
  Trim(text);
  while (text.size() >= 2 && IsQuote(text.front()) && text.front() == text.back()) {
    text.erase(text.begin());
    text.pop_back();
    Trim(text);
  }
  if (std::all_of(text.begin(), text.end(), IsQuote)) text.clear();
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::vector<char32_t> Utf8CodePoints(std::string_view utf8) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < utf8.size();) {
    const TCodePoint point = *NextUtf8(utf8, i);
    points.push_back(point.value);
    i += point.length;
  }
  return points;
}

std::string DecodeTitleBytes(std::string_view bytes) {
  if (ValidUtf8(bytes)) return std::string(bytes);
  const std::optional<std::string> big5 = ConvertStrictly(bytes, "CP950");
  const std::optional<std::string> gbk = ConvertStrictly(bytes, "GBK");
  // Most byte pairs read in both sets; the wrong reading gives rare characters.
  const int big5Common = big5 ? CommonHanziCount(*big5, THanziScript::Traditional) : -1;
  const int gbkCommon = gbk ? CommonHanziCount(*gbk, THanziScript::Simplified) : -1;
  // So does Latin-1 text whose accented letters each precede a plain one (Für, Björk).
  if (std::max(big5Common, gbkCommon) <= 0 && HighBytesStandAlone(bytes)) return FromLatin1(bytes);
  if (gbkCommon > big5Common) return *gbk;
  if (big5) return *big5;
  return FromLatin1(bytes);
}

std::string CleanStreamTitle(std::string_view bytes) {
  std::vector<char32_t> text;
  for (const char32_t c : Utf8CodePoints(DecodeTitleBytes(bytes))) {
    if (c == U'\t' || c == U'\n' || c == U'\r') {
      if (!text.empty() && text.back() != U' ') text.push_back(U' ');
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'\uFEFF') {
      continue;
    } else if (c == U' ' && !text.empty() && text.back() == U' ') {
      continue;
    } else {
      text.push_back(c);
    }
  }
  StripWrappingQuotes(text);
  std::string out;
  for (const char32_t c : text) AppendUtf8(out, c);
  return out;
}
