/*
 * Reads and writes the configuration file by parsing every line into a TParsedLine, finding the
 * first matching section's line range and scanning it for the key. Each public read rereads the
 * file through ReadIniLines. WriteString hands IniLinesWithValue to ModifyIniLines as its edit, so
 * the locked read and rewrite happen there. Parsed lines keep the indexes of the raw lines, which
 * lets the in-memory helpers replace or insert lines by index.
 */
#include "core/IniFile.h"

#include "core/IniFileText.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Blanks and tabs only: an ideographic space belongs to a Chinese title.
QString TrimBlanks(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlank(text.at(begin)))
    ++begin;
  while (end > begin && IsBlank(text.at(end - 1)))
    --end;
  return text.mid(begin, end - begin);
}

// Letter case is ignored for section names and keys alike.
bool SameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file as the reading rules see it.
struct TParsedLine {
  enum TKind { Other, Section, Entry };
  TKind Kind = Other;
  QString Name;   // section name or key
  QString Value;  // raw trimmed value of an entry
};

// A line starting with "[" and holding a "]" is a section even with text after the bracket: "[A]
// x" gives "A". A "[" line without "]" can still be an entry: "[a=b" has key "[a".
TParsedLine ParseLine(const QString& line) {
  const QString text = TrimBlanks(line);
  if (text.startsWith(u'[')) {
    const qsizetype close = text.indexOf(u']');
    if (close > 0)
      return {TParsedLine::Section, TrimBlanks(text.mid(1, close - 1)), {}};
  }
  if (text.startsWith(u';'))
    return {};
  const qsizetype equals = text.indexOf(u'=');
  if (equals < 0)
    return {};
  return {TParsedLine::Entry, TrimBlanks(text.left(equals)), TrimBlanks(text.mid(equals + 1))};
}

// Quotes come off only when the same quote character is at both ends: 'x' gives x, while "x' stays
// as it is.
QString ValueAsRead(const QString& raw) {
  QString value = raw;
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  if (value.size() > kIniMaxValueLength) {
    qsizetype length = kIniMaxValueLength;
    // A cut between the halves of a surrogate pair drops the high half too, so the value ends on a
    // whole character at 2046 units.
    if (value.at(length - 1).isHighSurrogate())
      --length;
    value.truncate(length);
  }
  return value;
}

// The lines of the first section named `section`: [first, last) after its header.
struct TSectionRange {
  qsizetype Header = -1;
  qsizetype First = 0;
  qsizetype Last = 0;
};

std::optional<TSectionRange> FindSection(const QList<TParsedLine>& parsed, const QString& section) {
  for (qsizetype i = 0; i < parsed.size(); ++i) {
    if (parsed[i].Kind != TParsedLine::Section || !SameName(parsed[i].Name, section))
      continue;
    qsizetype end = i + 1;
    // Comments, blank lines and other lines up to the next header all belong to the range.
    while (end < parsed.size() && parsed[end].Kind != TParsedLine::Section)
      ++end;
    // Header is kept so a writer can insert right after it when the section has no entries.
    return TSectionRange{i, i + 1, end};
  }
  return std::nullopt;
}

QList<TParsedLine> ParseLines(const QStringList& lines) {
  QList<TParsedLine> parsed;
  parsed.reserve(lines.size());
  for (const QString& line : lines)
    parsed.append(ParseLine(line));
  return parsed;
}

// The first entry of `key` in `section`, if any.
std::optional<TParsedLine> FindEntry(const QString& path, const QString& section, const QString& key) {
  // A file that cannot be opened reads as no lines, so every lookup ends here with nullopt.
  const QList<TParsedLine> parsed = ParseLines(ReadIniLines(path));
  const auto range = FindSection(parsed, TrimBlanks(section));
  if (!range)
    return std::nullopt;
  const QString wanted = TrimBlanks(key);
  for (qsizetype i = range->First; i < range->Last; ++i)
    if (parsed[i].Kind == TParsedLine::Entry && SameName(parsed[i].Name, wanted))
      return parsed[i];
  return std::nullopt;
}

// A line break inside a name or value would open new lines (even a new section) in the file.
QString OneLine(const QString& text) {
  // The value is not trimmed here; a read trims it anyway.
  QString line = text;
  line.replace(u'\r', u' ');
  line.replace(u'\n', u' ');
  return line;
}

}  // namespace

