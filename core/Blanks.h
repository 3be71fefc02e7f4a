// The blanks a station name or a playlist title may carry around it: spaces and tabs only,
// so that a full-width space that is part of a title stays.
#pragma once

#include <QString>

inline bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

inline QString TrimBlanks(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlank(text.at(begin))) ++begin;
  while (end > begin && IsBlank(text.at(end - 1))) --end;
  return text.mid(begin, end - begin);
}
