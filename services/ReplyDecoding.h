// Turning reply bytes into text: UTF-8 for the portal and version replies, the declared
// character set for the song-title page.
#pragma once

#include <QByteArray>
#include <QString>

#include "services/HttpProfile.h"

QString DecodeReply(const QByteArray& body, const QByteArray& contentType, TReplyCharset charset);

// The character set a page names: a meta tag in the page first, then the charset parameter
// of the Content-Type header; empty when neither names one.
QByteArray DeclaredCharset(const QByteArray& body, const QByteArray& contentType);

// Decodes in the named character set; an empty or unknown name reads one byte as one
// character. A byte sequence invalid in the set becomes U+FFFD.
QString DecodeInCharset(const QByteArray& body, const QByteArray& charset);
