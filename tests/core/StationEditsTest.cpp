/*
 * Tests the station-editing rules end to end. They cover which section an address belongs in,
 * which names and addresses are refused, and how imported titles become free names. They then
 * check that line-level edits and removals keep each entry's place and follow favourites, and that
 * the file-level calls write the file in its own encoding and line endings.
 */
#include "core/AppError.h"
#include "core/IniFileText.h"
#include "core/StationEdits.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(StationEdits, SectionFollowsTheAddressPath) {
  EXPECT_EQ(StationSectionFor("http://h/live/index.m3u8"), "AppleHLS");
  EXPECT_EQ(StationSectionFor("https://h:8443/a.M3U8?token=1"), "AppleHLS");
  // The section depends only on the path ending in .m3u8, in any case and whatever the port or
  // query. Here the path ends in .mp3, and on the next line .m3u8 sits in the query, so both stay
  // in OtherRadio.
  EXPECT_EQ(StationSectionFor("http://h/a.m3u8.mp3"), "OtherRadio");
  EXPECT_EQ(StationSectionFor("http://h/play?f=a.m3u8"), "OtherRadio");
  EXPECT_EQ(StationSectionFor("http://h/stream"), "OtherRadio");
}

TEST(StationEdits, RefusesWhatTheFileCouldNotHoldOrTheListHasAlready) {
  // The listed names catch duplicates with case ignored and the candidate trimmed: "icrt" matches
  // ICRT and " 飛碟電台 " matches 飛碟電台.
  const QStringList listed = {"ICRT", "飛碟電台"};
  const QString ok = "http://127.0.0.1:8080/live";
  struct TCase {
    QString name;
    QString address;
    QString refusalStart;  // "" = taken
  } cases[] = {
      {"New", ok, ""},
      {"  New\t", "  http://h/a.m3u8 ", ""},
      {"", ok, "請輸入電台名稱"},
      {" \t ", ok, "請輸入電台名稱"},
      {"a=b", ok, "電台名稱不能含有"},
      {"[Radio]", ok, "電台名稱不能含有"},
      {";x", ok, "電台名稱不能含有"},
      {"a\nb", ok, "電台名稱不能含有"},
      {QString(kStationNameMaxLength + 1, u'x'), ok, "電台名稱最多"},
      {"icrt", ok, "「icrt」已在電台列表中"},
      {" 飛碟電台 ", ok, "「飛碟電台」已在電台列表中"},
      {"New", "", "請輸入以 http://"},
      {"New", "www.example.com/live", "請輸入以 http://"},
      {"New", "ftp://h/x", "請輸入以 http://"},
      {"New", "http://h/a b", "請輸入以 http://"},
  };
  for (const TCase& c : cases) {
    const QString refusal = StationRefusal(c.name, c.address, listed);
    // Only the start of a refusal is compared. The case's name goes into the failure message to
    // show which row failed.
    if (c.refusalStart.isEmpty()) EXPECT_EQ(refusal, "") << c.name.toStdString();
    else EXPECT_TRUE(refusal.startsWith(c.refusalStart)) << c.name.toStdString() << " -> " << refusal.toStdString();
  }
}

TEST(StationEdits, ImportedTitlesBecomeFreeNamesTheFileTakes) {
  const QString address = "http://radio.example:8000/live";
  // Characters the file cannot hold are handled differently: '=' becomes a full-width '＝' and a
  // leading '[' is dropped. A title with nothing left falls back to the address's host, and a long
  // one is cut to kStationNameMaxLength.
  EXPECT_EQ(StationNameFromTitle("a=b", address), "a＝b");
  EXPECT_EQ(StationNameFromTitle("[News] FM", address), "News] FM");
  EXPECT_EQ(StationNameFromTitle(" ; ", address), "radio.example");
  EXPECT_EQ(StationNameFromTitle("", address), "radio.example");
  EXPECT_EQ(StationNameFromTitle(QString(300, u'x'), address).size(), kStationNameMaxLength);

  EXPECT_EQ(UniqueStationName("Jazz", {"Rock"}), "Jazz");
  // Taken names are matched with case ignored. "JAZZ (3)" blocks (3) as well, so the count goes on
  // to (4).
  EXPECT_EQ(UniqueStationName("Jazz", {"jazz"}), "Jazz (2)");
  EXPECT_EQ(UniqueStationName("Jazz", {"Jazz", "Jazz (2)", "JAZZ (3)"}), "Jazz (4)");
  const QString longName(kStationNameMaxLength, u'x');
  // At full length the base is shortened so that the name plus " (2)" still fits within
  // kStationNameMaxLength.
  const QString numbered = UniqueStationName(longName, {longName});
  EXPECT_EQ(numbered.size(), kStationNameMaxLength);
  EXPECT_TRUE(numbered.endsWith(" (2)"));
  for (const QString& title : {QString("a=b"), QString("[x"), QString(";"), QString(500, u'y')})
    EXPECT_EQ(StationRefusal(UniqueStationName(StationNameFromTitle(title, address), {}), address, {}), "");
}

