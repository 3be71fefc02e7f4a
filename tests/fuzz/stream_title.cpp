// The title a stream carries, from any bytes: the ICY block's StreamTitle, an ID3 tag's
// title and the text made of either must come out showable. Checked another way than the
// code works: UTF-8 validity by iconv, the character classes by Qt, and the cleaning by
// running it again.
#include "FuzzSupport.h"
#include "player/IcyTitle.h"
#include "player/Id3Title.h"
#include "player/StreamTitleText.h"

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Converts the whole text to UTF-32LE in one call. The call fails only on an invalid or cut-off
// sequence, since each input byte yields at most four output bytes and the buffer has four per
// byte plus eight. An empty text counts as valid.
bool ValidUtf8ByIconv(const std::string& text) {
  const iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
  Require(converter != reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)), "iconv knows UTF-8");
  // Copied because iconv takes a non-const pointer to its input.
  std::string in = text;
  std::string out(text.size() * 4 + 8, '\0');
  char* input = in.data();
  size_t inputLeft = in.size();
  char* output = out.data();
  size_t outputLeft = out.size();
  const bool whole = iconv(converter, &input, &inputLeft, &output, &outputLeft) != static_cast<size_t>(-1);
  iconv_close(converter);
  return whole;
}

QString Shown(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The failure message carries the title in hex, because the title may not be valid UTF-8 and could
// not be shown as text.
void RequireShowable(const std::string& title, const char* what) {
  Require(ValidUtf8ByIconv(title), what, QString::fromLatin1(QByteArray::fromStdString(title).toHex()));
  const QString text = Shown(title);
  // Any character in the control category fails, whether a C0 or C1 code or DEL.
  for (const QChar c : text)
    Require(c.category() != QChar::Other_Control, "no control character is left", text);
  if (text.isEmpty()) return;
  Require(!text.front().isSpace() && !text.back().isSpace(), "the ends are trimmed", text);
  // A single quote character alone passes, because a wrapping pair needs at least two characters.
  for (const QChar quote : {QChar(u'\''), QChar(u'"')})
    Require(!(text.front() == quote && text.back() == quote && text.size() >= 2), "no quotes wrap the title", text);
  Require(!text.contains(QStringLiteral("  ")), "no run of spaces", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // Any bytes must come out as valid UTF-8, and input that is already valid must come out
  // unchanged.
  const std::string decoded = DecodeTitleBytes(bytes);
  Require(ValidUtf8ByIconv(decoded), "decoding gives UTF-8");
  if (ValidUtf8ByIconv(bytes)) Require(decoded == bytes, "UTF-8 stays as it is", Shown(bytes));

  const std::string title = CleanStreamTitle(bytes);
  RequireShowable(title, "a cleaned title is UTF-8");
  // Cleaning twice must give the same result as cleaning once.
  Require(CleanStreamTitle(title) == title, "a clean title stays as it is", Shown(title));

  // The ICY title must be a contiguous run of the input bytes.
  if (const std::optional<std::string> icy = IcyStreamTitle(bytes))
    Require(icy->size() <= bytes.size() && bytes.find(*icy) != std::string::npos,
            "the ICY title is a piece of its block", Shown(*icy));
  // An ID3 title must already be UTF-8, and cleaning it must make it showable.
  if (const std::optional<std::string> id3 = Id3Title(bytes)) {
    Require(ValidUtf8ByIconv(*id3), "an ID3 title is UTF-8", Shown(*id3));
    RequireShowable(CleanStreamTitle(*id3), "a cleaned ID3 title is UTF-8");
  }
  return 0;
}
