/*
 * Wraps PCRE2 compilation and matching over the UTF-8 form of a QString. The constructor compiles
 * once, and MatchAt runs one search from a byte offset, turning the ovector pairs into texts.
 * FirstMatch, EveryMatch and RemoveEvery each convert the text to UTF-8 once and drive MatchAt,
 * with the latter two moving the offset to each match's end.
 */
#include "services/PcreRegex.h"

#include <stdexcept>
#include <string>

namespace {

struct TCompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct TMatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

QString Utf8Slice(const QByteArray& subject, PCRE2_SIZE start, PCRE2_SIZE end) {
  // A group that took no part has PCRE2_UNSET offsets and gives an empty text; an end before the
  // start also gives an empty text.
  if (start == PCRE2_UNSET || end < start) return {};
  return QString::fromUtf8(subject.constData() + start, static_cast<qsizetype>(end - start));
}

}  // namespace

TPcreRegex::TPcreRegex(const char* pattern) {
  std::unique_ptr<pcre2_compile_context, TCompileContextDeleter> context(
      pcre2_compile_context_create(nullptr));
  if (!context) throw std::bad_alloc();
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // No PCRE2_UCP: \s and \d stay ASCII.
  FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                            PCRE2_UTF, &errorCode, &errorOffset, context.get()));
  if (!FCode) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof message);
    throw std::invalid_argument(std::string("Pattern does not compile at ") +
                                std::to_string(errorOffset) + ": " +
                                reinterpret_cast<const char*>(message));
  }
}

std::optional<TPcreRegex::TMatch> TPcreRegex::MatchAt(const QByteArray& subject, size_t offset,
                                                      bool subjectChecked) const {
  // Match data is created anew on each call, sized from the pattern's groups, so concurrent
  // searches share nothing they write.
  std::unique_ptr<pcre2_match_data, TMatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(FCode.get(), nullptr));
  if (!data) return std::nullopt;
  const int rc = pcre2_match(FCode.get(), reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                             static_cast<PCRE2_SIZE>(subject.size()), offset,
                             PCRE2_NOTEMPTY | (subjectChecked ? PCRE2_NO_UTF_CHECK : 0), data.get(),
                             nullptr);
  // No match, and any matching error (such as the match limit), both end the search.
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  const uint32_t pairs = pcre2_get_ovector_count(data.get());
  // The start and end are byte positions in the UTF-8 subject, which the callers use as slice
  // bounds and the next search start.
  TMatch match{ovector[0], ovector[1], {}};
  for (uint32_t i = 0; i < pairs; ++i)
    match.groups.append(Utf8Slice(subject, ovector[2 * i], ovector[2 * i + 1]));
  return match;
}

std::optional<QStringList> TPcreRegex::FirstMatch(const QString& text) const {
  std::optional<TMatch> match = MatchAt(text.toUtf8(), 0, false);
  if (!match) return std::nullopt;
  return std::move(match->groups);
}

QList<QStringList> TPcreRegex::EveryMatch(const QString& text) const {
  const QByteArray subject = text.toUtf8();
  QList<QStringList> matches;
  size_t offset = 0;
  // Matches are never empty, so each search starts further on and the loop ends.
  while (std::optional<TMatch> match = MatchAt(subject, offset, !matches.isEmpty())) {
    offset = match->end;
    matches.append(std::move(match->groups));
  }
  return matches;
}

QString TPcreRegex::RemoveEvery(const QString& text) const {
  const QByteArray subject = text.toUtf8();
  QByteArray kept;
  size_t offset = 0;
  bool checked = false;
  while (std::optional<TMatch> match = MatchAt(subject, offset, checked)) {
    checked = true;
    // Bytes between the previous match's end and this match's start are kept: removing "b" from
    // "abcb" keeps "a", then "c", then the empty tail.
    kept.append(subject.constData() + offset, static_cast<qsizetype>(match->start - offset));
    offset = match->end;
  }
  // The text after the last match, or the whole text when nothing matched, is kept.
  kept.append(subject.constData() + offset, subject.size() - static_cast<qsizetype>(offset));
  return QString::fromUtf8(kept);
}
