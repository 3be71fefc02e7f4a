// Reading the configuration file: every call opens, decodes and scans the whole file, so
// its cost grows with the number of stations.
#include <benchmark/benchmark.h>

#include "bench/BenchData.h"
#include "core/IniFile.h"

namespace {

constexpr int kStations = 2000;

// What the station list does seven times on every reload.
void BM_IniReadSection(benchmark::State& state) {
  const TStationFile file(kStations);
  const TIniFile ini(file.Path());
  for (auto _ : state) benchmark::DoNotOptimize(ini.ReadSection(QStringLiteral("Radio")));
}
BENCHMARK(BM_IniReadSection)->Unit(benchmark::kMillisecond);

// One key near the end of the file, as the listen command looks a title up.
void BM_IniReadStringLast(benchmark::State& state) {
  const TStationFile file(kStations);
  const TIniFile ini(file.Path());
  for (auto _ : state)
    benchmark::DoNotOptimize(ini.ReadString(QStringLiteral("AppleHLS"), file.LastTitle(), {}));
}
BENCHMARK(BM_IniReadStringLast)->Unit(benchmark::kMillisecond);

}  // namespace
