// The desktop's default application for a MIME type, found as the freedesktop.org rules for
// MIME applications find it (mimeapps.list in the configuration and data folders, the
// desktop's own lists first, then the applications that name the type), and the command
// that opens a file with it. No desktop library is asked, so every desktop is served alike.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The full path of the default application's desktop file; nullopt when none is installed
// (or none can be started: no program, or one for a terminal and no terminal).
std::optional<QString> DefaultApplicationFor(const QString& mimeType);

// The program and its arguments that open `filePath` with the application of `desktopFile`,
// from its Exec line: the file takes the place of %f, %F, %u or %U, or comes last when there
// is none. Empty when the entry cannot be started.
QStringList OpenFileCommand(const QString& desktopFile, const QString& filePath);

// Starts the default application for "text/plain" on `filePath` without waiting for it.
// False when there is none or it could not be started.
bool OpenInTextEditor(const QString& filePath);
