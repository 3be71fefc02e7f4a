// The audio filter graph: abuffer -> the user's filter chain -> abuffersink, ending in the
// device's sample format, and in its rate and layout too once the input has changed.
#pragma once

#include <string>

#include "medialib/FFBaseComponent.h"
#include "player/AudioParams.h"
#include "player/FFHandles.h"

struct TAudioFilterGraph {
  TFilterGraphPtr graph;
  AVFilterContext* source = nullptr;  // abuffer
  AVFilterContext* sink = nullptr;    // abuffersink
  void Reset();
};

// "key=value:key=value" of the resampler options, as the graph takes them.
std::string JoinResamplerOptions(const AVDictionary* dict);

// Builds the graph of the filter chain afilters (not empty) for input of the format src into out (left empty on failure), its output
// in the sample format outFormat; with forcedOutput, in that format, rate, channel count and
// layout. 0 or an FFmpeg error.
int BuildAudioFilterGraph(const TAudioParams& src, AVSampleFormat outFormat, const TAudioParams* forcedOutput,
                          const std::string& afilters,
                          int threads, const std::string& swrOpts, const TFFBaseComponent& logSender,
                          TAudioFilterGraph& out);
