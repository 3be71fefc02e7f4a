#include "services/ReplyDecoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "medialib/IconvHandle.h"

namespace {

// How much of a body goes to iconv at once, and the most UTF-8 any set makes of one byte
// (TSCII: four characters of three bytes each).
constexpr qsizetype kSliceBytes = 4096;
constexpr qsizetype kMostBytesPerByte = 16;

bool IsCharsetNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ':';
}

// The value of "charset=..." in lower-cased text such as a meta tag or a Content-Type.
QByteArray CharsetParameter(const QByteArray& text) {
  qsizetype pos = 0;
  while ((pos = text.indexOf("charset", pos)) >= 0) {
    pos += 7;
    qsizetype i = pos;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '"' || text[i] == '\''))
      ++i;
    qsizetype end = i;
    while (end < text.size() && IsCharsetNameByte(text[end])) ++end;
    if (end > i) return text.mid(i, end - i);
  }
  return {};
}

}  // namespace

QByteArray DeclaredCharset(const QByteArray& body, const QByteArray& contentType) {
  const QByteArray lower = body.toLower();  // ASCII only: a search copy, never decoded
  qsizetype pos = 0;
  while ((pos = lower.indexOf("<meta", pos)) >= 0) {
    qsizetype end = lower.indexOf('>', pos);
    if (end < 0) end = lower.size();
    const QByteArray charset = CharsetParameter(lower.mid(pos, end - pos));
    if (!charset.isEmpty()) return charset;
    pos = end;
  }
  return CharsetParameter(contentType.toLower());
}

QString DecodeInCharset(const QByteArray& body, const QByteArray& charset) {
  if (charset.isEmpty()) return QString::fromLatin1(body);
  TIconv converter = OpenIconv("UTF-8", charset.constData());
  if (!converter) return QString::fromLatin1(body);

  QByteArray out;
  qsizetype written = 0;
  const auto makeRoom = [&](qsizetype bytes) {
    if (out.size() - written < bytes) out.resize(std::max(out.size() * 2, written + bytes));
  };
  const auto convert = [&](char** in, size_t* inLeft) {
    char* output = out.data() + written;
    size_t outputLeft = static_cast<size_t>(out.size() - written);
    const size_t result = iconv(static_cast<iconv_t>(converter.get()), in, inLeft, &output, &outputLeft);
    const int error = errno;
    written = output - out.data();
    return result == static_cast<size_t>(-1) ? error : 0;
  };
  auto* input = const_cast<char*>(body.constData());  // iconv's prototype; never written
  const char* const end = body.constData() + body.size();
  while (input < end) {
    // A slice at a time, with room for all it can make: glibc's TSCII drops characters when
    // the room runs out between the characters of one byte, so it must never run out.
    const char* const sliceStart = input;
    size_t sliceLeft = static_cast<size_t>(std::min<qsizetype>(kSliceBytes, end - input));
    makeRoom(static_cast<qsizetype>(sliceLeft) * kMostBytesPerByte + 64);
    const int error = convert(&input, &sliceLeft);
    if (error == 0 || error == E2BIG) continue;  // a set that makes even more: more room
    // A sequence cut by the slice's end: the next slice holds the rest of it.
    if (error == EINVAL && input + sliceLeft < end && input > sliceStart) continue;
    if (error != EILSEQ && error != EINVAL) break;
    // An invalid or cut-off sequence: one replacement character, then on with the next byte.
    makeRoom(3);
    out.replace(written, 3, "\xEF\xBF\xBD");
    written += 3;
    // A stateful set may have taken the whole sequence already: nothing left to step over.
    if (sliceLeft > 0) ++input;
  }
  makeRoom(64);
  convert(nullptr, nullptr);  // the closing shift sequence of a stateful set
  out.truncate(written);
  return QString::fromUtf8(out);
}

QString DecodeReply(const QByteArray& body, const QByteArray& contentType, TReplyCharset charset) {
  if (charset == TReplyCharset::rcUtf8) return QString::fromUtf8(body);
  return DecodeInCharset(body, DeclaredCharset(body, contentType));
}
