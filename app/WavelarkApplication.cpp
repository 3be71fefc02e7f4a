/*
 * notify wraps each event delivery in a try block and hands any exception to ShowEscapedError.
 * That function turns the exception into text and passes it to ShowError, which uses the box set
 * by SetErrorBox or else standard error.
 */
#include "app/WavelarkApplication.h"

#include <QFont>
#include <cstdio>
#include <exception>

TWavelarkApplication::TWavelarkApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TWavelarkApplication::SetErrorBox(TErrorBox errorBox) { FErrorBox = std::move(errorBox); }

void TWavelarkApplication::ShowError(const QString& message) {
  if (FErrorBox) {
    FErrorBox(message);
  } else {
    // Written in the local encoding so that a terminal shows it readably.
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

bool TWavelarkApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowEscapedError(std::current_exception());
  }
  // The handler ended with its error; the event counts as handled.
  return true;
}

void ShowEscapedError(const std::exception_ptr& error) {
  QString message;
  try {
    // Rethrowing recovers the type: a std::exception gives its what() text, and anything else
    // becomes "Unknown error".
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QStringLiteral("Unknown error");
  }
  // The cast gives null when no application object exists or it is of another class, and the
  // message then goes to standard error.
  if (auto* app = qobject_cast<TWavelarkApplication*>(QCoreApplication::instance())) {
    app->ShowError(message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

QFont WavelarkFont() {
  QFont font;
  font.setFamilies({QStringLiteral("微軟正黑體"), QStringLiteral("Noto Sans CJK TC"),
                    QStringLiteral("Noto Sans TC")});
  font.setPixelSize(13);
  return font;
}