// Jazz appears once under Radio and twice under OtherRadio, the two spellings differing only in
// case. Favorites names it as JAZZ, in quotes and under two keys.
const QStringList kFile = {
    "[Radio]",
    "Jazz=portal-id",
    "[OtherRadio]",
    "Rock=http://h/rock",
    "Jazz=http://h/jazz",
    "jazz=http://h/second",
    "[AppleHLS]",
    "Hls=http://h/a.m3u8",
    "[Favorites]",
    "1=JAZZ",
    "2=Rock",
    "3=\"Jazz\"",
    "Note=Jazz",
    "MyRadio=Jazz",
};

TEST(StationEdits, EditKeepsThePlaceAndRenamesTheFavouritesThatNameIt) {
  const auto edited = LinesWithStationEdited(kFile, "OtherRadio", "Jazz", "Smooth", "http://h/smooth");
  ASSERT_TRUE(edited);
  // Only the first OtherRadio Jazz changes, and it stays at index 4. The Radio entry and
  // "Note=Jazz" stay, while 1, 3 and MyRadio now name Smooth.
  EXPECT_EQ(*edited, (QStringList{"[Radio]", "Jazz=portal-id", "[OtherRadio]", "Rock=http://h/rock",
                                  "Smooth=http://h/smooth", "jazz=http://h/second", "[AppleHLS]",
                                  "Hls=http://h/a.m3u8", "[Favorites]", "1=Smooth", "2=Rock", "3=Smooth",
                                  "Note=Jazz", "MyRadio=Smooth"}));
}

TEST(StationEdits, AnHlsAddressMovesTheStationToItsSection) {
  const auto edited = LinesWithStationEdited(kFile, "OtherRadio", "Rock", "Rock", "http://h/r.m3u8");
  ASSERT_TRUE(edited);
  // Rock leaves OtherRadio and is appended at the end of AppleHLS; everything from Favorites on is
  // untouched.
  EXPECT_EQ(edited->mid(2, 6), (QStringList{"[OtherRadio]", "Jazz=http://h/jazz", "jazz=http://h/second",
                                            "[AppleHLS]", "Hls=http://h/a.m3u8", "Rock=http://h/r.m3u8"}));
  EXPECT_EQ(edited->mid(8), kFile.mid(8));
}

TEST(StationEdits, RemoveTakesTheFirstEntryOnlyAndAMissingStationIsNoChange) {
  // Section and name are matched with case ignored, and only the first match, index 4, goes.
  const auto kept = LinesWithoutStation(kFile, "otherradio", "JAZZ");
  ASSERT_TRUE(kept);
  QStringList expected = kFile;
  expected.removeAt(4);
  EXPECT_EQ(*kept, expected);
  // A station that is not in the section gives no result rather than an unchanged copy, for
  // removal and editing alike.
  EXPECT_FALSE(LinesWithoutStation(kFile, "AppleHLS", "Rock"));
  EXPECT_FALSE(LinesWithStationEdited(kFile, "OtherRadio", "Gone", "New", "http://h/x"));
}

TEST(StationEdits, FileChangesAreOneWriteInTheFilesOwnForm) {
  QTemporaryDir dir;
  const QString path = dir.filePath("wavelark.ini");
  AddStation(path, "Hls", "http://h/a.m3u8");
  AddStation(path, "Plain", "http://h/p");
  EditStation(path, "OtherRadio", "Plain", "Plainer", "http://h/p2");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  // The file did not exist before the first AddStation. Sections are written in their own order
  // with CRLF line endings, encoded by EncodeIniText.
  EXPECT_EQ(bytes, EncodeIniText("[AppleHLS]\r\nHls=http://h/a.m3u8\r\n[OtherRadio]\r\nPlainer=http://h/p2\r\n"));

  // "Plain" was renamed, so removing it throws, and the bytes on disk stay as they were.
  EXPECT_THROW(RemoveStation(path, "OtherRadio", "Plain"), EAppError);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes);
}

}  // namespace
