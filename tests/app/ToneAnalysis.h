// Reading the audio that SDL's disk driver captured and telling which of the stand-in's
// tones it carries. The stand-in's streams are AAC and MP3, which decode to float: the
// device plays interleaved float stereo, read here on the scale of signed 16-bit.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tone {

// Bytes of one captured stereo frame of float samples.
inline constexpr qint64 kCaptureFrameBytes = 2 * sizeof(float);

// The left channel of the last `seconds` of the capture.
inline std::vector<int16_t> CaptureTail(const QString& path, int rate, double seconds) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Only the tail is read: the capture grows for as long as a test plays.
  const qint64 wanted = std::min<qint64>(file.size() / kCaptureFrameBytes, static_cast<qint64>(rate * seconds));
  file.seek(file.size() / kCaptureFrameBytes * kCaptureFrameBytes - wanted * kCaptureFrameBytes);
  const QByteArray bytes = file.read(wanted * kCaptureFrameBytes);
  const qsizetype frames = bytes.size() / kCaptureFrameBytes;
  std::vector<int16_t> left;
  left.reserve(static_cast<size_t>(wanted));
  for (qsizetype frame = 0; frame < frames; ++frame) {
    float sample;
    std::memcpy(&sample, bytes.constData() + frame * kCaptureFrameBytes, sizeof sample);
    left.push_back(static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)));
  }
  return left;
}

inline int Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (const int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

// The level of the steady tone: the median peak of the sounding 10 ms blocks, so that
// neither the stand-in's beep (40 ms a second, up to three times as loud) nor a stretch of
// silence from a busy machine moves it.
inline int SteadyLevel(const std::vector<int16_t>& samples, int rate) {
  const size_t block = static_cast<size_t>(rate / 100);
  std::vector<int> peaks;
  for (size_t start = 0; start + block <= samples.size(); start += block) {
    const int peak = Peak({samples.begin() + static_cast<std::ptrdiff_t>(start),
                           samples.begin() + static_cast<std::ptrdiff_t>(start + block)});
    if (peak > 0) peaks.push_back(peak);
  }
  if (peaks.empty()) return 0;
  std::nth_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(peaks.size() / 2), peaks.end());
  return peaks[peaks.size() / 2];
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
