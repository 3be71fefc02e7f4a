// The song page's character set and decoding on any reply, checked against iconv run once on
// the whole body. The input is the Content-Type header's value, a line feed, then the body;
// without a line feed it is all body. Besides the set the page declares, every body is
// decoded in sixteen more (stateful, multi-byte, unknown), so that all of them are reached
// whatever the page declares.
#include "FuzzSupport.h"
#include "services/ReplyDecoding.h"

#include <QRegularExpression>

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

const char* const kCharsets[] = {
    "big5", "big5-hkscs", "cp950", "utf-8", "utf-16", "utf-16le", "utf-7", "ucs-4",
    "iso-2022-jp", "iso-2022-cn-ext", "gb18030", "euc-tw", "shift_jis", "iso-8859-1",
    "tscii", "no-such-charset",
};

constexpr char16_t kReplacement = u'\uFFFD';

// The set a page names, found another way than the program finds it: a pattern over the
// bytes read one to one, the first meta tag that names a set winning over the header.
QByteArray NamedCharset(const QByteArray& body, const QByteArray& contentType) {
  static const QRegularExpression inMeta(
      QStringLiteral(R"(<meta[^>]*?charset[ \t]*=[ \t"']*([a-z0-9_.:-]+))"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression inHeader(
      QStringLiteral(R"(charset[ \t]*=[ \t"']*([a-z0-9_.:-]+))"), QRegularExpression::CaseInsensitiveOption);
  QRegularExpressionMatch match = inMeta.match(QString::fromLatin1(body));
  if (!match.hasMatch()) match = inHeader.match(QString::fromLatin1(contentType));
  return match.hasMatch() ? match.captured(1).toLower().toLatin1() : QByteArray();
}

QString OneCharacterPerByte(const QByteArray& bytes) {
  QString text;
  for (const char byte : bytes) text.append(QChar(static_cast<uchar>(byte)));
  return text;
}

// What iconv makes of the whole body in one call, into UTF-16: the text up to the first
// sequence that is invalid or cut off, and whether there was one. Nothing when iconv does
// not know the set or none is named.
struct TIconvReading {
  QString Text;
  bool Whole = false;
};

std::optional<TIconvReading> ReadWithIconv(const QByteArray& body, const QByteArray& charset) {
  if (charset.isEmpty()) return std::nullopt;  // iconv would take the locale's set
  const iconv_t converter = iconv_open("UTF-16LE", charset.constData());
  if (converter == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) return std::nullopt;
  // A byte of any of the sets makes at most a few characters.
  QByteArray out(body.size() * 16 + 64, Qt::Uninitialized);
  auto* input = const_cast<char*>(body.constData());
  size_t inputLeft = static_cast<size_t>(body.size());
  char* output = out.data();
  size_t outputLeft = static_cast<size_t>(out.size());
  bool whole = iconv(converter, &input, &inputLeft, &output, &outputLeft) != static_cast<size_t>(-1);
  Require(whole || errno != E2BIG, "room for iconv's text", QString::fromLatin1(charset));
  if (whole) whole = iconv(converter, nullptr, nullptr, &output, &outputLeft) != static_cast<size_t>(-1);
  iconv_close(converter);
  // Copied as they stand: Qt's UTF-16 decoder would take a leading U+FFFE for a byte-order mark.
  QString text((output - out.data()) / 2, Qt::Uninitialized);
  std::memcpy(text.data(), out.constData(), static_cast<size_t>(text.size()) * 2);
  // A byte-order mark that opens the text is a signature, not a character of the page: the
  // program drops one, as browsers do, whatever set carried it.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return TIconvReading{text, whole};
}

// A body valid in the set reads as iconv reads it; an invalid one as far as iconv got, then
// one replacement character; an unknown set one character per byte.
void RequireDecodedAsIconvDoes(const QString& decoded, const QByteArray& body, const QByteArray& charset,
                               const char* what) {
  const QString detail = QString::fromLatin1(charset) + QStringLiteral(": ") + decoded;
  const std::optional<TIconvReading> reading = ReadWithIconv(body, charset);
  if (!reading) {
    Require(decoded == OneCharacterPerByte(body), what, detail);
  } else if (reading->Whole) {
    Require(decoded == reading->Text, what, detail + QStringLiteral("\niconv reads: ") + reading->Text);
  } else {
    Require(decoded.startsWith(reading->Text) && decoded.size() > reading->Text.size() &&
                decoded.at(reading->Text.size()) == kReplacement,
            what, detail + QStringLiteral("\niconv read as far as: ") + reading->Text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input = InputBytes(data, size);
  const qsizetype lineEnd = input.indexOf('\n');
  const QByteArray contentType = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
  const QByteArray body = lineEnd < 0 ? input : input.mid(lineEnd + 1);

  const QByteArray declared = DeclaredCharset(body, contentType);
  Require(declared == NamedCharset(body, contentType), "the declared set is the one the page names",
          QString::fromLatin1(declared) + QStringLiteral(" / ") +
              QString::fromLatin1(NamedCharset(body, contentType)));
  RequireDecodedAsIconvDoes(DecodeReply(body, contentType, TReplyCharset::rcDeclared), body, declared,
                            "a song page is decoded in the set it declares");
  RequireDecodedAsIconvDoes(DecodeReply(body, contentType, TReplyCharset::rcUtf8), body, "utf-8",
                            "the portal's replies are UTF-8 whatever they declare");

  for (const char* charset : kCharsets)
    RequireDecodedAsIconvDoes(DecodeInCharset(body, charset), body, charset, "decoded as iconv reads it");
  Require(DecodeInCharset(body, QByteArray()) == OneCharacterPerByte(body),
          "no character set reads one byte as one character");
  return 0;
}
