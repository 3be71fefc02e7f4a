/*
 * Three string helpers with no shared state, each working on its argument alone.
 */
#include "app/StationWrite.h"

#include <QUrl>

QString SectionForAddress(const QString& address) {
  return QUrl(address).path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive)
             ? QStringLiteral("AppleHLS")
             : QStringLiteral("OtherRadio");
}

QString StationKeyFor(const QString& name) {
  QString key = name;
  // The full-width sign keeps the name readable; an empty name gives an empty key.
  key.replace(u'=', u'＝');
  key = key.trimmed();
  while (key.startsWith(u'[') || key.startsWith(u';')) key = key.mid(1).trimmed();
  return key;
}

QString FreeStationName(const QString& name, const QStringList& taken) {
  QString candidate = name;
  // With "A" and taken {"a", "A (2)"} the case-blind check yields "A (3)".
  for (int number = 2; taken.contains(candidate, Qt::CaseInsensitive); ++number)
    candidate = QStringLiteral("%1 (%2)").arg(name).arg(number);
  return candidate;
}
