#include "services/ReplyDecoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace {

struct TIconvCloser {
  void operator()(void* descriptor) const { iconv_close(static_cast<iconv_t>(descriptor)); }
};
using TIconv = std::unique_ptr<void, TIconvCloser>;

TIconv OpenIconv(const char* to, const char* from) {
  iconv_t descriptor = iconv_open(to, from);
  if (descriptor == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1))) return nullptr;
  return TIconv(descriptor);
}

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

  QByteArray out(body.size() * 3 + 16, Qt::Uninitialized);
  qsizetype written = 0;
  auto* input = const_cast<char*>(body.constData());  // iconv's prototype; never written
  size_t inputLeft = static_cast<size_t>(body.size());
  const auto convert = [&](char** in, size_t* inLeft) {
    char* output = out.data() + written;
    size_t outputLeft = static_cast<size_t>(out.size() - written);
    const size_t result = iconv(static_cast<iconv_t>(converter.get()), in, inLeft, &output, &outputLeft);
    const int error = errno;
    written = output - out.data();
    return result == static_cast<size_t>(-1) ? error : 0;
  };
  const auto makeRoom = [&](qsizetype bytes) {
    if (out.size() - written < bytes) out.resize(out.size() * 2 + bytes);
  };
  while (inputLeft > 0) {
    const int error = convert(&input, &inputLeft);
    if (error == 0) break;
    if (error == E2BIG) {
      makeRoom(out.size());
    } else if (error == EILSEQ || error == EINVAL) {
      // An invalid or cut-off sequence: one replacement character, then on with the next byte.
      makeRoom(3);
      out.replace(written, 3, "\xEF\xBF\xBD");
      written += 3;
      // A stateful set may have taken the whole sequence already: nothing left to step over.
      if (inputLeft > 0) {
        ++input;
        --inputLeft;
      }
    } else {
      break;
    }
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
