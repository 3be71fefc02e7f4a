/*
 * Searches a Radio Browser directory and counts station clicks, each on a detached thread. The
 * server comes from WAVELARK_DIRECTORY, or else from DNS lookups of the round-robin name. The
 * first server found is kept in gServer under gServerLock and reused by every later call. A
 * search's answer goes to the main thread through PostToMainThread, while a click's reply is
 * dropped.
 */
#include "services/StationDirectory.h"

#include <QHostInfo>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "core/srcGLOBAL.h"
#include "services/HttpRequest.h"
#include "services/MainThreadCall.h"
#include "services/RequestProfiles.h"

namespace {

constexpr long kDefaultTimeoutMs = 10000;
constexpr long kRequestMarginMs = 2000;
const QString kRoundRobinName = QStringLiteral("all.api.radio-browser.info");

// The server found for the first search serves the rest of the run.
std::mutex gServerLock;
QString gServer;

// The public servers behind the round-robin name, in random order, by their own names
// (their certificates are issued to those). Blocks: worker threads only.
std::optional<QString> FindPublicServer() {
  QList<QHostAddress> addresses = QHostInfo::fromName(kRoundRobinName).addresses();
  // The shuffle makes each run start from a random server; when the name resolves to nothing, the
  // loop does not run and nullopt follows.
  std::shuffle(addresses.begin(), addresses.end(), *QRandomGenerator::global());
  for (const QHostAddress& address : addresses) {
    const QString name = QHostInfo::fromName(address.toString()).hostName();
    // A failed reverse lookup leaves the name empty or equal to the address text; that address is
    // skipped and the next one is tried.
    if (!name.isEmpty() && name != address.toString()) return QStringLiteral("https://") + name;
  }
  return std::nullopt;
}

// The server to ask: the environment's, else a public one. Worker threads only.
std::optional<QString> DirectoryServer() {
  QString base = qEnvironmentVariable("WAVELARK_DIRECTORY");
  while (base.endsWith(u'/')) base.chop(1);
  if (!base.isEmpty()) return base;
  // The lock is held across the blocking lookups, so concurrent first calls wait for one lookup
  // instead of each running its own. A failed lookup leaves gServer empty, and the next call tries
  // again.
  std::lock_guard lock(gServerLock);
  if (gServer.isEmpty()) {
    const std::optional<QString> found = FindPublicServer();
    if (!found) return std::nullopt;
    gServer = *found;
  }
  // A deep copy made while the lock is held, so the returned string shares no data with gServer.
  return QString(gServer.constData(), gServer.size());
}

THttpProfile DirectoryProfile(QByteArray url) {
  THttpProfile profile;
  profile.url = std::move(url);
  // The API asks every program to name itself.
  profile.headerLines = {"User-Agent: WavelarkU/" + sAppVersion.toUtf8(), "Accept: application/json"};
  profile.followRedirects = true;
  profile.charset = TReplyCharset::rcUtf8;
  // The smaller of the two limits: with WAVELARK_DIRECTORY_TIMEOUT_MS=1000 the connect limit is
  // 1000 ms rather than 5000, and the total limit is 3000 ms (12000 ms by default).
  profile.connectTimeoutMs = std::min(ConnectTimeoutMs, DirectoryTimeoutMs());
  // The window gives up first, with its own message; the request ends soon after.
  profile.totalTimeoutMs = DirectoryTimeoutMs() + kRequestMarginMs;
  return profile;
}

TDirectoryAnswer Search(const TDirectoryQuery& query) {
  const std::optional<QString> server = DirectoryServer();
  if (!server) return {false, {}, QStringLiteral("找不到電台目錄伺服器")};
  const THttpResult reply = HttpGet(DirectorySearchRequest(*server, query));
  if (!reply.ok) return {false, {}, reply.error};
  // The decoded text is turned back into UTF-8 bytes for the parser.
  return {true, ParseDirectoryReply(reply.text.toUtf8()), {}};
}

}  // namespace

long DirectoryTimeoutMs() {
  bool ok = false;
  const long fromTests = qEnvironmentVariableIntValue("WAVELARK_DIRECTORY_TIMEOUT_MS", &ok);
  // An unset, non-numeric, zero or negative value falls back to 10000 ms.
  return ok && fromTests > 0 ? fromTests : kDefaultTimeoutMs;
}

THttpProfile DirectorySearchRequest(const QString& base, const TDirectoryQuery& query) {
  QUrlQuery fields;
  fields.addQueryItem(QStringLiteral("name"), query.Name);
  // Empty filters are left out of the query, so the server applies none for them.
  if (!query.Country.isEmpty()) fields.addQueryItem(QStringLiteral("country"), query.Country);
  if (!query.Language.isEmpty()) fields.addQueryItem(QStringLiteral("language"), query.Language);
  if (!query.Tag.isEmpty()) fields.addQueryItem(QStringLiteral("tag"), query.Tag);
  fields.addQueryItem(QStringLiteral("hidebroken"), QStringLiteral("true"));
  fields.addQueryItem(QStringLiteral("order"), QStringLiteral("clickcount"));
  fields.addQueryItem(QStringLiteral("reverse"), QStringLiteral("true"));
  fields.addQueryItem(QStringLiteral("limit"), QString::number(kDirectoryMaxStations));
  QUrl url(base + QStringLiteral("/json/stations/search"));
  url.setQuery(fields);
  return DirectoryProfile(url.toEncoded());
}

THttpProfile DirectoryClickRequest(const QString& base, const QString& uuid) {
  // The uuid is percent-encoded as one path segment after "/json/url/".
  return DirectoryProfile(base.toUtf8() + "/json/url/" + QUrl::toPercentEncoding(uuid));
}

void SearchDirectory(const TDirectoryQuery& query, std::function<void(TDirectoryAnswer)> onAnswer) {
  // The query and callback are moved or copied into the thread, so the caller's objects need not
  // outlive it.
  std::thread([query, onAnswer = std::move(onAnswer)]() mutable {
    TDirectoryAnswer answer = Search(query);
    PostToMainThread([answer = std::move(answer), onAnswer = std::move(onAnswer)]() mutable {
      onAnswer(std::move(answer));
    });
  }).detach();
}

void CountDirectoryClick(const QString& uuid) {
  // An empty uuid sends nothing and starts no thread.
  if (uuid.isEmpty()) return;
  std::thread([uuid] {
    // With no server found, the click is dropped without any report.
    if (const std::optional<QString> server = DirectoryServer())
      HttpGet(DirectoryClickRequest(*server, uuid));
  }).detach();
}
