// Reply bytes to text: UTF-8 for the portal whatever it declares, the named character set for
// the song-title page (meta tag before Content-Type; none or unknown: one byte, one character).
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "services/HttpRequest.h"
#include "services/ReplyDecoding.h"
#include "services/RequestProfiles.h"
#include "services/SitePatterns.h"

namespace {

// "現在播放：周杰倫" in Big5 and in GBK.
const QByteArray Big5Song = QByteArray::fromHex("b27ba662bcbda9f1a147a950aa4eaddb");
const QByteArray GbkSong = QByteArray::fromHex("ac46d4dab2a5b7c5a3bad6dcbddc8290");
const QString Song = QStringLiteral("現在播放：周杰倫");

TEST(ReplyDecoding, SongPageIsReadInTheCharacterSetItNames) {
  const struct {
    const char* name;
    QByteArray body;
    QByteArray contentType;
    QString expected;
  } cases[] = {
      {"meta charset wins over the header",
       "<html><head><META CHARSET=\"Big5\"></head>" + Big5Song, "text/html; charset=utf-8",
       "<html><head><META CHARSET=\"Big5\"></head>" + Song},
      {"http-equiv meta",
       "<meta http-equiv='Content-Type' content='text/html; charset=gbk'>" + GbkSong, "text/html",
       "<meta http-equiv='Content-Type' content='text/html; charset=gbk'>" + Song},
      {"a meta tag without charset leaves the header in charge",
       "<meta name=\"x\" content=\"y\">" + Big5Song, "text/html; charset=\"BIG5\"",
       "<meta name=\"x\" content=\"y\">" + Song},
      {"header only", Big5Song, "text/html;charset=big5", Song},
      {"UTF-8 named", Song.toUtf8(), "text/html; charset=UTF-8", Song},
      {"none named: one byte, one character", "\xb2\x7b\xe9", "text/html",
       QString::fromLatin1("\xb2\x7b\xe9")},
      {"unknown name: one byte, one character", "\xb2\x7b", "text/html; charset=x-no-such-set",
       QString::fromLatin1("\xb2\x7b")},
      {"an invalid sequence becomes one replacement character",
       "a\xff" + Big5Song, "text/html; charset=big5", QStringLiteral("a\uFFFD") + Song},
      {"a cut-off last character", Big5Song + "\xb2", "text/html; charset=big5",
       Song + QStringLiteral("\uFFFD")},
      {"a leading byte-order mark is no character of the page", "\xef\xbb\xbf" + Song.toUtf8(),
       "text/html; charset=utf-8", Song},
      {"nor in UTF-16LE", QByteArray("\xff\xfe\x22\x0a", 4), "text/html; charset=utf-16le",
       QStringLiteral("\u0A22")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeReply(c.body, c.contentType, TReplyCharset::rcDeclared), c.expected);
  }
}

// ISO-2022-CN-EXT takes the shift byte at the end before it finds the sequence invalid, so
// nothing is left to step over; stepping anyway read on past the end of the page.
TEST(ReplyDecoding, AStatefulSetThatTakesAnInvalidSequenceWholeIsNotReadPastTheEnd) {
  EXPECT_EQ(DecodeInCharset("\xa9\x0e", "iso-2022-cn-ext"), QStringLiteral("\uFFFD\uFFFD"));
}

// One TSCII byte can be four characters. glibc's TSCII loses some of them when the output
// runs out of room in the middle of a byte's characters: the decoder must never let it.
TEST(ReplyDecoding, LongPagesDecodeWhole) {
  const QString shri = QStringLiteral("\u0BB8\u0BCD\u0BB0\u0BC0");
  EXPECT_EQ(DecodeInCharset(QByteArray(10, '\x82'), "tscii"), shri.repeated(10));
  EXPECT_EQ(DecodeInCharset(QByteArray(20000, '\x82'), "tscii"), shri.repeated(20000));
  // Big5 characters of two bytes at every offset of a page longer than the decoder's slice.
  EXPECT_EQ(DecodeInCharset("a" + Big5Song.repeated(300), "big5"), "a" + Song.repeated(300));
  EXPECT_EQ(DecodeInCharset(Big5Song.repeated(300), "big5"), Song.repeated(300));
}

TEST(ReplyDecoding, PortalReplyIsUtf8WhateverItDeclares) {
  const QByteArray body = R"({"programName":"飛碟早餐 ☕"})";
  TLoopbackServer server([body](const QByteArray&) {
    return HttpReply("200 OK", body, {"Content-Type: text/html; charset=big5"});
  });
  TScopedEnv portal("WAVELARK_PORTAL", server.BaseAddress());
  const THttpResult result = HttpGet(ProgramRequest(QStringLiteral("3")));
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  const std::optional<QStringList> match = ProgramPattern().FirstMatch(result.text);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->value(1), QStringLiteral("飛碟早餐 ☕"));
}

TEST(ReplyDecoding, Big5SongPageIsDecodedAndItsEntriesFound) {
  const QByteArray page = "<html><head><meta charset=\"big5\"></head><body>\r\n<div><span>" +
                          Big5Song + " 12:30 </span>\r\n  </div></body></html>";
  TLoopbackServer server([page](const QByteArray&) {
    return HttpReply("200 OK", page, {"Content-Type: text/html"});
  });
  TScopedEnv songPage("WAVELARK_SONGPAGE", server.BaseAddress());
  const THttpResult result = HttpGet(SongTitleRequest());
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  const QList<QStringList> entries = SongTitlePattern().EveryMatch(result.text);
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].value(1), Song + QStringLiteral(" 12:30 "));
}

}  // namespace
