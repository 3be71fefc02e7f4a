#include "services/RequestProfiles.h"

#include <curl/curl.h>

namespace {

QString BaseFromEnvironment(const char* name, const char* fallback) {
  QString base = qEnvironmentVariable(name);
  if (base.isEmpty()) base = QString::fromLatin1(fallback);
  // "https://host:port/" and "https://host:port" name the same base.
  while (base.endsWith(u'/')) base.chop(1);
  return base;
}

// An id may be a whole address. libcurl refuses a blank or a control character and cuts at
// "#", and bytes outside ASCII have no place in a request line: those are escaped. Anything
// else, "%" included, goes out as it stands, since the id may carry escapes of its own.
QByteArray EscapedForRequestLine(const QString& id) {
  QByteArray escaped;
  for (const char c : id.toUtf8()) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 0x7F && byte != '#') {
      escaped += c;
    } else {
      escaped += '%';
      escaped += "0123456789ABCDEF"[byte >> 4];
      escaped += "0123456789ABCDEF"[byte & 0x0F];
    }
  }
  return escaped;
}

QByteArray Address(const QString& base, const char* pathAndQuery, const QString& id = {}) {
  return base.toUtf8() + pathAndQuery + EscapedForRequestLine(id);
}

const QByteArray PageAccept = "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

THttpProfile PortalProfile(QByteArray url) {
  THttpProfile profile;
  profile.url = std::move(url);
  profile.headerLines = {
      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
      ".NET CLR 3.0.4506.2152; .NET CLR 3.5.30729)",
      PageAccept,
  };
  profile.followRedirects = true;
  profile.charset = TReplyCharset::rcUtf8;
  profile.connectTimeoutMs = ConnectTimeoutMs;
  profile.totalTimeoutMs = BackgroundRequestTimeoutMs;
  return profile;
}

}  // namespace

QString PortalBaseAddress() { return BaseFromEnvironment("WAVELARK_PORTAL", "https://127.0.0.1:8443"); }

QString SongPageBaseAddress() {
  return BaseFromEnvironment("WAVELARK_SONGPAGE", "http://127.0.0.1:8080");
}

QString VersionCheckBaseAddress() {
  return BaseFromEnvironment("WAVELARK_VERSIONCHECK", "http://127.0.0.1:8080");
}

THttpProfile ChannelListRequest() {
  return PortalProfile(Address(PortalBaseAddress(), "/radio/channelList.do"));
}

THttpProfile ProgramRequest(const QString& siteId) {
  return PortalProfile(Address(PortalBaseAddress(), "/radio/getNowProgram.do?id=", siteId));
}

THttpProfile StreamRequest(const QString& siteId) {
  const QString base = PortalBaseAddress();
  THttpProfile profile;
  profile.url = Address(base, "/radio/cp.do?id=", siteId);
  profile.headerLines = {
      "Connection: keep-alive",
      "Cache-Control: no-cache",
      "Pragma: no-cache",
      "Accept: application/json",
      "Accept-Language: zh-TW,zh;q=0.8,en-US;q=0.5,en;q=0.3",
      "Referer: " + Address(base, "/radio/index.do"),
      "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:67.0) Gecko/20100101 Firefox/67.0",
      // The portal expects this line exactly so: no header name, no colon.
      "_mofquEnnnwoVsaigo=Nm1Hk9YbWa4ChF0m%5TWc8YaM7qXz9LzYa",
  };
  profile.followRedirects = true;
  profile.charset = TReplyCharset::rcUtf8;
  profile.connectTimeoutMs = ConnectTimeoutMs;
  profile.totalTimeoutMs = AwaitedRequestTimeoutMs;
  return profile;
}

THttpProfile SongTitleRequest() {
  THttpProfile profile;
  profile.url = Address(SongPageBaseAddress(), "/info/");
  profile.headerLines = {
      "Cache-Control: no-cache",
      "User-Agent: Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/41.0.2272.101 Safari/537.36",
      PageAccept,
  };
  profile.followRedirects = false;
  profile.charset = TReplyCharset::rcDeclared;
  profile.connectTimeoutMs = ConnectTimeoutMs;
  profile.totalTimeoutMs = BackgroundRequestTimeoutMs;
  return profile;
}

THttpProfile VersionRequest() {
  THttpProfile profile;
  profile.url = Address(VersionCheckBaseAddress(), "/WavelarkU");
  // No header of its own: the usual Accept and the client's own User-Agent.
  profile.headerLines = {
      PageAccept,
      QByteArray("User-Agent: libcurl/") + LIBCURL_VERSION,
  };
  profile.followRedirects = false;
  profile.charset = TReplyCharset::rcUtf8;
  profile.connectTimeoutMs = ConnectTimeoutMs;
  profile.totalTimeoutMs = AwaitedRequestTimeoutMs;
  return profile;
}
