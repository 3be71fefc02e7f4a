/*
 * Lists the store's subkeys, reads each one's default value and deletes the whole subtree of each
 * subkey whose value holds the marker, counting only deletions that succeed.
 */
#include "app/AudioSettingsCleanup.h"

#include "platform/Registry.h"

int CleanUpAudioSettings(TRegistry& registry) {
  const std::optional<QStringList> names = registry.SubKeyNames(kAudioSettingsStore);
  if (!names)
    return 0;
  int deleted = 0;
  for (const QString& name : *names) {
    const QString key = kAudioSettingsStore + name;
    // A value that cannot be read counts as empty, so it never matches.
    const QString owner = registry.ReadValue(key, QString()).value_or(QString());
    if (owner.toUpper().contains(QLatin1String("WAVELARK")) && registry.DeleteTree(key))
      ++deleted;
  }
  return deleted;
}
