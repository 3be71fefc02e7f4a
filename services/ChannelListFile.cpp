/*
 * Reply text becomes channels through the site's channel-list pattern, and the file's lines are
 * rebuilt section by section. Each line is parsed into a named section with its lines, and the
 * first Radio section is removed. The rest is written out again with a fresh Radio section of
 * title=id lines appended, and ModifyIniLines writes the result back.
 */
#include "services/ChannelListFile.h"

#include "core/IniFileText.h"
#include "services/SitePatterns.h"

namespace {

// Blanks and control characters, as the file's own reader trims them.
QString TrimLine(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= u' ') ++begin;
  while (end > begin && text[end - 1].unicode() <= u' ') --end;
  return text.mid(begin, end - begin);
}

struct TSection {
  QString name;
  QStringList lines;
};

}  // namespace

QList<TChannel> ParseChannelList(const QString& reply) {
  QList<TChannel> channels;
  for (const QStringList& groups : ChannelListPattern().EveryMatch(reply))
    channels.append({groups.value(1), groups.value(2)});
  return channels;
}

QStringList LinesWithoutRadioSection(const QStringList& fileLines) {
  QList<TSection> sections;
  for (const QString& raw : fileLines) {
    const QString line = TrimLine(raw);
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      sections.append({TrimLine(line.mid(1, line.size() - 2)), {}});
      continue;
    }
    if (sections.isEmpty()) continue;  // text before the first section
    const qsizetype equals = line.indexOf(u'=');
    // A line without "=" is kept trimmed as it stands; otherwise key and value are trimmed
    // separately, so " a = b " becomes "a=b".
    if (equals < 0)
      sections.last().lines.append(line);
    else
      sections.last().lines.append(TrimLine(line.left(equals)) + u'=' + TrimLine(line.mid(equals + 1)));
  }
  for (qsizetype i = 0; i < sections.size(); ++i) {
    if (sections[i].name.compare(u"Radio", Qt::CaseInsensitive) == 0) {
      sections.removeAt(i);  // only the first: a second one stays
      break;
    }
  }
  QStringList lines;
  for (const TSection& section : sections) {
    lines.append(u'[' + section.name + u']');
    lines.append(section.lines);
    lines.append(QString());
  }
  return lines;
}

QStringList RenewedFileLines(const QStringList& fileLines, const QList<TChannel>& channels) {
  QStringList lines = LinesWithoutRadioSection(fileLines);
  lines.append(QStringLiteral("[Radio]"));
  for (const TChannel& channel : channels) lines.append(channel.title + u'=' + channel.id);
  return lines;
}

void RenewChannelListFile(const QString& path, const QList<TChannel>& channels) {
  ModifyIniLines(path, [&channels](const QStringList& lines) {
    return RenewedFileLines(lines, channels);
  });
}
