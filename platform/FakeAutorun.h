/*
 * Autorun for tests: a single entry in memory. HasRights false makes reads come back empty and
 * makes writes and deletes fail.
 */
#pragma once

#include "platform/Autorun.h"

class TFakeAutorun final : public TAutorun {
public:
  QString ReadEntry() const override { return HasRights ? Entry : QString(); }
  bool WriteEntry(const QString& exePath) override {
    if (!HasRights)
      return false;
    Entry = exePath;
    return true;
  }
  bool DeleteEntry() override {
    if (!HasRights || Entry.isEmpty())
      return false;
    Entry.clear();
    return true;
  }

  QString Entry;
  bool HasRights = true;
};
