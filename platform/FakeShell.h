#pragma once

#include "platform/Shell.h"

#include <QList>

class TFakeShell final : public TShell {
public:
  bool Open(const QUrl& url) override {
    Opened.append(url);
    return Succeeds;
  }

  QList<QUrl> Opened;
  bool Succeeds = true;
};
