/*
 * Builds the audio filter graph that sits between decoder and device. It joins an abuffer source
 * describing the decoded frames, the user's filter chain, and an abuffersink. The sink is limited
 * to one sample format and, when a forced output is given, to one layout, channel count and rate.
 * Only a fully configured graph is handed to the TAudioFilterGraph; on any failure the target
 * stays reset. JoinResamplerOptions turns a dictionary into a colon-separated option string.
 */
#include "player/AudioFilterGraph.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "medialib/FFLog.h"
#include "medialib/IntListOption.h"

namespace {
struct TInOutFree {
  void operator()(AVFilterInOut* p) const { fn::avfilter_inout_free(&p); }
};
using TInOutPtr = std::unique_ptr<AVFilterInOut, TInOutFree>;

int LinkThroughUserChain(AVFilterGraph* graph, const std::string& filters, AVFilterContext* source,
                         AVFilterContext* sink) {
  // "in" names the source's output pad and "out" the sink's input pad; these are the labels the
  // user chain attaches to.
  TInOutPtr outputs(fn::avfilter_inout_alloc());
  TInOutPtr inputs(fn::avfilter_inout_alloc());
  if (!outputs || !inputs) return AVERROR(ENOMEM);
  outputs->name = fn::av_strdup("in");
  outputs->filter_ctx = source;
  outputs->pad_idx = 0;
  outputs->next = nullptr;
  inputs->name = fn::av_strdup("out");
  inputs->filter_ctx = sink;
  inputs->pad_idx = 0;
  inputs->next = nullptr;
  // The unique pointers still own both lists here, so this return frees them.
  if (!outputs->name || !inputs->name) return AVERROR(ENOMEM);
  AVFilterInOut* in = inputs.release();
  AVFilterInOut* out = outputs.release();
  // The parse may replace the lists with the pads it left open. Whatever is left is freed either
  // way.
  const int ret = fn::avfilter_graph_parse_ptr(graph, filters.c_str(), &in, &out, nullptr);
  fn::avfilter_inout_free(&in);
  fn::avfilter_inout_free(&out);
  return ret;
}
}  // namespace

// {a: 1, b: 2} gives "a=1:b=2"; an empty dictionary gives "".
std::string JoinResamplerOptions(const AVDictionary* dict) {
  std::string joined;
  for (const AVDictionaryEntry* e = nullptr; (e = fn::av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX));) {
    joined += e->key;
    joined += '=';
    joined += e->value;
    joined += ':';
  }
  if (!joined.empty()) joined.pop_back();
  return joined;
}

void TAudioFilterGraph::Reset() {
  // source and sink belong to the graph, so they are cleared before it is freed.
  source = nullptr;
  sink = nullptr;
  graph.reset();
}

int BuildAudioFilterGraph(const TAudioParams& src, AVSampleFormat outFormat, const TAudioParams* forcedOutput,
                          const std::string& afilters,
                          int threads, const std::string& swrOpts, const TFFBaseComponent& logSender,
                          TAudioFilterGraph& out) {
  out.Reset();
  TFilterGraphPtr graph(fn::avfilter_graph_alloc());
  if (!graph) return AVERROR(ENOMEM);
  graph->nb_threads = threads;
  // Resampler options for the aresample filters the graph inserts when it converts formats.
  fn::av_opt_set(graph.get(), "aresample_swr_opts", swrOpts.c_str(), 0);

  char args[512];
  // For example, 44100 Hz stereo fltp gives
  // "sample_rate=44100:sample_fmt=fltp:channels=2:time_base=1/44100", then ":channel_layout=0x3"
  // below.
  std::snprintf(args, sizeof args, "sample_rate=%d:sample_fmt=%s:channels=%d:time_base=%d/%d", src.freq,
                fn::av_get_sample_fmt_name(src.fmt), src.channels, 1, src.freq);
  const AVChannelLayout& srcLayout = src.channel_layout.Get();
  // The layout mask is added only for a native-order layout whose count matches src.channels.
  // Otherwise abuffer gets the channel count alone.
  if (srcLayout.order == AV_CHANNEL_ORDER_NATIVE && srcLayout.nb_channels == src.channels) {
    const size_t used = std::strlen(args);
    std::snprintf(args + used, sizeof args - used, ":channel_layout=0x%" PRIx64, srcLayout.u.mask);
  }

  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  int ret = fn::avfilter_graph_create_filter(&source, fn::avfilter_get_by_name("abuffer"), "wl_abuffer", args,
                                             nullptr, graph.get());
  if (ret < 0) return ret;
  ret = fn::avfilter_graph_create_filter(&sink, fn::avfilter_get_by_name("abuffersink"), "wl_abuffersink",
                                         nullptr, nullptr, graph.get());
  if (ret < 0) return ret;

  // A one-entry list ended by its terminator, with the forced format taking precedence over
  // outFormat.
  const int sampleFormats[] = {forcedOutput ? forcedOutput->fmt : outFormat, AV_SAMPLE_FMT_NONE};
  ret = SetIntListOption(sink, "sample_fmts", sampleFormats, sizeof(int),
                         static_cast<uint64_t>(static_cast<int64_t>(AV_SAMPLE_FMT_NONE)), AV_OPT_SEARCH_CHILDREN);
  if (ret < 0) return ret;
  // Any channel count is accepted while only the format is constrained.
  ret = fn::av_opt_set_int(sink, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN);
  if (ret < 0) return ret;

  if (forcedOutput) {
    const TAudioParams& tgt = *forcedOutput;
    const AVChannelLayout& tgtLayout = tgt.channel_layout.Get();
    const int64_t layouts[] = {
        tgtLayout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<int64_t>(tgtLayout.u.mask) : 0, -1};
    const int counts[] = {tgt.channels, -1};
    const int rates[] = {tgt.freq, -1};
    // With a forced output, the sink stops accepting any count and is pinned to the device's
    // layout, count and rate.
    ret = fn::av_opt_set_int(sink, "all_channel_counts", 0, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
      ret = SetIntListOption(sink, "channel_layouts", layouts, sizeof(int64_t), static_cast<uint64_t>(-1),
                             AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
      ret = SetIntListOption(sink, "channel_counts", counts, sizeof(int), static_cast<uint64_t>(-1),
                             AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
      ret = SetIntListOption(sink, "sample_rates", rates, sizeof(int), static_cast<uint64_t>(-1),
                             AV_OPT_SEARCH_CHILDREN);
    if (ret < 0) return ret;
  }

  // Counts the filters present before the parse: source and sink, 2.
  const unsigned filtersBefore = graph->nb_filters;
  GlobalLogger().LogFmt(&logSender, llInfo, "Parse afilters: %s", afilters.c_str());
  ret = LinkThroughUserChain(graph.get(), afilters, source, sink);
  if (ret < 0) return ret;
  // The filters the parse added go first, so they are configured before source and sink.
  for (unsigned i = 0; i < graph->nb_filters - filtersBefore; ++i)
    std::swap(graph->filters[i], graph->filters[i + filtersBefore]);
  // For example, source, sink and three parsed filters a, b, c: the swaps give a, b, c, sink,
  // source.
  ret = fn::avfilter_graph_config(graph.get(), nullptr);
  if (ret < 0) return ret;

  out.source = source;
  out.sink = sink;
  // Ownership moves to out only here; an earlier return frees the graph through TFilterGraphPtr.
  out.graph = std::move(graph);
  return 0;
}
