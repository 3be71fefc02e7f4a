// Modal message boxes and the file-open dialog, behind an interface so tests can answer
// them. Main thread only; every call returns when the user has closed the box.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class TDialogs {
public:
  virtual ~TDialogs() = default;

  // The window the boxes are centred on and modal to; none is fine.
  void SetOwner(QWidget* owner) { FOwner = owner; }
  QWidget* Owner() const { return FOwner; }

  // Information box, title = the application's display name, one OK button.
  virtual void ShowInformation(const QString& text) = 0;
  // Error box, title = the application's display name, one OK button.
  virtual void ShowError(const QString& text) = 0;
  // A box without icon under the given title, one OK button.
  virtual void ShowBox(const QString& title, const QString& text) = 0;
  // Question box with Yes and No; true for Yes.
  virtual bool AskYesNo(const QString& text) = 0;
  // The chosen file's full path; "" when the user cancelled. `filter` as Qt's file dialog
  // takes it ("Programs (*.exe);;All files (*)").
  virtual QString GetOpenFileName(const QString& title, const QString& filter) = 0;
  // The full path to write to, the dialog opened on `suggested`; "" when the user cancelled.
  virtual QString GetSaveFileName(const QString& title, const QString& filter, const QString& suggested) = 0;

private:
  QPointer<QWidget> FOwner;
};
