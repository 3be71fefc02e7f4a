/*
 * Keeps a registry-like tree on disk. Each key is a folder named by its encoded key name, and its
 * values sit in a ".values" file as percent-encoded name=data lines. Key and value names match
 * without regard to case: lookups walk the folders one part at a time and decode each entry. A
 * write creates missing folders, loads the whole values file, changes one pair and saves it
 * through QSaveFile. Reads and deletes never create folders.
 */
#include "platform/FileRegistry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

// Each key folder keeps its values here; encoded key names never begin with a dot.
const QString kValuesFile = QStringLiteral(".values");

// Empty parts are dropped, so "A\\B\" and "\A\B" both give A and B, while "" and "\" give no parts
// at all, which means the root.
QStringList KeyParts(const QString& key) { return key.split(u'\\', Qt::SkipEmptyParts); }

// Key names may hold any character but the backslash; the file system forbids "/" and gives
// "." and ".." a meaning of their own.
QString EncodeName(const QString& name) {
  QString encoded;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    // Only these four characters are escaped, each as % followed by two lowercase hex digits:
    // "a/b" becomes "a%2fb" and a leading "." becomes "%2e". Escaping '%' lets DecodeName's
    // percent-decoding give back the name exactly, and no folder name can start with '.' and clash
    // with ".values".
    if (c == u'/' || c == u'%' || c == u'\0' || (i == 0 && c == u'.'))
      encoded += u'%' + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      encoded += c;
  }
  return encoded;
}

QString DecodeName(const QString& fileName) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(fileName.toUtf8()));
}

// The folder of an existing key, matching each name without regard to letter case; empty
// when the key does not exist.
QString FindKeyDir(const QString& root, const QString& key) {
  QString dir = root;
  // With no key parts the loop does nothing and the root folder itself is returned.
  if (!QDir(dir).exists())
    return {};
  for (const QString& part : KeyParts(key)) {
    const QStringList entries = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    const auto match = std::find_if(entries.begin(), entries.end(), [&](const QString& entry) {
      // Dot entries are skipped because no encoded key name starts with one. When two folders
      // differ only in case, the first in QDir's listing wins.
      return !entry.startsWith(u'.') && DecodeName(entry).compare(part, Qt::CaseInsensitive) == 0;
    });
    if (match == entries.end())
      return {};
    dir += u'/' + *match;
  }
  return dir;
}

// As FindKeyDir, creating what is missing; empty when that fails.
QString MakeKeyDir(const QString& root, const QString& key) {
  if (!QDir().mkpath(root))
    return {};
  QString dir = root;
  QString known;
  for (const QString& part : KeyParts(key)) {
    known += u'\\' + part;
    // Each prefix is looked up again from the root, so a folder already there in other letter case
    // is reused rather than a second one made. For example, writing Software\Foo when software\foo
    // exists reuses those folders.
    const QString existing = FindKeyDir(root, known);
    if (!existing.isEmpty()) {
      dir = existing;
      continue;
    }
    dir += u'/' + EncodeName(part);
    if (!QDir().mkdir(dir))
      return {};
  }
  return dir;
}

using TValues = QList<std::pair<QString, QString>>;

std::optional<TValues> LoadValues(const QString& keyDir) {
  QFile file(keyDir + u'/' + kValuesFile);
  // A key with no values file has no values yet. An unreadable file is an error instead, so a
  // write never replaces values it could not read.
  if (!file.exists())
    return TValues{};
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  TValues values;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const qsizetype equals = line.indexOf('=');
    // Lines without '=' are skipped, including the empty piece after the last newline.
    if (equals < 0)
      continue;
    values.append({QString::fromUtf8(QByteArray::fromPercentEncoding(line.left(equals))),
                   QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(equals + 1)))});
  }
  return values;
}

bool SaveValues(const QString& keyDir, const TValues& values) {
  // QSaveFile replaces the old file only on commit, so a failed write keeps the earlier values.
  QSaveFile file(keyDir + u'/' + kValuesFile);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  for (const auto& [name, data] : values)
    file.write(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(data) + '\n');
  return file.commit();
}

// Finds the first pair whose name matches ignoring case. WriteValue overwrites that pair's data
// and keeps its stored spelling.
TValues::iterator FindValue(TValues& values, const QString& name) {
  return std::find_if(values.begin(), values.end(), [&](const auto& value) {
    return value.first.compare(name, Qt::CaseInsensitive) == 0;
  });
}

}  // namespace

TFileRegistry::TFileRegistry(QString rootDir) : FRoot(std::move(rootDir)) {}

QString RegistryDirUnder(const QString& configHome) {
  return configHome + QStringLiteral("/WavelarkU/registry");
}

bool TFileRegistry::KeyExists(const QString& key) const { return !FindKeyDir(FRoot, key).isEmpty(); }

std::optional<QStringList> TFileRegistry::SubKeyNames(const QString& key) const {
  const QString dir = FindKeyDir(FRoot, key);
  if (dir.isEmpty())
    return std::nullopt;
  const QDir folder(dir);
  if (!folder.isReadable())
    return std::nullopt;
  QStringList names;
  for (const QString& entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
    if (!entry.startsWith(u'.'))
      names.append(DecodeName(entry));
  // Sorting ignores case so the order does not depend on how the file system lists entries.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return names;
}

std::optional<QString> TFileRegistry::ReadValue(const QString& key, const QString& name) const {
  const QString dir = FindKeyDir(FRoot, key);
  if (dir.isEmpty())
    return std::nullopt;
  std::optional<TValues> values = LoadValues(dir);
  if (!values)
    return std::nullopt;
  const auto it = FindValue(*values, name);
  if (it == values->end())
    return std::nullopt;
  return it->second;
}

bool TFileRegistry::WriteValue(const QString& key, const QString& name, const QString& data) {
  const QString dir = MakeKeyDir(FRoot, key);
  if (dir.isEmpty())
    return false;
  std::optional<TValues> values = LoadValues(dir);
  if (!values)
    return false;
  const auto it = FindValue(*values, name);
  if (it != values->end())
    it->second = data;
  else
    values->append({name, data});
  return SaveValues(dir, *values);
}

bool TFileRegistry::DeleteValue(const QString& key, const QString& name) {
  const QString dir = FindKeyDir(FRoot, key);
  if (dir.isEmpty())
    return false;
  std::optional<TValues> values = LoadValues(dir);
  if (!values)
    return false;
  const auto it = FindValue(*values, name);
  // Deleting a value that is absent returns false and leaves the file untouched.
  if (it == values->end())
    return false;
  values->erase(it);
  return SaveValues(dir, *values);
}

bool TFileRegistry::DeleteTree(const QString& key) {
  if (KeyParts(key).isEmpty())
    return false;  // the root is not a key
  const QString dir = FindKeyDir(FRoot, key);
  // removeRecursively takes the folder with every subkey and values file; false when the key is
  // absent or anything could not be removed.
  return !dir.isEmpty() && QDir(dir).removeRecursively();
}
