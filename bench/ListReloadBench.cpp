// The station list filled from the configuration file: the real window's ListReload, on
// Qt's offscreen platform with the platform fake.
#include <benchmark/benchmark.h>

#include <QComboBox>

#include "app/srcMainForm.h"
#include "bench/BenchData.h"
#include "platform/FakePlatform.h"

namespace {

void BM_ListReload(benchmark::State& state) {
  const TStationFile file(2000);
  TFakePlatform platform;
  TForm1 form(platform, file.Path());
  for (auto _ : state) form.ListReload();
  state.counters["items"] = form.ComboBox1->count();
}
BENCHMARK(BM_ListReload)->Unit(benchmark::kMillisecond);

}  // namespace
