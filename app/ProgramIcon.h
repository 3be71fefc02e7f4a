// Where the program's icon is on disk, for desktop services that take a file rather than a
// theme name (the media controls' artwork).
#pragma once

#include <QString>

// A file:// URL of the installed icon (256 pixels): beside the executable as installed
// (<prefix>/bin/../share/icons/...), which a build lays out the same way, else wherever the
// desktop's data folders hold it; empty when there is none.
QString ProgramIconUrl();
