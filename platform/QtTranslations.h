// Qt's own texts (the buttons of message boxes, the file dialog) in Traditional Chinese, as
// the program's are.
#pragma once

// Installs Qt's zh_TW translations into the application, which owns them from then on.
// Without the translation package installed Qt's texts stay in English; returns whether
// they were found.
bool InstallQtTranslations();
