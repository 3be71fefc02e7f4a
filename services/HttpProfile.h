// What one kind of request sends and how its reply is read. The request routine
// (HttpRequest.h) takes one of these and nothing else.
#pragma once

#include <QByteArray>
#include <QList>

enum class TReplyCharset {
  rcUtf8,      // the bytes are UTF-8, whatever the reply declares
  rcDeclared,  // the page's meta tag, then the Content-Type charset, else one byte per character
};

struct THttpProfile {
  QByteArray url;  // scheme, host, port, path and query, sent as they stand
  // Header lines as they go on the wire, in order. A line without a colon is sent as a line
  // of its own, right after the line before it.
  QList<QByteArray> headerLines;
  bool followRedirects = false;  // at most MaxRedirects in a row; otherwise a 3xx reply fails
  TReplyCharset charset = TReplyCharset::rcUtf8;
  long connectTimeoutMs = 0;
  long totalTimeoutMs = 0;
};

constexpr long MaxRedirects = 15;
// Replies are small text documents; anything larger than this is refused.
constexpr qsizetype MaxReplyBytes = 8 * 1024 * 1024;
