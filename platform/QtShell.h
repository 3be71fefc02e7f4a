#pragma once

#include "platform/Shell.h"

class TQtShell final : public TShell {
public:
  bool Open(const QUrl& url) override;
  // The default application for text/plain: a UTF-16 file sniffs as binary, so asking for
  // the application of its own content type finds none.
  bool OpenInEditor(const QString& path) override;
};
