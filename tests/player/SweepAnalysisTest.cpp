// The sweep reader on recordings made here: clean ones, and ones with a stretch heard
// twice, one cut out, one silenced, each of which it must find, sized to within 10 ms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>

#include "SweepAnalysis.h"
#include "WavHeader.h"

namespace {

using Samples = std::vector<float>;

constexpr double Period = kStandinSweep.PeriodSeconds();

Samples Joined(std::initializer_list<Samples> parts) {
  Samples all;
  for (const Samples& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Samples Silent(double seconds, int rate) {
  return Samples(static_cast<std::size_t>(std::llround(seconds * rate)), 0.0f);
}

// What the device plays of a decoded stream: 16-bit steps and a little noise.
Samples Roughened(Samples samples) {
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.003f);
  for (float& s : samples) s = std::round((s + noise(random)) * 32767.0f) / 32767.0f;
  return samples;
}

struct ExpectedSilence {
  double at, seconds;
};
struct ExpectedJump {
  double at, seconds;
};

struct Case {
  const char* name;
  int rate;
  std::function<Samples(int rate)> make;
  std::vector<ExpectedSilence> silences;
  std::vector<ExpectedJump> jumps;
};

}  // namespace

TEST(SweepAnalysis, FindsEverySilenceRepeatAndSkip) {
  using sweep::SweepSamples;
  const Case cases[] = {
      // Across the restart of the period, twice.
      {"clean", 44100, [](int r) { return SweepSamples(15, 30, r); }, {}, {}},
      {"repeat 0.3 s", 44100,
       [](int r) { return Joined({SweepSamples(0, 7, r), SweepSamples(6.7, 5, r)}); },
       {}, {{7.0, -0.3}}},
      {"cut 0.3 s", 44100,
       [](int r) { return Joined({SweepSamples(0, 7, r), SweepSamples(7.3, 5, r)}); },
       {}, {{7.0, 0.3}}},
      {"100 ms of silence, then on where it stopped", 44100,
       [](int r) { return Joined({SweepSamples(0, 7, r), Silent(0.1, r), SweepSamples(7, 5, r)}); },
       {{7.0, 0.1}}, {}},
      // A naive reconnect at the live edge: silence, then what was said meanwhile is lost.
      {"silence then the live edge", 48000,
       [](int r) { return Joined({SweepSamples(3, 4, r), Silent(0.5, r), SweepSamples(7.5, 5, r)}); },
       {{4.0, 0.5}}, {{4.5, 0.5}}},
      // A burst fed on after a reconnect: seconds heard again.
      {"repeat of a 4-s burst", 44100,
       [](int r) { return Joined({SweepSamples(10, 6, r), SweepSamples(12, 6, r)}); },
       {}, {{6.0, -4.0}}},
      {"repeat across the restart of the period", 44100,
       [](int r) {
         return Joined({SweepSamples(Period - 3, 2.9, r), SweepSamples(Period - 0.4, 5, r)});
       },
       {}, {{2.9, -0.3}}},
      {"cut and repeat with the roughness of a decoder", 44100,
       [](int r) {
         return Roughened(Joined({SweepSamples(1, 4, r), SweepSamples(5.25, 4, r),
                                  SweepSamples(9.1, 4, r)}));
       },
       {}, {{4.0, 0.25}, {8.0, -0.15}}},
      // Silence before the first sound is no finding; silence up to the end is one.
      {"leading and trailing silence", 44100,
       [](int r) { return Joined({Silent(1.5, r), SweepSamples(2, 4, r), Silent(0.3, r)}); },
       {{5.5, 0.3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sweep::Findings found = sweep::Analyse(c.make(c.rate), c.rate);
    SCOPED_TRACE(found.Describe());
    EXPECT_GT(found.ReadShare(), 0.95);
    ASSERT_EQ(found.silences.size(), c.silences.size());
    for (std::size_t i = 0; i < c.silences.size(); ++i) {
      EXPECT_NEAR(found.silences[i].at, c.silences[i].at, 0.001);
      EXPECT_NEAR(found.silences[i].seconds, c.silences[i].seconds, 0.001);
    }
    ASSERT_EQ(found.jumps.size(), c.jumps.size());
    for (std::size_t i = 0; i < c.jumps.size(); ++i) {
      EXPECT_NEAR(found.jumps[i].at, c.jumps[i].at, 0.03);
      EXPECT_NEAR(found.jumps[i].seconds, c.jumps[i].seconds, 0.01);
    }
  }
}

TEST(SweepAnalysis, TheLastSilenceIsMarkedAsReachingTheEnd) {
  const int rate = 44100;
  const sweep::Findings found = sweep::Analyse(
      Joined({sweep::SweepSamples(0, 2, rate), Silent(0.2, rate), sweep::SweepSamples(2, 2, rate),
              Silent(0.2, rate)}),
      rate);
  ASSERT_EQ(found.silences.size(), 2u) << found.Describe();
  EXPECT_FALSE(found.silences[0].toTheEnd);
  EXPECT_TRUE(found.silences[1].toTheEnd);
  EXPECT_NEAR(found.soundSeconds, 4.0, 0.01);
}

// Something else than the sweep is read as such: few blocks read, no claims about it.
TEST(SweepAnalysis, AToneIsNoSweep) {
  const int rate = 44100;
  Samples tone(rate * 3);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
  const sweep::Findings found = sweep::Analyse(tone, rate);
  EXPECT_TRUE(found.jumps.empty()) << found.Describe();
  const sweep::Findings nothing = sweep::Analyse(Silent(1, rate), rate);
  EXPECT_EQ(nothing.firstSound, -1);
  EXPECT_EQ(nothing.ReadShare(), 0);
}

// The disk driver's raw captures and WAV files read back as their first channel.
TEST(SweepAnalysis, ReadsRawCapturesAndWavFiles) {
  char folder[] = "/tmp/sweep-analysis-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string base = folder;
  const std::vector<std::int16_t> s16 = {1000, -1, -16384, 2, 32767, 3};
  const std::vector<float> f32 = {0.25f, 9, -0.5f, 9, 1.0f, 9};
  const auto write = [](const std::string& path, const std::string& header, const void* data,
                        std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << header;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  };
  write(base + "/s16.raw", "", s16.data(), s16.size() * 2);
  write(base + "/f32.raw", "", f32.data(), f32.size() * 4);
  write(base + "/s16.wav", StereoWavHeader(22050, 12), s16.data(), s16.size() * 2);

  const std::vector<float> left16 = {1000 / 32768.0f, -0.5f, 32767 / 32768.0f};
  EXPECT_EQ(sweep::ReadRawS16(base + "/s16.raw"), left16);
  EXPECT_EQ(sweep::ReadRawFloat(base + "/f32.raw"), (std::vector<float>{0.25f, -0.5f, 1.0f}));
  const sweep::Pcm wav = sweep::ReadWav(base + "/s16.wav");
  EXPECT_EQ(wav.rate, 22050);
  EXPECT_EQ(wav.samples, left16);
  EXPECT_EQ(sweep::ReadWav(base + "/s16.raw").rate, 0);
  for (const char* name : {"/s16.raw", "/f32.raw", "/s16.wav"}) std::remove((base + name).c_str());
  rmdir(folder);
}
