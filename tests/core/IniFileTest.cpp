/*
 * Tests TIniFile against files made in a temporary folder. Each test writes bytes with the fixture
 * helpers, opens a TIniFile on the path, reads or writes through it, and then compares the values
 * or the raw bytes with EncodeIniText of the expected text. The cases cover the reading and
 * writing rules for keys, sections, quotes and line ends, and the value length limit. They also
 * cover other encodings, the .bak copy kept when converting, and failed writes that must leave the
 * file untouched. Further tests cover in-place writes where a folder takes no new files, random
 * input, concurrent writers, and ConfigFilePath with and without the WAVELARK_INI override.
 */
#include "core/AppError.h"
#include "core/IniFile.h"
#include "core/IniFileText.h"
#include "RequiredTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <thread>

namespace {

// Every test gets a fresh QTemporaryDir, so files written by one test never reach another, and
// every helper resolves names inside it.
class IniFileTest : public ::testing::Test {
protected:
  // The default is the name MakeFile writes, so PathOf() with no argument and MakeFile name the
  // same file.
  QString PathOf(const QString& name = QStringLiteral("wavelark.ini")) const {
    return FDir.filePath(name);
  }
  void WriteBytes(const QByteArray& bytes, const QString& path) const {
    QFile file(path);
    // ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on with the
    // failure already recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // The file as the program writes it: UTF-16LE with byte-order mark.
  QString MakeFile(const QString& text) const {
    WriteBytes(EncodeIniText(text), PathOf());
    return PathOf();
  }
  QByteArray Bytes(const QString& path) const {
    QFile file(path);
    // An absent or unreadable file yields an empty array, so a comparison with expected bytes
    // fails instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QStringList Leftovers() const {
    // Hidden entries are listed too, so a leftover dot-named temporary file would show up in the
    // comparison.
    return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  // Created with the fixture and removed, with its contents, when the fixture is destroyed.
  QTemporaryDir FDir;
};

// One file exercising every reading rule; each case names the rule it pins.
const QString kReadingFile = QStringLiteral(
    "; comment=not a key\r\n"
    "before=outside any section\r\n"
    "[Radio]\r\n"
    "  \u98DB\u789F\u96FB\u53F0 =  UFO \t\r\n"
    "ICRT=icrt1\r\n"
    "icrt=second line loses\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"x'\r\n"
    "Lone=\"\r\n"
    "Empty=\r\n"
    "Title=With=Equals\r\n"
    "Ideographic=\u3000\u98DB\u3000\r\n"
    "no equals sign here\r\n"
    "\r\n"
    " [ Other ] \r\n"
    "Key=other\r\n"
    "[radio]\r\n"
    "Late=second section of the same name\r\n");

// One row of the ReadingRules table; Rule is the trace label shown when a check in the row fails.
struct TReadCase {
  const char* Rule;
  QString Section;
  QString Key;
  std::optional<QString> Expected;  // nullopt: absent, the default comes back
};

TEST_F(IniFileTest, ReadingRules) {
  // The object is const: every check below reads only.
  const TIniFile ini(MakeFile(kReadingFile));
  // The RADIO/icrt row asks for a key spelled two ways in the file: ICRT=icrt1 comes before
  // icrt=second line loses, so icrt1 is expected.
  const TReadCase cases[] = {
      {"blanks around key and value are trimmed", "Radio", u"\u98DB\u789F\u96FB\u53F0"_qs, "UFO"},
      {"section and key ignore letter case; the first line wins", "RADIO", "icrt", "icrt1"},
      {"double quotes are removed, the blanks inside kept", "Radio", "Quoted", "  spaced  "},
      {"single quotes are removed", "Radio", "single", "x"},
      {"unmatched quotes stay", "Radio", "Mismatch", "\"x'"},
      {"a lone quote stays", "Radio", "Lone", "\""},
      {"an empty value exists and reads empty", "Radio", "Empty", ""},
      {"the key ends at the first equals sign", "Radio", "Title", "With=Equals"},
      {"ideographic spaces belong to the value", "Radio", "Ideographic", u"\u3000\u98DB\u3000"_qs},
      {"blanks inside brackets are trimmed", "other", "KEY", "other"},
      {"a comment is not a key", "Radio", "; comment", std::nullopt},
      {"a line without equals is not a key", "Radio", "no equals sign here", std::nullopt},
      {"lines before the first section belong to none", "", "before", std::nullopt},
      {"a second section of a name is not read", "Radio", "Late", std::nullopt},
      {"missing key", "Radio", "Nothing", std::nullopt},
      {"missing section", "Nowhere", "ICRT", std::nullopt},
  };
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.Rule);
    // value_or turns an absent expectation into the default passed in, so one comparison covers
    // present and absent keys.
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Expected.value_or("<default>"));
    // ValueExists must agree with ReadString, including Empty=, whose empty value still counts as
    // existing.
    EXPECT_EQ(ini.ValueExists(c.Section, c.Key), c.Expected.has_value());
  }
  // Keys come in file order and both spellings of ICRT are listed, so ReadSection returns lines,
  // not distinct keys. The later [radio] section adds nothing, and the comment and the line
  // without an equals sign are left out.
  EXPECT_EQ(ini.ReadSection("radio"),
            (QStringList{u"\u98DB\u789F\u96FB\u53F0"_qs, "ICRT", "icrt", "Quoted", "Single",
                         "Mismatch", "Lone", "Empty", "Title", "Ideographic"}));
  EXPECT_EQ(ini.ReadSection("Nowhere"), QStringList());
  // Found despite the case difference and the blanks inside ' [ Other ] '.
  EXPECT_TRUE(ini.SectionExists("OTHER"));
}

