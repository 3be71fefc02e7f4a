/*
 * ReleasedVersion takes the reply's first field. CompareVersions walks the dot-separated parts
 * through CompareParts, which uses CompareNumbers when both parts are all digits. The request runs
 * HttpGet on a detached thread and posts its result back to the main thread.
 */
#include "app/VersionCheck.h"

#include <QStringList>
#include <algorithm>
#include <thread>

#include "core/AppError.h"
#include "core/CommaText.h"
#include "services/HttpRequest.h"
#include "services/MainThreadCall.h"
#include "services/RequestProfiles.h"

QString ReleasedVersion(const QString& reply) {
  const QStringList fields = SplitCommaText(reply);
  // A reply without any field throws rather than give an empty version.
  if (fields.isEmpty()) throw EAppError(QStringLiteral("List index out of bounds (0)"));
  return fields.front();
}

namespace {

bool IsAsciiNumber(QStringView part) {
  return !part.isEmpty() &&
         std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Numbers of any length, without converting them: leading zeros dropped, then the longer
// is the larger, and digits of equal count compare as text.
int CompareNumbers(QStringView a, QStringView b) {
  while (a.size() > 1 && a.front() == u'0') a = a.mid(1);
  while (b.size() > 1 && b.front() == u'0') b = b.mid(1);
  // "010" against "9" becomes "10" against "9", and the longer one wins; "000" keeps one "0".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Only the sign of the result is used by the callers.
  return a.compare(b, Qt::CaseSensitive);
}

int CompareParts(QStringView a, QStringView b) {
  // For a mixed pair such as "1a" and "10", the text order puts "1a" after "10" because 'a'
  // follows '0'.
  if (IsAsciiNumber(a) && IsAsciiNumber(b)) return CompareNumbers(a, b);
  return a.compare(b, Qt::CaseSensitive);
}

}  // namespace

TVersionOutcome CompareVersions(const QString& current, const QString& released) {
  const QStringList ours = current.split(u'.');
  const QStringList theirs = released.split(u'.');
  const QString absent = QStringLiteral("0");
  int order = 0;
  // The loop ends at the first part that differs: "6.00" against "6.10" has equal first parts,
  // then "0" against "10" is shorter, so a release is available.
  for (qsizetype i = 0; order == 0 && i < std::max(ours.size(), theirs.size()); ++i) {
    order = CompareParts(i < ours.size() ? ours[i] : absent, i < theirs.size() ? theirs[i] : absent);
  }
  if (order > 0) return TVersionOutcome::voNewerThanReleased;
  if (order == 0) return TVersionOutcome::voUpToDate;
  return TVersionOutcome::voReleaseAvailable;
}

QString DownloadPageAddress() {
  const QString page = qEnvironmentVariable("WAVELARK_DOWNLOADPAGE");
  // Used when the variable is unset or empty.
  return page.isEmpty() ? QStringLiteral("http://127.0.0.1:8080/download") : page;
}

void RequestVersionReplyInBackground(
    std::function<void(const QString& reply, const QString& error)> done) {
  // The profile reads the environment here, on the calling thread.
  std::thread([profile = VersionRequest(), done = std::move(done)]() mutable {
    THttpResult result = HttpGet(profile);
    PostToMainThread([result = std::move(result), done = std::move(done)] {
      // Success passes the text with an empty error; failure passes an empty reply and the
      // failure's message.
      done(result.ok ? result.text : QString(), result.ok ? QString() : result.error);
    });
  }).detach();
}