TIniFile::TIniFile(QString path) : FPath(std::move(path)) {}

// An entry with an empty value returns the empty text, not `def`.
QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const auto entry = FindEntry(FPath, section, key);
  return entry ? ValueAsRead(entry->Value) : def;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return FindEntry(FPath, section, key).has_value();
}

bool TIniFile::SectionExists(const QString& section) const {
  return FindSection(ParseLines(ReadIniLines(FPath)), TrimBlanks(section)).has_value();
}

// Entry lines with an empty key, such as "=x", are left out.
QStringList TIniFile::ReadSection(const QString& section) const {
  const QList<TParsedLine> parsed = ParseLines(ReadIniLines(FPath));
  QStringList keys;
  if (const auto range = FindSection(parsed, TrimBlanks(section)))
    for (qsizetype i = range->First; i < range->Last; ++i)
      if (parsed[i].Kind == TParsedLine::Entry && !parsed[i].Name.isEmpty())
        keys.append(parsed[i].Name);
  return keys;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  ModifyIniLines(FPath, [&](QStringList lines) {
    return IniLinesWithValue(std::move(lines), section, key, value);
  });
}

// The returned index points into the same `lines`, because ParseLines yields one record per line.
qsizetype IniEntryLine(const QStringList& lines, const QString& section, const QString& key) {
  const QList<TParsedLine> parsed = ParseLines(lines);
  const auto range = FindSection(parsed, TrimBlanks(section));
  if (!range)
    return -1;
  const QString wanted = TrimBlanks(key);
  for (qsizetype i = range->First; i < range->Last; ++i)
    if (parsed[i].Kind == TParsedLine::Entry && SameName(parsed[i].Name, wanted))
      return i;
  return -1;
}

std::optional<std::pair<QString, QString>> IniEntryOf(const QString& line) {
  const TParsedLine parsed = ParseLine(line);
  if (parsed.Kind != TParsedLine::Entry)
    return std::nullopt;
  return std::pair{parsed.Name, ValueAsRead(parsed.Value)};
}

QStringList IniLinesWithValue(QStringList lines, const QString& section, const QString& key,
                              const QString& value) {
  const QString sectionName = TrimBlanks(OneLine(section));
  const QString keyName = TrimBlanks(OneLine(key));
  const QString newValue = OneLine(value);
  const QList<TParsedLine> parsed = ParseLines(lines);
  const auto range = FindSection(parsed, sectionName);
  if (!range) {
    // A missing section goes at the end with no blank line before it.
    lines.append(u'[' + sectionName + u']');
    lines.append(keyName + u'=' + newValue);
    return lines;
  }
  qsizetype lastEntry = range->Header;
  for (qsizetype i = range->First; i < range->Last; ++i) {
    if (parsed[i].Kind != TParsedLine::Entry)
      continue;
    if (SameName(parsed[i].Name, keyName)) {
      // The key keeps its spelling from the file, while the blanks around "=" and any quotes of
      // the old value are dropped.
      lines[i] = parsed[i].Name + u'=' + newValue;
      return lines;
    }
    lastEntry = i;
  }
  // The key goes after the last entry, so trailing comments or blank lines stay below it. For
  // example, with the header at 4, entries at 5 and 6 and a blank line at 7, the new line becomes
  // 7. With no entries it follows the header.
  lines.insert(lastEntry + 1, keyName + u'=' + newValue);
  return lines;
}

QString ConfigFilePath() {
  // A relative path in WAVELARK_INI is made absolute against the current folder.
  const QString overridden = qEnvironmentVariable("WAVELARK_INI");
  if (!overridden.isEmpty())
    return QFileInfo(overridden).absoluteFilePath();
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // When /proc/self/exe cannot be read, the name "wavelark" is taken relative to the current
  // folder.
  const QFileInfo info(error ? QStringLiteral("wavelark") : QFile::decodeName(exe.c_str()));
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  // Only a dot after the first character ends the base: "a.b.c" gives "a.b.ini", and ".wl" gives
  // ".wl.ini".
  const QString base = dot > 0 ? name.left(dot) : name;
  return info.absolutePath() + u'/' + base + QStringLiteral(".ini");
}
