#pragma once

#include "platform/Shell.h"

class TQtShell final : public TShell {
public:
  bool Open(const QUrl& url) override;
};
