#include "app/VersionCheck.h"

#include <QStringList>
#include <thread>

#include "core/AppError.h"
#include "core/CommaText.h"
#include "services/HttpRequest.h"
#include "services/MainThreadCall.h"
#include "services/RequestProfiles.h"

QString ReleasedVersion(const QString& reply) {
  const QStringList fields = SplitCommaText(reply);
  if (fields.isEmpty()) throw EAppError(QStringLiteral("List index out of bounds (0)"));
  return fields.front();
}

TVersionOutcome CompareVersions(const QString& current, const QString& released) {
  const int order = QString::compare(current, released, Qt::CaseSensitive);
  if (order > 0) return TVersionOutcome::voNewerThanReleased;
  if (order == 0) return TVersionOutcome::voUpToDate;
  return TVersionOutcome::voReleaseAvailable;
}

QString DownloadPageAddress() {
  const QString page = qEnvironmentVariable("WAVELARK_DOWNLOADPAGE");
  return page.isEmpty() ? QStringLiteral("http://127.0.0.1:8080/download") : page;
}

QString RequestVersionReply() {
  const THttpResult result = HttpGet(VersionRequest());
  if (!result.ok) throw EAppError(result.error);
  return result.text;
}

void RequestVersionReplyInBackground(
    std::function<void(const QString& reply, const QString& error)> done) {
  // The profile reads the environment here, on the calling thread.
  std::thread([profile = VersionRequest(), done = std::move(done)]() mutable {
    THttpResult result = HttpGet(profile);
    PostToMainThread([result = std::move(result), done = std::move(done)] {
      done(result.ok ? result.text : QString(), result.ok ? QString() : result.error);
    });
  }).detach();
}
