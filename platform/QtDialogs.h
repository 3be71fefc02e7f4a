/*
 * Declares the Qt implementation of the dialog service; each method opens a modal dialog and
 * returns only once the user has closed it.
 */
#pragma once

#include "platform/Dialogs.h"

class TQtDialogs final : public TDialogs {
public:
  void ShowInformation(const QString& text) override;
  void ShowError(const QString& text) override;
  void ShowBox(const QString& title, const QString& text) override;
  bool AskYesNo(const QString& text) override;
  QString GetOpenFileName(const QString& title, const QString& filter) override;
  QString GetSaveFileName(const QString& title, const QString& filter, const QString& suggested) override;
};
