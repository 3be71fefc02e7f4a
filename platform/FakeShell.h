/*
 * Shell for tests: records each URL opened and each path sent to the editor, and answers every
 * call with Succeeds.
 */
#pragma once

#include "platform/Shell.h"

#include <QList>
#include <QStringList>

class TFakeShell final : public TShell {
public:
  bool Open(const QUrl& url) override {
    Opened.append(url);
    return Succeeds;
  }

  bool OpenInEditor(const QString& path) override {
    Edited.append(path);
    return Succeeds;
  }

  QList<QUrl> Opened;
  QStringList Edited;
  bool Succeeds = true;
};
