/*
 * Builds the Linux services from one configuration folder. An empty configHome becomes
 * XdgConfigHome() before the parts exist, so the registry and autorun share it. MakeDesktopHotKey
 * always returns an object, so dereferencing LinuxHotKey is fine.
 */
#include "platform/LinuxPlatform.h"

#include "platform/DesktopHotKey.h"
#include "platform/XdgPaths.h"

TLinuxPlatformParts::TLinuxPlatformParts(const QString& configHome)
    : LinuxRegistry(RegistryDirUnder(configHome)),
      LinuxAutorun(configHome),
      LinuxHotKey(MakeDesktopHotKey()) {}

TLinuxPlatform::TLinuxPlatform(const QString& configHome)
    : TLinuxPlatformParts(configHome.isEmpty() ? XdgConfigHome() : configHome),
      TPlatform{LinuxRegistry, LinuxAutorun, LinuxWaveOut, LinuxTray,
                *LinuxHotKey,  LinuxShell,   LinuxClipboard, LinuxDialogs} {}
