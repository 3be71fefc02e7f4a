// Which audio stream of a master playlist to play: the one of the variant with the highest
// bandwidth, as the listener expects of a station that offers several.
#pragma once

struct AVFormatContext;

// The index of the first audio stream of the program whose "variant_bitrate" is the highest,
// or -1 when the input has no two programs that name a bitrate.
int BestVariantAudioStream(const AVFormatContext* ic);