TEST_F(IniFileTest, ValuesAreCutTo2047Characters) {
  const QString longValue(3000, u'x');
  // One code unit short of the limit, then the emoji, so a plain cut at kIniMaxValueLength would
  // keep only its high surrogate.
  QString pairAtCut(kIniMaxValueLength - 1, u'y');
  pairAtCut += u"\U0001F4FB"_qs;  // a surrogate pair on code units 2047 and 2048
  const TIniFile ini(MakeFile("[A]\r\nlong=" + longValue + "\r\nquoted=\"" +
                              QString(kIniMaxValueLength, u'q') + "\"\r\npair=" + pairAtCut +
                              "\r\n"));
  // 3000 characters come back as exactly the limit; the rest is dropped without an error.
  EXPECT_EQ(ini.ReadString("A", "long", {}), QString(kIniMaxValueLength, u'x'));
  // The raw value is two longer than the limit because of its quotes, yet all kIniMaxValueLength
  // letters return, so the limit applies after the quotes are removed.
  EXPECT_EQ(ini.ReadString("A", "quoted", {}), QString(kIniMaxValueLength, u'q'));
  // Half a character is never handed out.
  EXPECT_EQ(ini.ReadString("A", "pair", {}), QString(kIniMaxValueLength - 1, u'y'));
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsNotCreated) {
  const TIniFile ini(PathOf());
  EXPECT_EQ(ini.ReadString("Default", "hVolume", "30"), "30");
  EXPECT_FALSE(ini.ValueExists("Default", "hVolume"));
  EXPECT_TRUE(ini.ReadSection("Radio").isEmpty());
  // Construction and the reads above leave no file behind.
  EXPECT_FALSE(QFile::exists(PathOf()));
}

// Before is written with MakeFile, in the program's encoding, and After is compared byte for byte
// after EncodeIniText.
struct TWriteCase {
  const char* Rule;
  std::optional<QString> Before;  // nullopt: no file
  QString Section, Key, Value;
  QString After;
};

