/*
 * In-memory registry for tests: a flat map from lower-cased, backslash-joined key paths to each
 * key's stored name and its values, whose names are lower-cased too. Subkeys are found by path
 * prefix. A key marked unopenable still exists and accepts writes and deletes, but SubKeyNames and
 * ReadValue refuse it.
 */
#include "platform/MemoryRegistry.h"

namespace {

QString Normalised(const QString& key) {
  // For example, "\Software\\Foo\" becomes "software\foo", since empty parts are dropped.
  return key.split(u'\\', Qt::SkipEmptyParts).join(u'\\').toLower();
}

}  // namespace

bool TMemoryRegistry::KeyExists(const QString& key) const { return FKeys.contains(Normalised(key)); }

std::optional<QStringList> TMemoryRegistry::SubKeyNames(const QString& key) const {
  const QString path = Normalised(key);
  if (!FKeys.contains(path) || FUnopenable.contains(path))
    return std::nullopt;
  const QString prefix = path + u'\\';
  QStringList names;
  for (auto it = FKeys.cbegin(); it != FKeys.cend(); ++it)
    if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(u'\\'))
      names.append(it->Name);
  return names;
}

std::optional<QString> TMemoryRegistry::ReadValue(const QString& key, const QString& name) const {
  const QString path = Normalised(key);
  const auto it = FKeys.constFind(path);
  if (it == FKeys.cend() || FUnopenable.contains(path))
    return std::nullopt;
  const auto value = it->Values.constFind(name.toLower());
  if (value == it->Values.cend())
    return std::nullopt;
  return *value;
}

bool TMemoryRegistry::WriteValue(const QString& key, const QString& name, const QString& data) {
  CreateKey(key);
  // CreateKey adds every missing ancestor first, so writing to a\b\c also makes a and a\b exist.
  // Value names that differ only in case overwrite each other.
  FKeys[Normalised(key)].Values.insert(name.toLower(), data);
  return true;
}

bool TMemoryRegistry::DeleteValue(const QString& key, const QString& name) {
  const auto it = FKeys.find(Normalised(key));
  // A missing key or value returns false and creates nothing.
  return it != FKeys.end() && it->Values.remove(name.toLower()) > 0;
}

bool TMemoryRegistry::DeleteTree(const QString& key) {
  const QString path = Normalised(key);
  if (path.isEmpty() || !FKeys.contains(path))
    return false;
  // The trailing backslash keeps a sibling such as software\foobar when deleting software\foo.
  const QString prefix = path + u'\\';
  for (auto it = FKeys.begin(); it != FKeys.end();)
    it = (it.key() == path || it.key().startsWith(prefix)) ? FKeys.erase(it) : std::next(it);
  return true;
}

void TMemoryRegistry::CreateKey(const QString& key) {
  const QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
  QString path;
  for (const QString& part : parts) {
    // Keys already there keep their first spelling; only missing ones take this part's spelling.
    path = path.isEmpty() ? part : path + u'\\' + part;
    const QString normalised = path.toLower();
    if (!FKeys.contains(normalised))
      FKeys.insert(normalised, TKey{part, {}});
  }
}

void TMemoryRegistry::SetUnopenable(const QString& key) {
  // The key is created first, so KeyExists still reports an unopenable key.
  CreateKey(key);
  FUnopenable.insert(Normalised(key));
}
