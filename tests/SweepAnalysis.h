// Reading a recording of the stand-in's sweep programme back (a capture of SDL's disk audio
// driver, or a WAV file): where the sound went silent, and where the programme's position
// jumped back (a stretch heard twice) or ahead (a stretch skipped). The position within the
// sweep's period is read from the frequency of each 20-ms block, measured between its
// rising zero crossings, and compared with the time the capture has sounded so far.
// Silences are taken out of that time: sound that stops and carries on where it stopped is
// a silence only; sound that comes back at the live edge is a silence and a skip.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/wavelark-standin/SweepProgramme.h"

namespace sweep {

// One channel of sound on the float scale of +-1, and its sample rate.
struct Pcm {
  std::vector<float> samples;
  int rate = 0;
};

namespace detail {

inline std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class Sample>
std::vector<float> FirstChannel(const char* data, std::size_t bytes, int channels, float scale) {
  const std::size_t frameBytes = sizeof(Sample) * static_cast<std::size_t>(std::max(1, channels));
  std::vector<float> out(bytes / frameBytes);
  for (std::size_t i = 0; i < out.size(); ++i) {
    Sample s;
    std::memcpy(&s, data + i * frameBytes, sizeof s);
    out[i] = static_cast<float>(s) * scale;
  }
  return out;
}

inline std::uint32_t U32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline std::uint16_t U16(const char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Folds a difference of positions into (-period / 2, period / 2].
inline double Fold(double difference, double period) {
  difference = std::fmod(difference, period);
  if (difference > period / 2) difference -= period;
  if (difference <= -period / 2) difference += period;
  return difference;
}

}  // namespace detail

// A raw capture of interleaved samples, as SDL_AUDIODRIVER=disk writes to SDL_DISKAUDIOFILE:
// float (the device format of decoded MP3 and AAC) or signed 16-bit. The first channel.
inline std::vector<float> ReadRawFloat(const std::string& path, int channels = 2) {
  const std::vector<char> bytes = detail::ReadAll(path);
  return detail::FirstChannel<float>(bytes.data(), bytes.size(), channels, 1.0f);
}
inline std::vector<float> ReadRawS16(const std::string& path, int channels = 2) {
  const std::vector<char> bytes = detail::ReadAll(path);
  return detail::FirstChannel<std::int16_t>(bytes.data(), bytes.size(), channels, 1.0f / 32768);
}

// A WAV file of 16-bit or 32-bit float PCM: its first channel. Rate 0 when it is none.
inline Pcm ReadWav(const std::string& path) {
  const std::vector<char> bytes = detail::ReadAll(path);
  Pcm pcm;
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return pcm;
  int format = 0, channels = 0, bits = 0, rate = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const char* chunk = bytes.data() + at;
    const std::size_t size = std::min<std::size_t>(detail::U32(chunk + 4), bytes.size() - at - 8);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      format = detail::U16(chunk + 8);
      channels = detail::U16(chunk + 10);
      rate = static_cast<int>(detail::U32(chunk + 12));
      bits = detail::U16(chunk + 22);
      if (format == 0xFFFE && size >= 26) format = detail::U16(chunk + 32);  // extensible
    } else if (std::memcmp(chunk, "data", 4) == 0 && channels > 0) {
      if (format == 1 && bits == 16)
        pcm.samples = detail::FirstChannel<std::int16_t>(chunk + 8, size, channels, 1.0f / 32768);
      else if (format == 3 && bits == 32)
        pcm.samples = detail::FirstChannel<float>(chunk + 8, size, channels, 1.0f);
      else
        return pcm;
      pcm.rate = rate;
      return pcm;
    }
    at += 8 + size + (size & 1);
  }
  return pcm;
}

// The programme itself, from position `from` (seconds into a period) on: for tests and for
// building fixtures.
inline std::vector<float> SweepSamples(double from, double seconds, int rate,
                                       const SweepProgramme& programme = kStandinSweep,
                                       float amplitude = 0.5f) {
  const double period = programme.PeriodSeconds();
  const double rise = (programme.highHz - programme.lowHz) / (2 * period);
  std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * rate)));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double x = std::fmod(from + static_cast<double>(i) / rate, period);
    const double cycles = programme.lowHz * x + rise * x * x;
    samples[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * (cycles - std::floor(cycles))));
  }
  return samples;
}

