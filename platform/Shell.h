// Opening a file or a web address with the program the desktop associates with it. Does not
// wait for that program.
#pragma once

#include <QUrl>

class TShell {
public:
  virtual ~TShell() = default;

  // False when the desktop could not open it.
  virtual bool Open(const QUrl& url) = 0;
};
