/*
 * Tests ParsePlaylist, IsStreamAddress and WriteM3uPlaylist. TCase rows, each holding raw bytes
 * and a file-name hint, run through one parameterized test that compares titles and addresses
 * entry by entry. The rows cover extended and plain M3U, HLS media lists, PLS with and without a
 * header, XSPF with entities and breaks, and text in UTF-8 and Latin-1, with UTF-16 in a test of
 * its own. Further tests check the limits on entries, titles and addresses, which addresses count
 * as streams, and that a written M3U parses back to the same entries.
 */
#include "core/PlaylistFile.h"
#include "core/StreamAddress.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

namespace {

using TEntries = QList<TPlaylistEntry>;

// Prints an entry as {title, url}, converting both fields with toStdString.
void PrintTo(const TPlaylistEntry& entry, std::ostream* out) {
  *out << '{' << entry.Title.toStdString() << ", " << entry.Url.toStdString() << '}';
}

// Hint is the name or extension passed with the bytes. The PLS rows show that it picks the format
// only where the content does not.
struct TCase {
  const char* Name;
  QByteArray Bytes;
  QString Hint;
  TEntries Expected;
};

class ParsePlaylistCases : public ::testing::TestWithParam<TCase> {};

TEST_P(ParsePlaylistCases, FindsExactlyTheStreamsOfTheFile) {
  const TCase& c = GetParam();
  const TEntries entries = ParsePlaylist(c.Bytes, c.Hint);
  // ASSERT stops the test before indexing when the counts differ.
  ASSERT_EQ(entries.size(), c.Expected.size());
  for (qsizetype i = 0; i < entries.size(); ++i) {
    // The streamed index names the entry that differs.
    EXPECT_EQ(entries[i].Title, c.Expected[i].Title) << i;
    EXPECT_EQ(entries[i].Url, c.Expected[i].Url) << i;
  }
}

// kB carries a port, a query and an ampersand, which every format must pass through unchanged.
const QString kA = QStringLiteral("http://a.example/live");
const QString kB = QStringLiteral("https://b.example:8443/s.mp3?x=1&y=2");

// In the PLS row, entries follow their numbers rather than file order, and the first File1 and
// Title1 win. File3 (a local path), FileX and File+4 give nothing. In the XSPF row, the file:
// location and the title inside extension are passed over, and a track without a location is
// dropped. In the entity row, &e; expands to 10 × 10 × 10 × 10 × 10 letters, so the title would be
// 300000 letters, and the whole list yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Formats, ParsePlaylistCases,
    ::testing::Values(
        TCase{"ExtendedM3uTakesTitlesFromExtinf",
              "#EXTM3U\r\n#EXTINF:-1 tvg-name=\"x, y\" group=\"a\",\xE9\xA3\x9B\xE7\xA2\x9F, FM\r\n"
              "http://a.example/live\r\n\r\n#EXTINF:120,Two\r\n  https://b.example:8443/s.mp3?x=1&y=2  \r\n",
              "list.m3u", {{QStringLiteral("飛碟, FM"), kA}, {QStringLiteral("Two"), kB}}},
        TCase{"PlainM3uHasNoTitles", "http://a.example/live\nhttps://b.example:8443/s.mp3?x=1&y=2",
              "x.m3u", {{{}, kA}, {{}, kB}}},
        TCase{"AFileOrRelativePathIsSkippedWithItsTitle",
              "#EXTINF:1,Local\n/home/u/song.mp3\n#EXTINF:1,Rel\nsub/s.aac\nfile:///x.mp3\n"
              "ftp://h/x\nrtsp://h/x\nhttp://a.example/live\n",
              "x.m3u", {{{}, kA}}},
        TCase{"TitleIsCleanedOfControlCharacters", "#EXTINF:-1,\tA\x01" "B  \nhttp://a.example/live\n",
              "x.m3u", {{QStringLiteral("A B"), kA}}},
        TCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF#EXTINF:-1,\xC3\xA9t\xC3\xA9\nhttp://a.example/live\n", "x.m3u",
              {{QStringLiteral("été"), kA}}},
        TCase{"Latin1WhenNotUtf8", "#EXTINF:-1,caf\xE9\nhttp://a.example/live\n", "x.m3u",
              {{QStringLiteral("café"), kA}}},
        TCase{"HlsPlaylistListsNoStations",
              "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nhttp://a.example/seg1.ts\n", "x.m3u8", {}},
        TCase{"PlsInNumberOrderFirstKeyWins",
              "[playlist]\nNumberOfEntries=3\nFile2=https://b.example:8443/s.mp3?x=1&y=2\n"
              "title2 = Bee \nFILE1=http://a.example/live\nTitle1=Ay\nTitle1=Later\n"
              "File1=http://late.example/\nFile3=/local/file.mp3\nTitle3=Local\nFileX=http://x.example/\n"
              "File+4=http://plus.example/\nLength1=-1\nVersion=2\n",
              "x.pls", {{QStringLiteral("Ay"), kA}, {QStringLiteral("Bee"), kB}}},
        TCase{"PlsToldByContentDespiteTheName", "\n[PLAYLIST]\nFile1=http://a.example/live\n", "x.m3u",
              {{{}, kA}}},
        TCase{"PlsToldByTheHintWithoutHeader", "File1=http://a.example/live\nTitle1=A\n", "pls",
              {{QStringLiteral("A"), kA}}},
        TCase{"XspfTracksWithNamespaceAndEntities",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><title>List</title><trackList>"
              "<track><location>file:///x.ogg</location><location>\n http://a.example/live \n</location>"
              "<extension application=\"x\"><title>Inner</title></extension><title>A &amp; B</title></track>"
              "<track><title>No address</title></track>"
              "<track><location><![CDATA[https://b.example:8443/s.mp3?x=1&y=2]]></location></track>"
              "</trackList></playlist>",
              "x.xspf", {{QStringLiteral("A & B"), kA}, {{}, kB}}},
        TCase{"BrokenXspfKeepsTheTracksBeforeTheBreak",
              "<playlist><trackList><track><location>http://a.example/live</location><title>A</title></track>"
              "<track><location>https://b.example:8443/s.mp3?x=1&y=2</location><title>B</ti",
              "x.xspf", {{QStringLiteral("A"), kA}}},
        TCase{"XspfEntityBombIsRefused",
              "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
              "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
              "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
              "<playlist><trackList><track><location>http://a.example/live</location><title>&e;&e;&e;</title></track>"
              "</trackList></playlist>",
              "x.xspf", {}},
        TCase{"EmptyAndBinaryInputGiveNothing", QByteArray("\0\xFF\xFE\x01", 4), "x.m3u", {}}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

TEST(ParsePlaylist, Utf16WithByteOrderMarkIsRead) {
  // WriteBom puts the UTF-16LE byte-order mark before the text.
  QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
  const QByteArray bytes = encoder.encode(QStringLiteral("#EXTINF:-1,中廣\r\nhttp://a.example/live\r\n"));
  EXPECT_EQ(ParsePlaylist(bytes, "x.m3u"), (TEntries{{QStringLiteral("中廣"), kA}}));
}

TEST(ParsePlaylist, LimitsEntriesTitlesAndAddresses) {
  QByteArray many;
  // kPlaylistMaxEntries + 5 entries, each with a 300-letter title, exceed both the entry cap and
  // the title cap.
  for (int i = 0; i < kPlaylistMaxEntries + 5; ++i)
    many += "#EXTINF:-1," + QByteArray(300, 'x') + "\nhttp://h.example/" + QByteArray::number(i) + '\n';
  const TEntries entries = ParsePlaylist(many, "x.m3u");
  ASSERT_EQ(entries.size(), kPlaylistMaxEntries);
  // The last kept address ends in kPlaylistMaxEntries - 1, so the first entries are kept and the
  // surplus at the end is dropped.
  EXPECT_EQ(entries.back().Url, QStringLiteral("http://h.example/%1").arg(kPlaylistMaxEntries - 1));
  // The 300-letter title is cut to exactly the cap.
  EXPECT_EQ(entries.front().Title.size(), kPlaylistMaxTitleLength);

  // A title is never cut inside a surrogate pair.
  const QString emoji = QString(kPlaylistMaxTitleLength - 1, u'a') + QStringLiteral("😀");
  EXPECT_EQ(ParsePlaylist("#EXTINF:-1," + emoji.toUtf8() + "\nhttp://a.example/live\n", "m3u").at(0).Title,
            QString(kPlaylistMaxTitleLength - 1, u'a'));

  // The scheme and host add 17 characters to kStreamAddressMaxLength letters, so the address is
  // over the cap and the only line yields no entry.
  const QByteArray longUrl = "http://h.example/" + QByteArray(kStreamAddressMaxLength, 'p');
  EXPECT_TRUE(ParsePlaylist(longUrl, "x.m3u").isEmpty());
}

TEST(StreamAddress, OnlyWholeHttpAddressesWithAHost) {
  // An upper-case scheme, a port and a bracketed IPv6 host are all accepted.
  for (const char* good : {"http://h/", "HTTPS://h.example:8000/a", "http://[::1]:8080/s?x=%20"})
    EXPECT_TRUE(IsStreamAddress(QString::fromUtf8(good))) << good;
  // Rejected: no scheme, a space, tab or trailing line feed in the address, no host, and any
  // scheme other than http or https.
  for (const char* bad : {"", "h.example/live", "http://h/a b", "http://", "http:///path", "ftp://h/x", "file:///x",
                          "javascript:alert(1)", "http://h/\tx", "http://h/x\n", "mms://h/x"})
    EXPECT_FALSE(IsStreamAddress(QString::fromUtf8(bad))) << bad;
}

TEST(WriteM3uPlaylist, ReadsBackAsWritten) {
  // The first title holds a comma and quotes, the second is empty, and the third contains CR LF.
  const TEntries entries{{QStringLiteral("飛碟, \"FM\""), kA}, {{}, kB}, {QStringLiteral("Two\r\nLines"), kA}};
  const QByteArray bytes = WriteM3uPlaylist(entries);
  EXPECT_TRUE(bytes.startsWith("#EXTM3U\n#EXTINF:-1,"));
  // Each CR and each LF in a title becomes a space, so the third title reads back with two spaces;
  // the other entries come back unchanged.
  EXPECT_EQ(ParsePlaylist(bytes, "out.m3u"),
            (TEntries{entries[0], entries[1], {QStringLiteral("Two  Lines"), kA}}));
}

}  // namespace
