// The registry fake for tests: keys in memory. A key marked unopenable behaves like one the
// user has no rights to: it exists, but its subkeys and values cannot be read.
#pragma once

#include "platform/Registry.h"

#include <QMap>
#include <QSet>
#include <QString>

class TMemoryRegistry final : public TRegistry {
public:
  bool KeyExists(const QString& key) const override;
  std::optional<QStringList> SubKeyNames(const QString& key) const override;
  std::optional<QString> ReadValue(const QString& key, const QString& name) const override;
  bool WriteValue(const QString& key, const QString& name, const QString& data) override;
  bool DeleteValue(const QString& key, const QString& name) override;
  bool DeleteTree(const QString& key) override;

  void CreateKey(const QString& key);
  void SetUnopenable(const QString& key);

private:
  struct TKey {
    QString Name;                  // as first written
    QMap<QString, QString> Values; // by lower-case name
  };
  QMap<QString, TKey> FKeys;  // by lower-case normalised path
  QSet<QString> FUnopenable;
};
