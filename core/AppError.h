// The error raised by the shell's operations (a configuration write that cannot be made, a
// value that is not a number, ...). The window catches it where its event dispatch ends
// and shows what() in an error box; the text is UTF-8.
#pragma once

#include <QString>

#include <stdexcept>

class EAppError : public std::runtime_error {
public:
  explicit EAppError(const QString& message) : std::runtime_error(message.toStdString()) {}
  explicit EAppError(const std::string& message) : std::runtime_error(message) {}
  explicit EAppError(const char* message) : std::runtime_error(message) {}

  QString Message() const { return QString::fromUtf8(what()); }
};

// A configuration-file write that could not be made: "Unable to write to <full path>".
class EIniFileError : public EAppError {
public:
  using EAppError::EAppError;
};
