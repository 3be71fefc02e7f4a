// The matching rules every extraction shares: line breaks of every convention, no empty
// match, ASCII \s and \d, case, every-match continuation, captured text as it stands.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "services/PcreRegex.h"
#include "QtPrinters.h"
#include "services/SitePatterns.h"

namespace {

// Each of these eight sequences must stop the dot, so a captured value can never run across one;
// the tab and the ideographic space checked below are not line breaks and must be crossed.
TEST(PcreRegex, DotStopsAtEveryLineBreakConvention) {
  const QString breaks[] = {"\n", "\r", "\r\n", QStringLiteral("\u0085"), QStringLiteral("\u2028"),
                            QStringLiteral("\u2029"), "\v", "\f"};
  for (const QString& lineBreak : breaks) {
    // The trace prints the break as hex of its UTF-8 bytes, because the raw character would be
    // invisible in the failure output.
    SCOPED_TRACE(lineBreak.toUtf8().toHex().toStdString());
    EXPECT_FALSE(StreamPattern().FirstMatch("\"_adc\":\"a" + lineBreak + "b\""));
  }
  EXPECT_TRUE(StreamPattern().FirstMatch(QStringLiteral("\"_adc\":\"a\tb\u3000c\"")));
}

TEST(PcreRegex, WhiteSpaceAndDigitsAreAsciiOnly) {
  // The pattern needs ASCII white space on both sides of digits, a colon and digits, so it matches
  // only a time standing alone between blanks.
  const TPcreRegex clock(R"(\s+\d+:\d+\s+)");
  const struct {
    QString text;
    QString kept;
  } cases[] = {
      {"歌 12:30 名", "歌名"},
      {"歌\t\r\n12:30\r\n名", "歌名"},
      {QStringLiteral("歌\u300012:30\u3000名"), QStringLiteral("歌\u300012:30\u3000名")},
      {QStringLiteral("歌 １２:30 名"), QStringLiteral("歌 １２:30 名")},
      {"ends with 12:30", "ends with 12:30"},  // no white space after the time
  };
  // RemoveEvery deletes each match; with " 12:30 " removed, "歌 12:30 名" becomes "歌名". The U+3000
  // and full-width digit cases stay whole because neither is ASCII \s or \d.
  for (const auto& c : cases) EXPECT_EQ(clock.RemoveEvery(c.text), c.kept) << c.text.toStdString();

  // The same ASCII rule holds inside SongTitlePattern: U+3000 between the tags ends the match,
  // while CR, LF, tab and space do not.
  const QString spaced = QStringLiteral("現在播放：歌</span>\u3000</div>");
  EXPECT_TRUE(SongTitlePattern().EveryMatch(spaced).isEmpty());
  EXPECT_EQ(SongTitlePattern().EveryMatch("現在播放：歌</span>\r\n\t </div>").size(), 1);
}

TEST(PcreRegex, AnEmptyMatchNeverCounts) {
  // "x*" matches the empty string at every position; those empty matches are dropped, so "abc"
  // gives no match at all.
  const TPcreRegex xs("x*");
  EXPECT_FALSE(xs.FirstMatch("abc"));
  const QList<QStringList> matches = xs.EveryMatch("axxbxc");
  ASSERT_EQ(matches.size(), 2);
  EXPECT_EQ(matches[0].value(0), "xx");
  EXPECT_EQ(matches[1].value(0), "x");
  // The lazy "<.*?>" removes "<b>", but "<d\ne>" stays because the dot stops at the line break.
  EXPECT_EQ(TPcreRegex("<.*?>").RemoveEvery("a<b>c<d\ne>f"), "ac<d\ne>f");
}

TEST(PcreRegex, EveryMatchResumesWhereThePreviousMatchEnded) {
  // After "aba" at offsets 0 to 3, matching resumes at offset 3, so the overlapping "aba" at
  // offset 2 is never found.
  EXPECT_EQ(TPcreRegex("aba").EveryMatch("ababa").size(), 1);
  // A group that took no part in the match still takes a slot, as an empty string: the list holds
  // the whole match, then one entry per group.
  EXPECT_EQ(TPcreRegex("(a)|(b)").EveryMatch("ab").value(0), (QStringList{"a", "a", ""}));
}

TEST(PcreRegex, CapturedTextIsTakenAsItStands) {
  // The reply keeps its JSON escapes, the HTML entity and a trailing space, and has a second
  // "_adc" key; only the first value is taken, and it is taken untouched.
  const QString reply =
      R"({"_adc":"https:\/\/cdn.example\/live\/ch1.m3u8?a=1\u0026b=&amp; ","_adc":"second"})";
  const std::optional<QStringList> match = StreamPattern().FirstMatch(reply);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->value(1), R"(https:\/\/cdn.example\/live\/ch1.m3u8?a=1\u0026b=&amp; )");
  EXPECT_FALSE(StreamPattern().FirstMatch(R"({"_ADC":"x"})"));  // case counts
  // A character outside the BMP, stored as a surrogate pair, comes back whole.
  EXPECT_EQ(ProgramPattern().FirstMatch(QStringLiteral(R"({"programName":"音樂 🎵"})"))->value(1),
            QStringLiteral("音樂 🎵"));
}

TEST(PcreRegex, ChannelListPatternTakesEachChannelInReplyOrder) {
  const QString reply = QStringLiteral(
      R"({"data":[{"channel_title":"飛碟","x":1,"channel_id":"11","y":2},)"
      R"({"channel_title":"A=B \"q\"","x":1,"channel_id":"2\/2","y":2},)"
      R"({"channel_title":"飛碟","x":1,"channel_id":"13","y":2}]})");
  const QList<QStringList> matches = ChannelListPattern().EveryMatch(reply);
  ASSERT_EQ(matches.size(), 3);
  // mid(1) drops the whole match, leaving title and id; the repeated title in the first and third
  // entries shows that duplicates are kept in order.
  EXPECT_EQ(matches[0].mid(1), (QStringList{"飛碟", "11"}));
  // Escapes stay: the title ends only at the first quote followed by a comma.
  EXPECT_EQ(matches[1].mid(1), (QStringList{R"(A=B \"q\")", R"(2\/2)"}));
  EXPECT_EQ(matches[2].mid(1), (QStringList{"飛碟", "13"}));
}

TEST(PcreRegex, PatternsAreSharedSafelyBetweenThreads) {
  std::vector<std::thread> threads;
  std::vector<int> found(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread writes only its own slot of found, so the test itself shares nothing unguarded
    // but the pattern object.
    threads.emplace_back([t, &found] {
      for (int i = 0; i < 200; ++i) {
        found[t] += ChannelListPattern()
                        .EveryMatch(R"({"channel_title":"t","a":1,"channel_id":"1","b":2})")
                        .size();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(found, std::vector<int>(4, 200));
}

TEST(PcreRegex, APatternThatDoesNotCompileIsRefused) {
  // A compile failure is reported by the constructor throwing std::invalid_argument.
  EXPECT_THROW(TPcreRegex("(unclosed"), std::invalid_argument);
}

}  // namespace