// Where the programme is within its period at the middle of the block, in seconds; nothing
// when the block holds no clean piece of sweep (a splice, a restart of the period, noise).
inline std::optional<double> PositionIn(const float* samples, std::size_t count, int rate,
                                        const SweepProgramme& programme = kStandinSweep) {
  float peak = 0;
  for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(samples[i]));
  if (peak <= 0) return std::nullopt;
  // Rising zero crossings, each counted once the wave has been well below zero, so that
  // noise around a crossing cannot count twice; placed between samples by interpolation.
  const float arm = -0.25f * peak;
  std::vector<double> crossings;
  bool armed = false;
  for (std::size_t i = 1; i < count; ++i) {
    if (samples[i - 1] < arm) armed = true;
    if (armed && samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push_back(static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
      armed = false;
    }
  }
  if (crossings.size() < 4) return std::nullopt;
  // Over a linear sweep the mean frequency between two instants is the frequency half-way.
  const auto meanHz = [&](std::size_t from, std::size_t to) {
    return static_cast<double>(to - from) * rate / (crossings[to] - crossings[from]);
  };
  const std::size_t last = crossings.size() - 1, half = last / 2;
  const double hz = meanHz(0, last);
  // Both halves must tell the same sweep: a splice inside the block shows as a step.
  const double firstHz = meanHz(0, half), secondHz = meanHz(half, last);
  const double apart = ((crossings[half] + crossings[last]) - (crossings[0] + crossings[half])) / 2 / rate;
  if (std::abs(secondHz - firstHz - programme.HzPerSecond() * apart) > std::max(4.0, hz * 0.004))
    return std::nullopt;
  if (hz < programme.lowHz - 10 || hz > programme.highHz + 10) return std::nullopt;
  const double centre = (crossings[0] + crossings[last]) / 2;
  const double position = (hz - programme.lowHz) / programme.HzPerSecond() +
                          (static_cast<double>(count) / 2 - centre) / rate;
  const double period = programme.PeriodSeconds();
  return std::fmod(std::fmod(position, period) + period, period);
}

struct Silence {
  double at;       // seconds into the capture
  double seconds;  // how long
  bool toTheEnd;   // it lasts to the end of the capture
};

struct Jump {
  double at;       // seconds into the capture where the new position is first heard
  double seconds;  // below 0: the position went back (heard twice); above 0: skipped ahead
};

struct Findings {
  double firstSound = -1;   // seconds into the capture; -1 when there is no sound at all
  double soundSeconds = 0;  // how long it sounded from the first sound on, silences left out
  std::vector<Silence> silences;  // after the first sound, of at least the minimum length
  std::vector<Jump> jumps;        // of at least the minimum size
  int blocksRead = 0;             // 20-ms blocks whose position could be read
  int blocksUnread = 0;           // and those whose could not (splices, noise)

  bool Clean() const { return silences.empty() && jumps.empty(); }
  // The share of the blocks read: a capture of something else than the sweep reads few.
  double ReadShare() const {
    const int all = blocksRead + blocksUnread;
    return all == 0 ? 0.0 : static_cast<double>(blocksRead) / all;
  }
  std::string Describe() const {
    std::ostringstream text;
    text.precision(3);
    text << std::fixed << "first sound at " << firstSound << " s, " << soundSeconds
         << " s of sound, " << blocksRead << " blocks read, " << blocksUnread << " unread";
    for (const Silence& s : silences)
      text << "\n  silence at " << s.at << " s for " << s.seconds << " s" << (s.toTheEnd ? " (to the end)" : "");
    for (const Jump& j : jumps)
      text << "\n  " << (j.seconds < 0 ? "repeat" : "skip") << " at " << j.at << " s of "
           << std::abs(j.seconds) << " s";
    return text.str();
  }
};

struct Options {
  double minSilenceSeconds = 0.05;  // silences reported from this long
  double minJumpSeconds = 0.04;     // jumps reported from this size
  float silenceLevel = 1.0f / 1024;  // a sample this near zero is silent (about -60 dBFS)
  SweepProgramme programme = kStandinSweep;
};

