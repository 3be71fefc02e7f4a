// Dialogs answered by the test: every box is recorded instead of shown; questions and file
// dialogs take their answers from queues (No and "cancelled" when a queue is empty).
#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>

#include <functional>

class TFakeDialogs final : public TDialogs {
public:
  enum class TKind { Information, Error, Box, YesNo, OpenFile, SaveFile };
  struct TCall {
    TKind Kind;
    QString Title;  // ShowBox's title, a file dialog's title; empty otherwise
    QString Text;   // the message, or a file dialog's filter
  };

  void ShowInformation(const QString& text) override { Record({TKind::Information, {}, text}); }
  void ShowError(const QString& text) override { Record({TKind::Error, {}, text}); }
  void ShowBox(const QString& title, const QString& text) override {
    Record({TKind::Box, title, text});
  }
  bool AskYesNo(const QString& text) override {
    Record({TKind::YesNo, {}, text});
    return YesNoAnswers.isEmpty() ? false : YesNoAnswers.dequeue();
  }
  QString GetOpenFileName(const QString& title, const QString& filter) override {
    Record({TKind::OpenFile, title, filter});
    return FileAnswers.isEmpty() ? QString() : FileAnswers.dequeue();
  }
  QString GetSaveFileName(const QString& title, const QString& filter, const QString&) override {
    Record({TKind::SaveFile, title, filter});
    return FileAnswers.isEmpty() ? QString() : FileAnswers.dequeue();
  }

  // The texts of the boxes of one kind, in order.
  QStringList Texts(TKind kind) const {
    QStringList texts;
    for (const TCall& call : Calls)
      if (call.Kind == kind)
        texts.append(call.Text);
    return texts;
  }

  QList<TCall> Calls;
  QQueue<bool> YesNoAnswers;
  QQueue<QString> FileAnswers;
  // Runs after each box is recorded, e.g. to let a test look at the window meanwhile.
  std::function<void(const TCall&)> OnShown;

private:
  void Record(const TCall& call) {
    Calls.append(call);
    if (OnShown)
      OnShown(call);
  }
};