TEST_F(IniFileTest, WritingRules) {
  // In the second row 'Key = 1' becomes 'Key=9': the spelling of the key stays, but the blanks
  // around the equals sign do not. In the third row the new key lands after k=1 and before the
  // comment and the blank line, which are not entries. In the fifth row the old last line had no
  // line end, and one is added before the new section.
  const TWriteCase cases[] = {
      {"a missing file is created", std::nullopt, "Default", "hVolume", "30",
       "[Default]\r\nhVolume=30\r\n"},
      {"the first line of a key is replaced in place, its spelling kept",
       "[A]\r\nKey = 1\r\nkey=2\r\nz=3\r\n", "a", "KEY", "9", "[A]\r\nKey=9\r\nkey=2\r\nz=3\r\n"},
      {"a new key goes after the section's last entry",
       "[A]\r\nk=1\r\n; note\r\n\r\n[B]\r\nx=1\r\n", "A", "n", "v",
       "[A]\r\nk=1\r\nn=v\r\n; note\r\n\r\n[B]\r\nx=1\r\n"},
      {"a section without entries gets the key after its header", "[A]\r\n\r\n[B]\r\n", "A",
       "n", "v", "[A]\r\nn=v\r\n\r\n[B]\r\n"},
      {"a new section goes at the end", "top=1\r\n[A]\r\nk=1", "B", "n", "v",
       "top=1\r\n[A]\r\nk=1\r\n[B]\r\nn=v\r\n"},
      {"an empty value keeps its key", "[Favorites]\r\n1=ICRT\r\n", "Favorites", "1", "",
       "[Favorites]\r\n1=\r\n"},
      {"line ends become CR LF", "[A]\nk=1\rj=2\n", "A", "k", "5", "[A]\r\nk=5\r\nj=2\r\n"},
      {"a line break cannot open new lines", "[A]\r\n", "A", "k", "x\r\n[Radio]\nevil=1",
       "[A]\r\nk=x  [Radio] evil=1\r\n"},
      {"only the first section of a name is written", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n", "A", "k",
       "3", "[A]\r\nk=3\r\n[a]\r\nk=2\r\n"},
  };
  for (const TWriteCase& c : cases) {
    SCOPED_TRACE(c.Rule);
    // Every row starts from no file; otherwise the previous row's output would become this row's
    // input.
    QFile::remove(PathOf());
    if (c.Before)
      MakeFile(*c.Before);
    TIniFile ini(PathOf());
    // In the line-break row, each CR and each LF in the value becomes one space. CR LF gives the
    // two spaces before [Radio] and the lone LF the one before evil, so the value stays on one
    // line.
    ini.WriteString(c.Section, c.Key, c.Value);
    // The expected bytes are UTF-16LE with a byte-order mark, so every row also checks that the
    // write produces the program's own encoding.
    EXPECT_EQ(Bytes(PathOf()), EncodeIniText(c.After));
  }
}

TEST_F(IniFileTest, WrittenValuesReadBack) {
  TIniFile ini(PathOf());
  ini.WriteString("Favorites", "MyRadio", "");
  ini.WriteString("Default", "W&H", "640,120");
  // 'favorites' lands in the 'Favorites' section created two lines above, which is why ReadSection
  // lists both keys under one section.
  ini.WriteString("favorites", "1", u"\u98DB\u789F\u96FB\u53F0"_qs);
  EXPECT_TRUE(ini.ValueExists("Favorites", "myradio"));
  // An empty value reads back as empty, not as the default.
  EXPECT_EQ(ini.ReadString("Favorites", "MyRadio", "unset"), "");
  EXPECT_EQ(ini.ReadString("DEFAULT", "w&h", {}), "640,120");
  // Keys are listed in the order they were written.
  EXPECT_EQ(ini.ReadSection("Favorites"), (QStringList{"MyRadio", "1"}));
}

