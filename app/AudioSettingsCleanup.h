// The program entry's clean-up: forget the audio settings (a volume or mute) remembered for
// this program, so a mute left in place at exit does not carry over to the next start.
#pragma once

#include <QString>

class TRegistry;

// The audio-settings store: one subkey per program, whose default value names the program.
inline const QString kAudioSettingsStore = QStringLiteral("Audio\\PolicyConfig\\PropertyStore\\");

// Delete (with everything below it) every subkey of the store whose default value contains
// "WAVELARK" in any letter case; keep the rest. A missing store and subkeys that do not
// open are left alone. Returns how many subkeys were deleted.
int CleanUpAudioSettings(TRegistry& registry);
