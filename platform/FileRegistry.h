// The registry stand-in on Linux: a folder per key under a root folder (normally
// RegistryDirUnder(XdgConfigHome())), the key's values in a file inside it.
#pragma once

#include "platform/Registry.h"

#include <QString>

class TFileRegistry final : public TRegistry {
public:
  explicit TFileRegistry(QString rootDir);

  const QString& RootDir() const { return FRoot; }

  bool KeyExists(const QString& key) const override;
  std::optional<QStringList> SubKeyNames(const QString& key) const override;
  std::optional<QString> ReadValue(const QString& key, const QString& name) const override;
  bool WriteValue(const QString& key, const QString& name, const QString& data) override;
  bool DeleteValue(const QString& key, const QString& name) override;
  bool DeleteTree(const QString& key) override;

private:
  QString FRoot;
};

// The store's folder under a configuration folder: <configHome>/WavelarkU/registry.
QString RegistryDirUnder(const QString& configHome);