TEST_F(IniFileTest, FailedWriteRaisesAndLeavesTheFileAlone) {
  const QString path = MakeFile("[A]\r\nk=1\r\n");
  const QByteArray before = Bytes(path);
  // Without write permission the write must fail before anything changes.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
  TIniFile ini(path);
  try {
    ini.WriteString("A", "k", "2");
    ADD_FAILURE() << "a read-only file was written";
  } catch (const EIniFileError& error) {
    EXPECT_EQ(error.Message(), "Unable to write to " + QFileInfo(path).absoluteFilePath());
  }
  EXPECT_EQ(Bytes(path), before);
  // Only the original remains: the failed write left no temporary or backup file in the folder.
  EXPECT_EQ(Leftovers(), QStringList{"wavelark.ini"});

  // A folder standing where the file should be cannot be written either.
  const QString folder = PathOf("folder.ini");
  ASSERT_TRUE(QDir().mkdir(folder));
  // The folder must survive the failed write, neither replaced by a file nor removed.
  EXPECT_THROW(TIniFile(folder).WriteString("A", "k", "1"), EIniFileError);
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(IniFileTest, WriteKeepsPermissionsAndSymbolicLinks) {
  const QString target = MakeFile("[A]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
  const QString link = PathOf("link.ini");
  ASSERT_TRUE(QFile::link(target, link));

  // Writing through the link must change the target, not replace the link with a regular file.
  TIniFile(link).WriteString("A", "k", "2");

  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(TIniFile(target).ReadString("A", "k", {}), "2");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
  // 07777 masks off the file-type bits, leaving the permission, setuid, setgid and sticky bits to
  // compare with the 0640 set above.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Keeps new files out of a folder while it lives: no write permission and, for root, who
// ignores that, the immutable flag where the file system has one.
class TFolderWithoutNewFiles {
public:
  // Neither step's result is checked, so callers must ask RefusesNewFiles whether the folder
  // really refuses.
  explicit TFolderWithoutNewFiles(const QString& path) : FPath(QFile::encodeName(path)) {
    ::chmod(FPath.constData(), 0555);
    SetImmutable(true);
  }
  // The immutable flag is lifted before the mode is restored, since an immutable folder's mode
  // cannot change and the temporary folder could not be removed afterwards.
  ~TFolderWithoutNewFiles() {
    SetImmutable(false);
    ::chmod(FPath.constData(), 0755);
  }
  // A copy's destructor would reopen the folder while the original still expects it closed.
  TFolderWithoutNewFiles(const TFolderWithoutNewFiles&) = delete;
  TFolderWithoutNewFiles& operator=(const TFolderWithoutNewFiles&) = delete;

  // Tries to create a file exclusively, and any failure counts as refusal. A probe that was
  // created is removed again, so it never appears in a folder listing.
  bool RefusesNewFiles() const {
    const QByteArray probe = FPath + "/probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
      return true;
    ::close(fd);
    ::unlink(probe.constData());
    return false;
  }

private:
  // Reads the inode flags and sets or clears only FS_IMMUTABLE_FL. Where the folder cannot be
  // opened or the file system lacks these ioctls, the folder is left as it was, without notice.
  void SetImmutable(bool on) const {
    const int fd = ::open(FPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }

  // Encoded once with QFile::encodeName for the POSIX calls.
  QByteArray FPath;
};

// A system-wide install: the folder takes no new files, so no temporary file either, but the
// file itself is writable.
TEST_F(IniFileTest, AFileInAFolderThatTakesNoNewFilesIsWrittenInPlace) {
  const QString folder = PathOf("system");
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString path = folder + "/wavelark.ini";
  const QByteArray pathName = QFile::encodeName(path);
  // MakeFile writes to the fixture's default path; the rename moves the file into the folder
  // before the folder is closed to new files.
  MakeFile("[Radio]\r\nICRT=icrt1\r\n[Default]\r\nhVolume=30\r\n");
  ASSERT_TRUE(QFile::rename(PathOf(), path));
  const QString utf8File = folder + "/utf8.ini";
  // Plain bytes rather than the program's encoding, so writing this file needs a conversion and a
  // backup beside it.
  WriteBytes("[A]\r\nk=1\r\n", utf8File);
  ASSERT_EQ(::chmod(pathName.constData(), 0640), 0);
  const QString link = PathOf("hard-link.ini");
  // A hard link outside the folder sees the new bytes only if the write kept the same inode; a
  // file renamed into place would leave the link with the old text.
  ASSERT_EQ(::link(pathName.constData(), QFile::encodeName(link).constData()), 0);
  // Where the file system takes no extended attributes, the attribute check below is skipped.
  const bool hasAttribute = ::setxattr(pathName.constData(), "user.wavelark", "kept", 4, 0) == 0;
  struct stat before {};
  // Inode, link count and mode from before the writes, compared below.
  ASSERT_EQ(::stat(pathName.constData(), &before), 0);

  const TFolderWithoutNewFiles noNewFiles(folder);
  // When neither the mode nor the immutable flag keeps files out, the test cannot show in-place
  // writing, so WL_SKIP_UNLESS_REQUIRED is called.
  if (!noNewFiles.RefusesNewFiles())
    WL_SKIP_UNLESS_REQUIRED("cannot keep new files out of a folder here");
  // entryList sorts by name by default, so this order matches the listings.
  const QStringList files = {"utf8.ini", "wavelark.ini"};

  TIniFile ini(path);
  ini.WriteString("Default", "W&H", "640,480");
  EXPECT_EQ(Bytes(path),
            EncodeIniText("[Radio]\r\nICRT=icrt1\r\n[Default]\r\nhVolume=30\r\nW&H=640,480\r\n"));
  // Shorter than before: nothing of the old text may remain at the end.
  ini.WriteString("Radio", "ICRT", "1");
  const QByteArray expected =
      EncodeIniText("[Radio]\r\nICRT=1\r\n[Default]\r\nhVolume=30\r\nW&H=640,480\r\n");
  EXPECT_EQ(Bytes(path), expected);
  EXPECT_EQ(Bytes(link), expected);
  struct stat after {};
  ASSERT_EQ(::stat(pathName.constData(), &after), 0);
  // The same inode and still two links mean the bytes were rewritten inside the existing file, not
  // swapped in from a new one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (hasAttribute) {
    char value[8] = {};
    EXPECT_EQ(::getxattr(pathName.constData(), "user.wavelark", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  // Neither a temporary file nor a backup was left in the folder.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), files);

  // What needs a new file there still fails, and leaves everything as it was: a new
  // configuration file, and a conversion, whose original could not be kept beside it.
  EXPECT_THROW(TIniFile(folder + "/new.ini").WriteString("A", "k", "1"), EIniFileError);
  EXPECT_THROW(TIniFile(utf8File).WriteString("A", "k", "2"), EIniFileError);
  EXPECT_EQ(Bytes(utf8File), "[A]\r\nk=1\r\n");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), files);
}

struct TEncodingCase {
  const char* Name;
  QByteArray Bytes;
};

TEST_F(IniFileTest, OtherEncodingsAreReadAndWrittenBackAsUtf16KeepingTheOriginal) {
  // "一" is U+4E00: in UTF-16 one of its bytes is zero on the side ASCII's are not.
  const QStringList stations = {u"\u98DB\u789F\u96FB\u53F0"_qs, u"\u7B2C\u4E00\u53F0"_qs};
  const QString text = "[Radio]\r\n" + stations[0] + "=UFO\r\n" + stations[1] + " = 12\r\n";
  // Big5 support depends on the codecs of the Qt build; the assertion stops the test where it is
  // missing.
  QStringEncoder big5("Big5");
  ASSERT_TRUE(big5.isValid());
  const TEncodingCase cases[] = {
      {"UTF-16LE without byte-order mark", QStringEncoder(QStringEncoder::Utf16LE).encode(text)},
      {"UTF-16BE without byte-order mark", QStringEncoder(QStringEncoder::Utf16BE).encode(text)},
      {"UTF-16BE with byte-order mark",
       QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom).encode(text)},
      {"UTF-8 without byte-order mark", text.toUtf8()},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + text.toUtf8()},
      {"Big5, as a Traditional Chinese system saves it", big5.encode(text)},
  };
  // After each conversion, this file must hold the case's original bytes.
  const QString backup = PathOf("wavelark.ini.bak");
  for (const TEncodingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removed before every case: an existing backup is never overwritten and would hide this
    // case's copy.
    QFile::remove(backup);
    WriteBytes(c.Bytes, PathOf());
    TIniFile ini(PathOf());
    EXPECT_EQ(ini.ReadSection("Radio"), stations);
    EXPECT_EQ(ini.ReadString("Radio", stations[1], {}), "12");
    ini.WriteString("Default", "hVolume", "30");
    // Whatever the input encoding, the rewritten file holds the decoded text plus the new section,
    // in UTF-16LE with a byte-order mark.
    EXPECT_EQ(Bytes(PathOf()), EncodeIniText(text + "[Default]\r\nhVolume=30\r\n"));
    EXPECT_EQ(Bytes(backup), c.Bytes);
  }

  // Bytes that are neither UTF-8 nor Big5: Latin-1, as a Western editor saves it.
  WriteBytes("[Radio]\r\nCaf\xE9 M\xFCller=1\r\n", PathOf());
  // Each byte maps to the code point of the same value, as Latin-1 defines.
  EXPECT_EQ(TIniFile(PathOf()).ReadSection("Radio"), QStringList{u"Caf\u00E9 M\u00FCller"_qs});
  // One stray zero byte does not make UTF-8 text UTF-16.
  WriteBytes(QByteArray(";\0\r\n", 4) + text.toUtf8(), PathOf());
  EXPECT_EQ(TIniFile(PathOf()).ReadSection("Radio"), stations);
}

TEST_F(IniFileTest, TheOriginalIsKeptOnceAndOnlyWhenConverting) {
  const struct {
    const char* Rule;
    std::optional<QByteArray> Before;  // nullopt: no file
    std::optional<QByteArray> BackupBefore;
    std::optional<QByteArray> BackupAfter;
  } cases[] = {
      {"a file in the program's own encoding is not copied", EncodeIniText("[A]\r\nk=1\r\n"),
       std::nullopt, std::nullopt},
      {"a new file has nothing to keep", std::nullopt, std::nullopt, std::nullopt},
      {"an empty file has nothing to keep", QByteArray(), std::nullopt, std::nullopt},
      {"a copy already there is never overwritten", QByteArray("[A]\r\nk=1\r\n"),
       QByteArray("older"), QByteArray("older")},
  };
  const QString backup = PathOf("wavelark.ini.bak");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rule);
    QFile::remove(PathOf());
    QFile::remove(backup);
    if (c.Before)
      WriteBytes(*c.Before, PathOf());
    if (c.BackupBefore)
      WriteBytes(*c.BackupBefore, backup);
    // Every case writes; the cases differ only in what existed before.
    TIniFile(PathOf()).WriteString("A", "k", "2");
    EXPECT_EQ(TIniFile(PathOf()).ReadString("A", "k", {}), "2");
    // In the fourth case a conversion does happen, yet the .bak already present keeps its own
    // bytes.
    EXPECT_EQ(QFile::exists(backup), c.BackupAfter.has_value());
    if (c.BackupAfter) {
      EXPECT_EQ(Bytes(backup), *c.BackupAfter);
    }
  }
}

