// Opening a file or a web address with the program the desktop associates with it. Does not
// wait for that program.
#pragma once

#include <QString>
#include <QUrl>

class TShell {
public:
  virtual ~TShell() = default;

  // False when the desktop could not open it.
  virtual bool Open(const QUrl& url) = 0;
  // Opens a local text file in the desktop's text editor, whatever its bytes look like.
  // False when there is no editor or it could not be started.
  virtual bool OpenInEditor(const QString& path) = 0;
};
