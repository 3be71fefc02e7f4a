// The format of audio at one point of the chain: filter input, resampler input, device.
#pragma once

#include "medialib/FFFunctions.h"

// Holds one AVChannelLayout; the copy constructor and assignment both go through Assign, which
// clears the held layout before copying, so each instance releases only its own.
class TChannelLayout {
 public:
  TChannelLayout() = default;
  TChannelLayout(const TChannelLayout& other) { Assign(other.FLayout); }
  TChannelLayout& operator=(const TChannelLayout& other) {
    if (this != &other) Assign(other.FLayout);
    return *this;
  }
  ~TChannelLayout() { Clear(); }

  void Assign(const AVChannelLayout& layout) {
    // Self-assignment guard: without it Clear would wipe the source before the copy reads it.
    if (&layout == &FLayout) return;
    Clear();
    fn::av_channel_layout_copy(&FLayout, &layout);
  }
  void SetDefault(int channels) {
    Clear();
    fn::av_channel_layout_default(&FLayout, channels);
  }
  void Clear() {
    // A layout never set is left alone; either way the field ends value-initialized, so a later
    // copy or default starts clean.
    if (FLayout.nb_channels || FLayout.order != AV_CHANNEL_ORDER_UNSPEC)
      fn::av_channel_layout_uninit(&FLayout);
    FLayout = AVChannelLayout{};
  }
  // False for a default-constructed or unspecified-order layout; callers then fall back to
  // SetDefault.
  bool Known() const { return FLayout.order != AV_CHANNEL_ORDER_UNSPEC && FLayout.nb_channels > 0; }
  int Channels() const { return FLayout.nb_channels; }
  const AVChannelLayout& Get() const { return FLayout; }
  AVChannelLayout* Ptr() { return &FLayout; }
  bool operator==(const TChannelLayout& other) const {
    return fn::av_channel_layout_compare(&FLayout, &other.FLayout) == 0;
  }

 private:
  AVChannelLayout FLayout{};
};

struct TAudioParams {
  int freq = 0;
  int channels = 0;
  TChannelLayout channel_layout;
  AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
  // For example, S16 stereo gives 2 bytes × 2 channels = 4.
  int frame_size = 0;     // bytes of one sample in all channels
  int bytes_per_sec = 0;
};