TEST_F(IniFileTest, ArbitraryBytesNeverCrash) {
  // A fixed seed gives the same byte sequences on every run, so a failure can be reproduced.
  std::mt19937 random(20261212);
  // Covers no mark, both UTF-16 marks, the UTF-8 mark and a section header; round % 5 cycles
  // through them.
  const QByteArray prefixes[] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF", "[Radio]\r\n"};
  for (int round = 0; round < 100; ++round) {
    QByteArray bytes = prefixes[round % 5];
    const int length = static_cast<int>(random() % 300);
    // On average one byte in eight is drawn from the INI syntax characters and the zero byte, so
    // lines, sections and pairs are likely to form; the rest are any byte value.
    for (int i = 0; i < length; ++i)
      bytes.append(static_cast<char>(random() % 8 == 0 ? "[]=\r\n'\"\0"[random() % 8]
                                                       : static_cast<int>(random() % 256)));
    WriteBytes(bytes, PathOf());
    TIniFile ini(PathOf());
    for (const QString& section : ini.ReadSection("Radio"))
      ini.ReadString("Radio", section, {});
    ini.WriteString("Zz_Test", "key", "value");
    // On failure the input is printed in hex so the case can be rebuilt.
    ASSERT_EQ(ini.ReadString("Zz_Test", "key", {}), "value") << bytes.toHex().constData();
    // Whatever was read, the rewritten file starts with the UTF-16LE byte-order mark.
    ASSERT_TRUE(Bytes(PathOf()).startsWith("\xFF\xFE"));
  }
}

