// The configuration file as a whole: decoding whatever encoding it was saved in, writing it
// back as UTF-16LE with byte-order mark, atomically, and the one lock that serialises every
// read-modify-write of it within the process.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The text of the file: UTF-16LE or UTF-16BE with byte-order mark or, told by their zero
// bytes, without one; UTF-8 with or without one; Big5 (the 8-bit text of a Traditional
// Chinese system) or, failing all of those, Latin-1. Any bytes decode without error. The
// byte-order mark is not part of the text.
QString DecodeIniBytes(const QByteArray& bytes);

// FF FE followed by the text in UTF-16LE. Line ends are left as they are in `text`.
QByteArray EncodeIniText(const QString& text);

// The decoded text of the file; empty when the file is missing or cannot be read. For
// readers only: a writer reads through ModifyIniLines, which refuses a failed read.
QString ReadIniText(const QString& path);

// The file's lines (split at CR LF, CR or LF); a final line end adds no empty line.
QStringList ReadIniLines(const QString& path);

// The one process-wide lock held by every writer across its read-modify-write of the
// configuration file (TIniFile's writes, the channel-list renewal). Never hold it while
// waiting for the main thread: the main thread takes it for its own writes.
std::mutex& IniFileLock();

// Replace the whole file with `text` (UTF-16LE with byte-order mark): a new file is written
// beside it and renamed over it, so a failure leaves the old file as it was. The old file's
// permissions are kept; a read-only file is refused. In a folder that takes no new file an
// existing file is rewritten in place, flushed to disk; a missing one cannot be created
// there. Throws EIniFileError "Unable to write to <full path>". The caller holds
// IniFileLock().
void WriteIniText(const QString& path, const QString& text);

// As WriteIniText with every line followed by CR LF.
void WriteIniLines(const QString& path, const QStringList& lines);

// Read, edit and write the file in one step under IniFileLock(): `edit` receives the
// current lines (empty for a missing file) and returns the new ones, which are written
// with CR LF after each. A file that is not yet UTF-16LE with byte-order mark is first
// copied byte for byte to "<path>.bak", unless that exists already. Throws as
// WriteIniText, also when the file is there but cannot be read whole or copied; the file
// is then unchanged.
void ModifyIniLines(const QString& path, const std::function<QStringList(QStringList)>& edit);
