// The song page's character set and decoding on any reply. The input is the Content-Type
// header's value, a line feed, then the body; without a line feed it is all body. Its first
// byte also picks one more character set to decode the body in, so that the stateful and
// multi-byte sets are reached whatever the page declares.
#include "FuzzSupport.h"
#include "services/ReplyDecoding.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <cstdint>

namespace {

const char* const kCharsets[] = {
    "big5", "big5-hkscs", "cp950", "utf-8", "utf-16", "utf-16le", "utf-7", "ucs-4",
    "iso-2022-jp", "iso-2022-cn-ext", "gb18030", "euc-tw", "shift_jis", "iso-8859-1",
    "tscii", "no-such-charset",
};

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
         c == ':';
}

std::optional<QString> StrictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input = InputBytes(data, size);
  const qsizetype lineEnd = input.indexOf('\n');
  const QByteArray contentType = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
  const QByteArray body = lineEnd < 0 ? input : input.mid(lineEnd + 1);

  const QByteArray declared = DeclaredCharset(body, contentType);
  Require(std::all_of(declared.cbegin(), declared.cend(), IsNameByte),
          "a declared character set is a lower-case name", QString::fromLatin1(declared));
  Require(declared.isEmpty() || body.toLower().contains(declared) || contentType.toLower().contains(declared),
          "a declared character set is named by the page", QString::fromLatin1(declared));
  Require(DecodeReply(body, contentType, TReplyCharset::rcDeclared) == DecodeInCharset(body, declared),
          "a song page is decoded in the set it declares");
  Require(DecodeReply(body, contentType, TReplyCharset::rcUtf8) == QString::fromUtf8(body),
          "the portal's replies are UTF-8 whatever they declare");

  const QByteArray picked = size == 0 ? QByteArray() : QByteArray(kCharsets[data[0] % std::size(kCharsets)]);
  const QString decoded = DecodeInCharset(body, picked);
  // Where the answer is known without iconv, it must agree.
  if (picked == "iso-8859-1" || picked == "no-such-charset")
    Require(decoded == QString::fromLatin1(body), "one byte is one character");
  if (const auto utf8 = StrictUtf8(body); utf8 && picked == "utf-8")
    Require(decoded == *utf8, "valid UTF-8 decodes as it stands");
  Require(DecodeInCharset(body, QByteArray()) == QString::fromLatin1(body),
          "no character set reads one byte as one character");
  return 0;
}
