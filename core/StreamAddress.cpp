#include "core/StreamAddress.h"

#include <QUrl>

#include <algorithm>

bool IsStreamAddress(const QString& text) {
  if (text.isEmpty() || text.size() > kStreamAddressMaxLength) return false;
  // QUrl would quietly take these in tolerant mode and turn them into something else.
  if (std::any_of(text.cbegin(), text.cend(),
                  [](QChar c) { return c.unicode() <= u' ' || c.unicode() == 0x7F || c.isSpace(); }))
    return false;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}