// Every silence and every jump of the programme's position in a capture of the sweep
// (one channel, at the capture's own rate).
inline Findings Analyse(const std::vector<float>& samples, int rate, const Options& options = {}) {
  Findings findings;
  const std::size_t n = samples.size();
  const auto loud = [&](std::size_t i) { return std::abs(samples[i]) > options.silenceLevel; };
  std::size_t first = 0;
  while (first < n && !loud(first)) ++first;
  if (first == n || rate <= 0) return findings;
  findings.firstSound = static_cast<double>(first) / rate;

  // The sound with every silence longer than a sweep's zero crossing could be taken out;
  // pieces remembers where each stretch of it lies in the capture.
  const auto gap = static_cast<std::size_t>(rate / 500);  // 2 ms
  const auto reported = static_cast<std::size_t>(std::ceil(options.minSilenceSeconds * rate));
  std::vector<float> sound;
  struct Piece {
    std::size_t soundStart;
    std::size_t captureStart;
  };
  std::vector<Piece> pieces;
  std::size_t stretch = first;
  for (std::size_t i = first; i < n;) {
    if (loud(i)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && !loud(end)) ++end;
    if (end - i >= gap) {
      pieces.push_back({sound.size(), stretch});
      sound.insert(sound.end(), samples.begin() + static_cast<std::ptrdiff_t>(stretch),
                   samples.begin() + static_cast<std::ptrdiff_t>(i));
      if (end - i >= reported)
        findings.silences.push_back({static_cast<double>(i) / rate,
                                     static_cast<double>(end - i) / rate, end == n});
      stretch = end;
    }
    i = end;
  }
  pieces.push_back({sound.size(), stretch});
  sound.insert(sound.end(), samples.begin() + static_cast<std::ptrdiff_t>(stretch), samples.end());
  findings.soundSeconds = static_cast<double>(sound.size()) / rate;
  const auto captureSeconds = [&](std::size_t at) {
    const auto piece = std::prev(std::upper_bound(
        pieces.begin(), pieces.end(), at, [](std::size_t a, const Piece& p) { return a < p.soundStart; }));
    return static_cast<double>(piece->captureStart + (at - piece->soundStart)) / rate;
  };

  // Each block's position less the time sounded so far stays put while the programme runs
  // on; a step that the next blocks confirm is a jump, a lone one a misreading. Readings of
  // decoded sound agree within 2 ms; so close that a steady tone, whose offset falls by a
  // block's hop at every block, never counts as a sweep.
  const double period = options.programme.PeriodSeconds();
  const double agree = 0.008;
  constexpr std::size_t confirming = 3;
  const auto block = static_cast<std::size_t>(rate / 50), hop = block / 2;
  struct Reading {
    double offset;
    std::size_t at;
  };
  std::optional<double> reference;
  std::vector<Reading> pending;
  const auto together = [&](const std::vector<Reading>& readings) {
    for (const Reading& r : readings)
      if (std::abs(detail::Fold(r.offset - readings.front().offset, period)) > agree) return false;
    return true;
  };
  for (std::size_t at = 0; at + block <= sound.size(); at += hop) {
    const auto position = PositionIn(sound.data() + at, block, rate, options.programme);
    if (!position) {
      ++findings.blocksUnread;
      continue;
    }
    ++findings.blocksRead;
    const double sounded = (static_cast<double>(at) + static_cast<double>(block) / 2) / rate;
    const double offset = detail::Fold(*position - sounded, period);
    if (reference && std::abs(detail::Fold(offset - *reference, period)) <= agree) {
      pending.clear();
      continue;
    }
    pending.push_back({offset, at});
    while (!together(pending)) pending.erase(pending.begin());
    if (pending.size() < confirming) continue;
    if (reference) {
      const double step = detail::Fold(pending.back().offset - *reference, period);
      if (std::abs(step) >= options.minJumpSeconds)
        findings.jumps.push_back({captureSeconds(pending.front().at), step});
    }
    reference = pending.back().offset;
    pending.clear();
  }
  return findings;
}

}  // namespace sweep
