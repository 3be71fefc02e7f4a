/*
 * Walks the text once by index, treating every character at or below U+0020 as blank. Each outer
 * pass takes one field, quoted or bare, then skips blanks and at most one comma, so ",," yields an
 * empty field between them.
 */
#include "core/CommaText.h"

namespace {

constexpr QChar kQuote = u'"';
constexpr QChar kComma = u',';

}  // namespace

QStringList SplitCommaText(const QString& text) {
  const qsizetype end = text.contains(QChar(0)) ? text.indexOf(QChar(0)) : text.size();
  const auto blank = [&](qsizetype i) { return i < end && text[i].unicode() <= u' '; };
  QStringList fields;
  qsizetype i = 0;
  while (blank(i)) ++i;
  while (i < end) {
    QString field;
    if (text[i] == kQuote) {
      // Up to the closing quote, or to the end when there is none.
      for (++i; i < end; ++i) {
        if (text[i] != kQuote) {
          field += text[i];
        } else if (i + 1 < end && text[i + 1] == kQuote) {
          field += kQuote;
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      const qsizetype start = i;
      while (i < end && text[i].unicode() > u' ' && text[i] != kComma) ++i;
      field = text.mid(start, i - start);
    }
    fields.append(field);
    while (blank(i)) ++i;
    if (i < end && text[i] == kComma) {
      // Only a comma that is the very last character adds this field: "a," gives "a" and an empty
      // field, while "a, " gives only "a".
      if (i + 1 == end) fields.append(QString());
      do ++i;
      while (blank(i));
    }
  }
  return fields;
}
