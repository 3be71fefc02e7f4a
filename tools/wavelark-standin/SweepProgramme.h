// The programme of the stand-in's sweep streams: a sine rising linearly from lowHz to highHz
// over one period, again and again, so that where it is within a period can be read back
// from the sound (tests measure repeats and skips with it). The period is a whole number of
// MP3 (1152-sample) and AAC (1024-sample) frames, so that a loop cut at frame boundaries
// repeats seamlessly; and the phase is a whole number of cycles at its end, so that the
// restart is free of a click.
#pragma once

struct SweepProgramme {
  double lowHz;
  double highHz;
  int rate;
  long periodFrames;  // sample frames of one period

  constexpr double PeriodSeconds() const { return static_cast<double>(periodFrames) / rate; }
  constexpr double HzPerSecond() const { return (highHz - lowHz) / PeriodSeconds(); }
};

// 20.06 s at 44.1 kHz (96 times 9216, the least common multiple of both frame lengths);
// (200 + 4700) / 2 * 20.06 s is 34,200 whole cycles.
inline constexpr SweepProgramme kStandinSweep{200.0, 4700.0, 44100, 884736};
