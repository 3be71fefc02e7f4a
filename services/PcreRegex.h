// A compiled PCRE2 pattern with the matching rules of every extraction in the program:
// UTF-8 mode, case-sensitive, any line-break convention ends a line for ".", ASCII-only
// \s and \d, and an empty match never counts. Matching is read-only and safe to share
// between threads.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct TPcreCodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

class TPcreRegex {
 public:
  // pattern is UTF-8. A pattern that does not compile is a programming error: throws
  // std::invalid_argument with PCRE2's message.
  explicit TPcreRegex(const char* pattern);

  // Group 0 (the whole match) and every capture group of the first match, taken as they
  // stand; a group that took no part is the empty text.
  std::optional<QStringList> FirstMatch(const QString& text) const;
  // The groups of each match, each search beginning where the previous match ended.
  QList<QStringList> EveryMatch(const QString& text) const;
  // text with every match replaced by nothing.
  QString RemoveEvery(const QString& text) const;

 private:
  struct TMatch {
    size_t start;
    size_t end;
    QStringList groups;
  };
  // PCRE2 checks the whole subject's UTF-8 on every call unless told it was checked; a
  // search that walks a long reply match by match checks it once, at the first call.
  std::optional<TMatch> MatchAt(const QByteArray& subject, size_t offset, bool subjectChecked) const;

  std::unique_ptr<pcre2_code, TPcreCodeDeleter> FCode;
};
