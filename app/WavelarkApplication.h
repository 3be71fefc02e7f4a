// The application object. Every event handler of the program runs inside notify(), so an
// error escaping a handler is caught here, in one place, shown in an error box with its own
// message, and the program keeps running.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

class TWavelarkApplication : public QApplication {
  Q_OBJECT

 public:
  using TErrorBox = std::function<void(const QString& message)>;

  TWavelarkApplication(int& argc, char** argv);

  // Where escaped errors are shown; without one they are written to standard error.
  void SetErrorBox(TErrorBox errorBox);
  // Shows an error that a handler did not catch.
  void ShowError(const QString& message);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TErrorBox FErrorBox;
};

// Shows an error that ended a handler in the application's error box: the one path for
// errors caught by notify() and by Guarded().
void ShowEscapedError(const std::exception_ptr& error);

// A handler for connect() that stops its own error at its edge and shows it like notify()
// would. Qt's own frames are not built to pass exceptions on, so an error unwinding through
// them skips their clean-up; handlers we wire go through this.
template <class Fn>
auto Guarded(Fn handler) {
  return [handler = std::move(handler)]() {
    try {
      handler();
    } catch (...) {
      ShowEscapedError(std::current_exception());
    }
  };
}

// The program's common font: "微軟正黑體" 13 px, with a Traditional Chinese face that exists on
// Linux as the fallback.
QFont WavelarkFont();
