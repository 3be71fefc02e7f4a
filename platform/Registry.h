// A hierarchical key store in the manner of the per-user registry. Keys are paths of names
// joined by backslashes ("Audio\\PolicyConfig\\PropertyStore\\abc"); each key holds named
// text values, the empty name being the key's default value. Key and value names compare
// without regard to letter case.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TRegistry {
public:
  virtual ~TRegistry() = default;

  virtual bool KeyExists(const QString& key) const = 0;
  // The names of the key's immediate subkeys; nullopt when the key is missing or cannot be
  // opened.
  virtual std::optional<QStringList> SubKeyNames(const QString& key) const = 0;
  // nullopt when the key or the value is missing, or the key cannot be opened.
  virtual std::optional<QString> ReadValue(const QString& key, const QString& name) const = 0;
  // Creates the key and its parents as needed; false when the store cannot be written.
  virtual bool WriteValue(const QString& key, const QString& name, const QString& data) = 0;
  // False when the value is missing or cannot be deleted.
  virtual bool DeleteValue(const QString& key, const QString& name) = 0;
  // Deletes the key with every key below it; false when it is missing or cannot be deleted.
  virtual bool DeleteTree(const QString& key) = 0;
};
