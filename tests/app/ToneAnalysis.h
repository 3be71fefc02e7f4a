// Reading the audio that SDL's disk driver captured (interleaved signed 16-bit stereo) and
// telling which of the stand-in's tones it carries.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tone {

// The left channel of the last `seconds` of the capture.
inline std::vector<int16_t> CaptureTail(const QString& path, int rate, double seconds) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const qsizetype frames = bytes.size() / 4;
  const qsizetype wanted = std::min<qsizetype>(frames, static_cast<qsizetype>(rate * seconds));
  std::vector<int16_t> left;
  left.reserve(static_cast<size_t>(wanted));
  const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
  for (qsizetype frame = frames - wanted; frame < frames; ++frame) left.push_back(samples[2 * frame]);
  return left;
}

inline int Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (const int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// Energy of one frequency (Goertzel).
inline double PowerAt(const std::vector<int16_t>& samples, int rate, double hz) {
  const double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
  double previous = 0, before = 0;
  for (const int16_t s : samples) {
    const double current = s + coefficient * previous - before;
    before = previous;
    previous = current;
  }
  return previous * previous + before * before - coefficient * previous * before;
}

// The candidate with the most energy in the samples.
inline int DominantTone(const std::vector<int16_t>& samples, int rate,
                        const std::vector<int>& candidates) {
  int best = 0;
  double bestPower = -1;
  for (const int hz : candidates) {
    const double power = PowerAt(samples, rate, hz);
    if (power > bestPower) {
      bestPower = power;
      best = hz;
    }
  }
  return best;
}

}  // namespace tone
