// What a test of the playing window looks at: whether the captured tail is heard, and the
// threads the process has, by name.
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "ToneAnalysis.h"

namespace playing {

// Sound is heard when most 10 ms blocks of the tail peak above the floor: silence the device
// is fed reads 0, the stand-in's tones at the window's volume read thousands.
inline constexpr int kSoundFloor = 500;

inline bool Sounding(const std::vector<int16_t>& samples, int rate) {
  const size_t block = static_cast<size_t>(rate / 100);
  size_t blocks = 0;
  size_t sounding = 0;
  for (size_t start = 0; start + block <= samples.size(); start += block, ++blocks) {
    const int peak = tone::Peak({samples.begin() + static_cast<std::ptrdiff_t>(start),
                                 samples.begin() + static_cast<std::ptrdiff_t>(start + block)});
    if (peak > kSoundFloor) ++sounding;
  }
  return blocks > 0 && 2 * sounding > blocks;
}

// The process's threads by name, without Qt's pooled workers: the global pool keeps them
// for its own reuse and retires them when idle.
inline QStringList ThreadNames() {
  QStringList names;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(id + "/comm"));
    const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : id;
    if (name != QStringLiteral("Thread (pooled)")) names << name;
  }
  names.sort();
  return names;
}

// The threads of `now` beyond those of `before`, a name counted as often as it occurs.
inline QStringList Beyond(QStringList now, const QStringList& before) {
  for (const QString& name : before) now.removeOne(name);
  return now;
}

}  // namespace playing
