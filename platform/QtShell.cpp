/*
 * Hands web addresses to QDesktopServices and text files to the desktop's text-editor lookup.
 */
#include "platform/QtShell.h"

#include "platform/XdgDefaultApplication.h"

#include <QDesktopServices>

bool TQtShell::Open(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool TQtShell::OpenInEditor(const QString& path) { return OpenInTextEditor(path); }