TEST_F(IniFileTest, ConcurrentWritersLoseNothing) {
  const QString path = PathOf();
  constexpr int kKeys = 40;
  // Each writer has its own TIniFile, so nothing but the file handling keeps the writers from
  // overwriting each other.
  auto writer = [&](const QString& prefix) {
    TIniFile ini(path);
    for (int i = 0; i < kKeys; ++i)
      ini.WriteString("Favorites", prefix + QString::number(i), "v");
  };
  // The renewal's whole-file rewrite, running at the same time.
  auto renewal = [&] {
    for (int i = 0; i < kKeys; ++i)
      ModifyIniLines(path, [i](QStringList lines) {
        lines.append("[Radio" + QString::number(i) + "]");
        return lines;
      });
  };
  std::thread a(writer, QStringLiteral("a")), b(writer, QStringLiteral("b")), c(renewal);
  a.join();
  b.join();
  c.join();

  const TIniFile ini(path);
  // 40 keys from each writer, 80 in all, must survive each other and the 40 whole-file rewrites. A
  // lost update shows as a smaller count or a missing Radio section.
  EXPECT_EQ(ini.ReadSection("Favorites").size(), 2 * kKeys);
  for (int i = 0; i < kKeys; ++i)
    EXPECT_TRUE(ini.SectionExists("Radio" + QString::number(i))) << i;
}

TEST(ConfigFilePath, IsTheExecutableWithIniOrTheOverride) {
  // Saved and restored at the end, so the rest of the process sees the environment it started
  // with.
  const QByteArray saved = qgetenv("WAVELARK_INI");
  qunsetenv("WAVELARK_INI");
  // canonicalFilePath resolves /proc/self/exe to the running test binary.
  const QString exe = QFileInfo("/proc/self/exe").canonicalFilePath();
  EXPECT_EQ(ConfigFilePath(), exe + ".ini");  // no extension to replace

  qputenv("WAVELARK_INI", "relative/other.ini");
  // A relative override is resolved against the current directory.
  EXPECT_EQ(ConfigFilePath(), QDir::current().absoluteFilePath("relative/other.ini"));
  // isNull tells an unset variable from one set to empty, so the exact earlier state comes back.
  if (saved.isNull())
    qunsetenv("WAVELARK_INI");
  else
    qputenv("WAVELARK_INI", saved);
}

}  // namespace
