/*
 * Implements the dialog service with Qt's modal message boxes and file dialogs, each parented to
 * the widget Owner() returns. The message boxes take the application's display name as their
 * title, except ShowBox, which takes the caller's.
 */
#include "platform/QtDialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

// The box lives on the stack and is destroyed as soon as exec() returns; exec() gives the pressed
// standard button as an int, cast back here.
QMessageBox::StandardButton Show(QMessageBox::Icon icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons, QWidget* owner) {
  QMessageBox box(icon, title, text, buttons, owner);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void TQtDialogs::ShowInformation(const QString& text) {
  Show(QMessageBox::Information, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
       Owner());
}

void TQtDialogs::ShowError(const QString& text) {
  Show(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
       Owner());
}

void TQtDialogs::ShowBox(const QString& title, const QString& text) {
  Show(QMessageBox::NoIcon, title, text, QMessageBox::Ok, Owner());
}

// Only Yes counts; No, or a box closed any other way, gives false.
bool TQtDialogs::AskYesNo(const QString& text) {
  return Show(QMessageBox::Question, QGuiApplication::applicationDisplayName(), text,
              QMessageBox::Yes | QMessageBox::No, Owner()) == QMessageBox::Yes;
}

// An empty string means the dialog was cancelled; the start folder is left to Qt.
QString TQtDialogs::GetOpenFileName(const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileName(Owner(), title, QString(), filter);
}

// `suggested` goes in as Qt's directory argument, which may name a file to preselect.
QString TQtDialogs::GetSaveFileName(const QString& title, const QString& filter, const QString& suggested) {
  return QFileDialog::getSaveFileName(Owner(), title, suggested, filter);
}
