// The channel-list renewal without its request: picking the channels out of a 1 MB reply
// and composing the renewed configuration file.
#include <benchmark/benchmark.h>

#include "bench/BenchData.h"
#include "services/ChannelListFile.h"

namespace {

constexpr qsizetype kReplyBytes = 1 << 20;

// Smaller replies beside the 1 MB one show how the cost grows with the reply's size.
void BM_ParseChannelList(benchmark::State& state) {
  const QString reply = ChannelListReply(state.range(0));
  qsizetype channels = 0;
  for (auto _ : state) channels = ParseChannelList(reply).size();
  state.counters["channels"] = static_cast<double>(channels);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseChannelList)
    ->Arg(kReplyBytes / 16)
    ->Arg(kReplyBytes / 4)
    ->Arg(kReplyBytes)
    ->Unit(benchmark::kMillisecond);

// The file of 2,000 stations with the reply's channels put in as the new "Radio" section.
void BM_RenewedFileLines(benchmark::State& state) {
  const QStringList fileLines = StationFileLines(2000);
  const QList<TChannel> channels = ParseChannelList(ChannelListReply(kReplyBytes));
  for (auto _ : state) benchmark::DoNotOptimize(RenewedFileLines(fileLines, channels));
  state.counters["channels"] = static_cast<double>(channels.size());
}
BENCHMARK(BM_RenewedFileLines)->Unit(benchmark::kMillisecond);

}  // namespace
