// The bytes each of the five requests puts on the wire, captured by the server as they
// arrived: request line, every header, the colon-less line of the stream request, and no
// Accept-Encoding.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <functional>

#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "TestPki.h"
#include "services/HttpRequest.h"
#include "services/RequestProfiles.h"

namespace {

struct TWireCase {
  const char* name;
  std::function<THttpProfile()> profile;
  bool portal;  // sent to the portal over HTTPS, the others over plain HTTP
  QByteArray expected;  // HOST and BASE stand for the server's host:port and base address
};

const QByteArray PortalHeaders =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.4506.2152; .NET CLR 3.5.30729)\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n";

// An id holding a whole address: its percent escape and query go out as they stand, the
// character outside ASCII escaped.
const QString AddressAsId = QStringLiteral("http://a.example/live/ch1.m3u8?token=a%2Fb&n=中");

const TWireCase WireCases[] = {
    {"channel list", [] { return ChannelListRequest(); }, true,
     "GET /radio/channelList.do HTTP/1.1\r\nHost: HOST\r\n" + PortalHeaders + "\r\n"},
    {"programme", [] { return ProgramRequest(QStringLiteral("12")); }, true,
     "GET /radio/getNowProgram.do?id=12 HTTP/1.1\r\nHost: HOST\r\n" + PortalHeaders + "\r\n"},
    {"stream", [] { return StreamRequest(AddressAsId); }, true,
     "GET /radio/cp.do?id=http://a.example/live/ch1.m3u8?token=a%2Fb&n=%E4%B8%AD HTTP/1.1\r\n"
     "Host: HOST\r\n"
     "Connection: keep-alive\r\n"
     "Cache-Control: no-cache\r\n"
     "Pragma: no-cache\r\n"
     "Accept: application/json\r\n"
     "Accept-Language: zh-TW,zh;q=0.8,en-US;q=0.5,en;q=0.3\r\n"
     "Referer: BASE/radio/index.do\r\n"
     "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:67.0) Gecko/20100101 Firefox/67.0\r\n"
     "_mofquEnnnwoVsaigo=Nm1Hk9YbWa4ChF0m%5TWc8YaM7qXz9LzYa\r\n"
     "\r\n"},
    {"song title", [] { return SongTitleRequest(); }, false,
     "GET /info/ HTTP/1.1\r\nHost: HOST\r\n"
     "Cache-Control: no-cache\r\n"
     "User-Agent: Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) "
     "Chrome/41.0.2272.101 Safari/537.36\r\n"
     "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
     "\r\n"},
    {"version", [] { return VersionRequest(); }, false,
     "GET /WavelarkU HTTP/1.1\r\nHost: HOST\r\n"
     "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
     "User-Agent: libcurl/" LIBCURL_VERSION "\r\n"
     "\r\n"},
};

TEST(RequestProfiles, EachRequestPutsExactlyItsBytesOnTheWire) {
  const TTestPki& pki = TestPki();
  const auto ok = [](const QByteArray&) { return HttpReply("200 OK", "{}"); };
  TLoopbackServer portal(ok, pki.serverCertificate, pki.serverKey);
  TLoopbackServer plain(ok);
  TScopedEnv caFile("WAVELARK_CA_FILE", pki.authorityFile);
  TScopedEnv portalBase("WAVELARK_PORTAL", portal.BaseAddress());
  // A trailing slash on a base address must not double the path's own.
  TScopedEnv songBase("WAVELARK_SONGPAGE", plain.BaseAddress() + "/");
  TScopedEnv versionBase("WAVELARK_VERSIONCHECK", plain.BaseAddress());

  for (const TWireCase& wire : WireCases) {
    SCOPED_TRACE(wire.name);
    TLoopbackServer& server = wire.portal ? portal : plain;
    const qsizetype before = server.Requests().size();
    const THttpResult result = HttpGet(wire.profile());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(server.Requests().size(), before + 1);
    QByteArray expected = wire.expected;
    expected.replace("HOST", "127.0.0.1:" + QByteArray::number(server.Port()));
    expected.replace("BASE", server.BaseAddress().toUtf8());
    EXPECT_EQ(server.Requests().last().toStdString(), expected.toStdString());
  }
  EXPECT_EQ(portal.LastTlsVersion(), TLS1_2_VERSION);
}

// An HLS station's address serves as its id: whatever a request line cannot hold is
// escaped, the rest (escapes, query, punctuation) goes out as it stands.
TEST(RequestProfiles, AnIdIsEscapedOnlyWhereTheRequestLineCannotHoldIt) {
  const struct {
    const char* name;
    QString id;
    QByteArray onWire;
  } cases[] = {
      {"query, escapes and punctuation stay",
       R"x(http://a.example/p/x.m3u8?t=a%2Fb&u=~!$'()*+,;=@[]{}|\^"<>`)x",
       R"x(http://a.example/p/x.m3u8?t=a%2Fb&u=~!$'()*+,;=@[]{}|\^"<>`)x"},
      {"a lone percent sign stays", "100%", "100%"},
      {"blanks", "http://a.example/my list.m3u8", "http://a.example/my%20list.m3u8"},
      {"fragment mark", "http://a.example/x.m3u8#t=10", "http://a.example/x.m3u8%23t=10"},
      {"control characters", QStringLiteral("a\tb\x7F" "c\r\nd\x01"), "a%09b%7Fc%0D%0Ad%01"},
      {"outside ASCII", QStringLiteral("http://a.example/中文台\u00A0"),
       "http://a.example/%E4%B8%AD%E6%96%87%E5%8F%B0%C2%A0"},
  };
  TLoopbackServer portal([](const QByteArray&) { return HttpReply("200 OK", "{}"); });
  TScopedEnv portalBase("WAVELARK_PORTAL", portal.BaseAddress());
  const struct {
    const char* path;
    std::function<THttpProfile(const QString&)> profile;
  } requests[] = {{"/radio/getNowProgram.do?id=", ProgramRequest},
                  {"/radio/cp.do?id=", StreamRequest}};
  for (const auto& c : cases) {
    for (const auto& request : requests) {
      SCOPED_TRACE(std::string(c.name) + ", " + request.path);
      const THttpResult result = HttpGet(request.profile(c.id));
      EXPECT_TRUE(result.ok) << result.error.toStdString();
      if (!result.ok) continue;
      const QByteArray head = portal.Requests().last();
      EXPECT_EQ(head.left(head.indexOf("\r\n")).toStdString(),
                ("GET " + QByteArray(request.path) + c.onWire + " HTTP/1.1").toStdString());
    }
  }
}

}  // namespace
