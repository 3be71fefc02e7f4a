// How the channel-list renewal rewrites the configuration file: the file tidied as an INI
// file without its first "Radio" section, then a new "[Radio]" section at the end holding the
// portal's channels as received.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct TChannel {
  QString title;
  QString id;
};

// The channels of a channel-list reply, in reply order; titles and ids as they stand.
QList<TChannel> ParseChannelList(const QString& reply);

// The file's lines tidied: trimmed, comments (";"), blank lines and lines before the first
// section dropped, blanks around the first "=" removed, the first section named "Radio" in
// any letter case removed, and one empty line after every section.
QStringList LinesWithoutRadioSection(const QStringList& fileLines);

// The whole renewed file: the tidied lines, "[Radio]", then "title=id" for every channel.
QStringList RenewedFileLines(const QStringList& fileLines, const QList<TChannel>& channels);

// Rewrites the file at `path` as RenewedFileLines says, read and written the way every
// writer of the file does it (ModifyIniLines); a missing file is created. Throws
// EIniFileError when the file cannot be read or written, and the file is then untouched.
void RenewChannelListFile(const QString& path, const QList<TChannel>& channels);
