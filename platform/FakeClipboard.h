#pragma once

#include "platform/Clipboard.h"

#include <mutex>

// Safe to set from any thread, as the real one is.
class TFakeClipboard final : public TClipboard {
public:
  void SetText(const QString& text) override {
    std::lock_guard lock(FLock);
    FText = text;
  }
  QString Text() const override {
    std::lock_guard lock(FLock);
    return FText;
  }

private:
  mutable std::mutex FLock;
  QString FText;
};
