// Any bytes as the configuration file. Whatever the reader makes of them survives the
// conversion to the program's own encoding and a rewrite key by key through the writer into
// a new file, and a value written into them reads back as the reading rules say, leaving
// every other key as it was.
#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "core/IniFileText.h"

#include <cstddef>
#include <cstdint>

namespace {

// Enough to reach every rule, few enough that one input costs milliseconds: each read and
// write opens the file anew.
constexpr qsizetype kMaxSections = 4;
constexpr qsizetype kMaxKeys = 8;
const QString kAbsent = QStringLiteral("<absent>");

// What a read returns after WriteString stored `value`: one line, trimmed of blanks and
// tabs, without one pair of matching enclosing quotes, cut to the longest value a read
// returns without splitting a surrogate pair.
QString AsRead(QString value) {
  value = TrimmedOfBlanks(value.replace(u'\r', u' ').replace(u'\n', u' '));
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  if (value.size() > kIniMaxValueLength)
    value.truncate(kIniMaxValueLength - (value.at(kIniMaxValueLength - 1).isHighSurrogate() ? 1 : 0));
  return value;
}

struct TSectionView {
  QString Name;
  QStringList Keys;
  QStringList Values;  // the first entry's value of each key
};

// What the reader shows of the file, section by section.
QList<TSectionView> ReaderView(const TIniFile& ini, const QStringList& lines) {
  QList<TSectionView> view;
  qsizetype keys = 0;
  for (const QString& name : SectionNames(lines)) {
    if (view.size() == kMaxSections || keys == kMaxKeys) break;
    Require(ini.SectionExists(name), "a header opens a section", name);
    TSectionView section{name, ini.ReadSection(name).mid(0, kMaxKeys - keys), {}};
    for (const QString& key : section.Keys) {
      Require(ini.ValueExists(name, key), "a listed key exists", name + u'/' + key);
      section.Values.append(ini.ReadString(name, key, kAbsent));
    }
    keys += section.Keys.size();
    view.append(section);
  }
  return view;
}

void ConversionKeepsEveryLine(const QByteArray& bytes, const QStringList& lines, const QString& path) {
  const QString backup = path + QStringLiteral(".bak");
  QFile::remove(backup);
  PutBytes(path, bytes);
  ModifyIniLines(path, [](QStringList unchanged) { return unchanged; });
  Require(ReadIniLines(path) == lines, "the conversion keeps every line", path);
  Require(GetBytes(path).startsWith("\xFF\xFE"), "the file is written as UTF-16LE with byte-order mark");
  const bool converted = !bytes.isEmpty() && !bytes.startsWith("\xFF\xFE");
  Require(converted ? GetBytes(backup) == bytes : !QFile::exists(backup),
          "the original is kept exactly when the file is converted");
}

void RewriteKeepsWhatWasRead(const QList<TSectionView>& view, const QString& path) {
  QFile::remove(path);
  TIniFile ini(path);
  for (const TSectionView& section : view)
    for (qsizetype i = 0; i < section.Keys.size(); ++i)
      ini.WriteString(section.Name, section.Keys[i], section.Values[i]);
  for (const TSectionView& section : view) {
    Require(ini.ReadSection(section.Name) == OnePerName(section.Keys), "the rewrite keeps the keys",
            section.Name);
    for (qsizetype i = 0; i < section.Keys.size(); ++i)
      Require(ini.ReadString(section.Name, section.Keys[i], kAbsent) == AsRead(section.Values[i]),
              "the rewrite keeps the values", section.Name + u'/' + section.Keys[i]);
  }
}

// Writes the input, read as UTF-8, as the value of one key: an existing key where the input
// has one (replaced in place), else a new one (added to the section).
void WrittenValueReadsBack(const QByteArray& bytes, const QList<TSectionView>& view, const QString& path) {
  if (view.isEmpty()) return;
  const TSectionView& section = view[bytes.size() % view.size()];
  QString key = QStringLiteral("Wavelark-fuzz");
  // A key that begins with "[" is read as a section header once its line holds a "]": the
  // format has no escape for it, so such a key takes no arbitrary value.
  if (!section.Keys.isEmpty() && bytes.size() % 2 == 0) {
    const QString& existing = section.Keys[bytes.size() / 2 % section.Keys.size()];
    if (!existing.startsWith(u'[')) key = existing;
  }
  const QString value = QString::fromUtf8(bytes);
  TIniFile ini(path);
  ini.WriteString(section.Name, key, value);
  Require(ini.ReadString(section.Name, key, kAbsent) == AsRead(value), "a written value reads back",
          section.Name + u'/' + key);
  for (const TSectionView& other : view)
    for (qsizetype i = 0; i < other.Keys.size(); ++i)
      if (other.Keys[i].compare(key, Qt::CaseInsensitive) != 0)
        Require(ini.ReadString(other.Name, other.Keys[i], kAbsent) == other.Values[i],
                "a write leaves every other key alone", other.Name + u'/' + other.Keys[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = InputBytes(data, size);
  const QString folder = ScratchFolder();
  const QString original = folder + QStringLiteral("/original.ini");
  PutBytes(original, bytes);
  const QStringList lines = ReadIniLines(original);
  const QList<TSectionView> view = ReaderView(TIniFile(original), lines);

  const QString converted = folder + QStringLiteral("/converted.ini");
  ConversionKeepsEveryLine(bytes, lines, converted);
  RewriteKeepsWhatWasRead(view, folder + QStringLiteral("/rewritten.ini"));
  WrittenValueReadsBack(bytes, view, converted);
  return 0;
}
