/*
 * Declares the clipboard service that sits on top of Qt's application clipboard.
 */
#pragma once

#include "platform/Clipboard.h"

class TQtClipboard final : public TClipboard {
public:
  void SetText(const QString& text) override;
  QString Text() const override;
};
