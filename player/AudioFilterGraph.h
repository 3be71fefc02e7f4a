// The audio filter graph: abuffer -> optional user chain -> abuffersink, always ending in
// signed 16-bit samples, and in a given rate and layout once the input has changed.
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

// Builds the graph for input of the format src into out (left empty on failure); with
// forcedOutput, its output takes that rate, channel count and layout. 0 or an FFmpeg error.
int BuildAudioFilterGraph(const TAudioParams& src, const TAudioParams* forcedOutput, const std::string& afilters,
                          int threads, const std::string& swrOpts, const TFFBaseComponent& logSender,
                          TAudioFilterGraph& out);
