// The request routine against servers on 127.0.0.1: redirects, cookies, status, broken and
// stalled replies, size bound, time limit and TLS verification.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "TestPki.h"
#include "services/HttpRequest.h"
#include "services/RequestProfiles.h"
#include "services/SitePatterns.h"

namespace {

// Takes the second space-separated word of the request line, e.g. "GET /hop/2 HTTP/1.1" gives
// "/hop/2"; a line with fewer words gives an empty array.
QByteArray RequestPath(const QByteArray& head) {
  const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
  return words.value(1);
}

// The name must match case for case at the start of a line; trimmed() removes the "\r" that
// splitting on '\n' leaves at the end. A missing header gives an empty value.
QByteArray HeaderValue(const QByteArray& head, const QByteArray& name) {
  for (const QByteArray& line : head.split('\n'))
    if (line.startsWith(name + ": ")) return line.mid(name.size() + 2).trimmed();
  return {};
}

// Redirects /radio/channelList.do -> /hop/1 -> ... -> /hop/<hops>, which answers 200. The
// first redirect sets a cookie.
TLoopbackServer::THandler RedirectChain(int hops) {
  return [hops](const QByteArray& head) {
    const QByteArray path = RequestPath(head);
    // Every path outside /hop/, the first /radio/channelList.do included, counts as hop 0.
    const int hop = path.startsWith("/hop/") ? path.mid(5).toInt() : 0;
    // With hops 3, hops 0, 1 and 2 redirect and /hop/3 answers, so the server sees hops + 1
    // requests.
    if (hop >= hops) return HttpReply("200 OK", "arrived after " + QByteArray::number(hop));
    QList<QByteArray> headers{"Location: /hop/" + QByteArray::number(hop + 1)};
    if (hop == 0) headers.append("Set-Cookie: portal=abc; Path=/");
    return HttpReply("302 Found", "moved", headers);
  };
}

// For 16 hops, the first request and the 15 followed redirects make 16 requests, and the 16th
// Location is not followed, so the call fails with the server having seen exactly 16.
TEST(HttpRequest, PortalRequestsFollowFifteenRedirectsButNotSixteen) {
  const struct {
    int hops;
    bool ok;
  } cases[] = {{1, true}, {15, true}, {16, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hops);
    TLoopbackServer server(RedirectChain(c.hops));
    TScopedEnv portal("WAVELARK_PORTAL", server.BaseAddress());
    const THttpResult result = HttpGet(ChannelListRequest());
    EXPECT_EQ(result.ok, c.ok) << result.error.toStdString();
    if (c.ok) EXPECT_EQ(result.text, "arrived after " + QString::number(c.hops));
    else EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(server.Requests().size(), c.ok ? c.hops + 1 : 16);
  }
}

// Each call makes four requests (the first and three redirects): indices 0 to 3 belong to the
// first call and 4 to 7 to the second.
TEST(HttpRequest, CookiesLiveOnlyForTheRequestThatGotThem) {
  TLoopbackServer server(RedirectChain(3));
  TScopedEnv portal("WAVELARK_PORTAL", server.BaseAddress());
  ASSERT_TRUE(HttpGet(ChannelListRequest()).ok);
  ASSERT_TRUE(HttpGet(ChannelListRequest()).ok);
  const QList<QByteArray> requests = server.Requests();
  ASSERT_EQ(requests.size(), 8);
  // The cookie is set only in the reply to request 0, so that request itself carries none.
  EXPECT_EQ(HeaderValue(requests[0], "Cookie"), "");
  EXPECT_EQ(HeaderValue(requests[1], "Cookie"), "portal=abc");  // the redirects of the same request
  EXPECT_EQ(HeaderValue(requests[3], "Cookie"), "portal=abc");
  EXPECT_EQ(HeaderValue(requests[4], "Cookie"), "");  // a new request starts with none
}

// These profiles do not follow redirects: the 301 status line becomes the error, only one request
// reaches the server, and the body "6.00" must not come back as text even though it looks like an
// answer.
TEST(HttpRequest, SongTitleAndVersionRequestsFailOnARedirect) {
  const struct {
    const char* name;
    const char* environment;
    std::function<THttpProfile()> profile;
  } cases[] = {
      {"song title", "WAVELARK_SONGPAGE", [] { return SongTitleRequest(); }},
      {"version", "WAVELARK_VERSIONCHECK", [] { return VersionRequest(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server([](const QByteArray& head) {
      if (RequestPath(head) == "/elsewhere") return HttpReply("200 OK", "6.00");
      return HttpReply("301 Moved Permanently", "6.00", {"Location: /elsewhere"});
    });
    TScopedEnv base(c.environment, server.BaseAddress());
    const THttpResult result = HttpGet(c.profile());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "HTTP/1.1 301 Moved Permanently");
    EXPECT_TRUE(result.text.isEmpty());
    EXPECT_EQ(server.Requests().size(), 1);
  }
}

TEST(HttpRequest, AnErrorStatusFailsAndHandsNoBodyOver) {
  // 304 is in the list to show that a status outside 2xx fails even when it is no error code; each
  // error is "HTTP/1.1 " followed by the status.
  const QByteArray statuses[] = {"404 Not Found", "500 Internal Server Error", "304 Not Modified"};
  for (const QByteArray& status : statuses) {
    SCOPED_TRACE(status.toStdString());
    TLoopbackServer server([status](const QByteArray&) {
      return HttpReply(status, R"({"programName":"Should not be seen"})");
    });
    TScopedEnv portal("WAVELARK_PORTAL", server.BaseAddress());
    const THttpResult result = HttpGet(ProgramRequest(QStringLiteral("7")));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.text.isEmpty());
    EXPECT_EQ(result.error, QString::fromLatin1("HTTP/1.1 " + status));
  }
}

TEST(HttpRequest, FailuresOfTheConnectionOrTheReplyComeBackAsErrors) {
  // The server is built and destroyed inside the block, leaving a port with no listener for the
  // "refused" case.
  int closedPort = 0;
  {
    TLoopbackServer gone([](const QByteArray&) { return QByteArray(); });
    closedPort = gone.Port();
  }
  // One byte over MaxReplyBytes, sent without Content-Length, so the bound has to be met while
  // reading rather than from the header.
  const QByteArray oversized(MaxReplyBytes + 1, 'x');
  const struct {
    const char* name;
    std::optional<TLoopbackServer::THandler> handler;  // none: nobody listens
    // errorPart must be a substring of the error; an empty string is contained in any error, so
    // those cases pin only the failure.
    const char* errorPart;
  } cases[] = {
      {"refused", std::nullopt, "127.0.0.1"},
      {"reply shorter than announced", [](const QByteArray&) {
         return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
       }, "transfer"},
      {"not HTTP", [](const QByteArray&) { return QByteArray("hello there\r\n\r\n"); }, ""},
      {"announced too large", [](const QByteArray&) {
         return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nx");
       }, ""},
      {"too large, no length", [oversized](const QByteArray&) {
         return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + oversized;
       }, "larger than"},
      {"never answers", [](const QByteArray&) { return QByteArray(); }, "timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<TLoopbackServer> server;
    if (c.handler) server.emplace(*c.handler);
    THttpProfile profile = ProgramRequest(QStringLiteral("1"));
    // The address is built by hand because the refused case has no server to ask; it points at
    // closedPort.
    profile.url = (server ? server->BaseAddress() : QStringLiteral("http://127.0.0.1:%1").arg(closedPort))
                      .toUtf8() + "/radio/getNowProgram.do?id=1";
    profile.totalTimeoutMs = 1000;  // the overall limit is what ends a silent server
    const THttpResult result = HttpGet(profile);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.text.isEmpty());
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(result.error.contains(QString::fromLatin1(c.errorPart))) << result.error.toStdString();
  }
}

// Only a certificate chained to the authority named by WAVELARK_CA_FILE passes; without that
// variable, or with a path that does not exist, the test server's authority is not trusted and the
// connection fails.
TEST(HttpRequest, TlsPeersAreVerifiedAgainstTheSystemStoreAndTheExtraAuthority) {
  const TTestPki& pki = TestPki();
  const struct {
    const char* name;
    QString certificate, key;
    std::optional<QString> authorityFile;
    bool ok;
  } cases[] = {
      {"signed by the extra authority", pki.serverCertificate, pki.serverKey, pki.authorityFile, true},
      {"self-signed stranger", pki.strangerCertificate, pki.strangerKey, pki.authorityFile, false},
      {"no extra authority given", pki.serverCertificate, pki.serverKey, std::nullopt, false},
      {"authority file missing", pki.serverCertificate, pki.serverKey,
       QStringLiteral("/nonexistent/ca.pem"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server([](const QByteArray&) { return HttpReply("200 OK", "{}"); },
                           c.certificate, c.key);
    TScopedEnv portal("WAVELARK_PORTAL", server.BaseAddress());
    std::optional<TScopedEnv> authority;
    if (c.authorityFile) authority.emplace("WAVELARK_CA_FILE", *c.authorityFile);
    else qunsetenv("WAVELARK_CA_FILE");
    const THttpResult result = HttpGet(ChannelListRequest());
    EXPECT_EQ(result.ok, c.ok) << result.error.toStdString();
    // The server accepts TLS 1.2 and later, so this equality shows the client settled on 1.2.
    if (c.ok) EXPECT_EQ(server.LastTlsVersion(), TLS1_2_VERSION);
    else EXPECT_EQ(server.Requests().size(), 0);  // nothing was sent to an unverified peer
  }
}

// The server echoes each request path as programName, so a thread that read another's reply or
// shared its state would store the wrong path.
TEST(HttpRequest, RequestsOnSeveralThreadsAtOnceShareNothing) {
  TLoopbackServer server([](const QByteArray& head) {
    return HttpReply("200 OK", R"({"programName":")" + RequestPath(head) + R"("})");
  });
  TScopedEnv portal("WAVELARK_PORTAL", server.BaseAddress());
  std::vector<QString> names(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < names.size(); ++i) {
    threads.emplace_back([i, &names] {
      const THttpResult result = HttpGet(ProgramRequest(QString::number(i)));
      // The first capture of ProgramPattern is the programName value; a failed request or reply
      // leaves names[i] empty, and the comparison below fails.
      if (const std::optional<QStringList> match = ProgramPattern().FirstMatch(result.text))
        names[i] = match->value(1);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(names[i], QStringLiteral("/radio/getNowProgram.do?id=%1").arg(i));
}

// With all three variables unset, each profile falls back to its fixed loopback base address.
TEST(HttpRequest, BaseAddressesDefaultToTheStandIn) {
  qunsetenv("WAVELARK_PORTAL");
  qunsetenv("WAVELARK_SONGPAGE");
  qunsetenv("WAVELARK_VERSIONCHECK");
  EXPECT_EQ(ChannelListRequest().url, "https://127.0.0.1:8443/radio/channelList.do");
  EXPECT_EQ(SongTitleRequest().url, "http://127.0.0.1:8080/info/");
  EXPECT_EQ(VersionRequest().url, "http://127.0.0.1:8080/WavelarkU");
}

}  // namespace
