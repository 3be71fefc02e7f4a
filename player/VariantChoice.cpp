/*
 * Picks an audio stream among the programs that carry "variant_bitrate": each such program offers
 * its first audio stream, and the highest bitrate wins, with ties kept by the earlier program.
 */
#include "player/VariantChoice.h"

#include <cstdlib>

#include "medialib/FFFunctions.h"

int BestVariantAudioStream(const AVFormatContext* ic) {
  int best = -1;
  long long bestRate = -1;
  int variants = 0;
  for (unsigned p = 0; p < ic->nb_programs; ++p) {
    const AVProgram* program = ic->programs[p];
    const AVDictionaryEntry* rate = fn::av_dict_get(program->metadata, "variant_bitrate", nullptr, 0);
    if (!rate) continue;
    ++variants;
    const long long bitrate = std::atoll(rate->value);
    for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
      const unsigned index = program->stream_index[i];
      if (index >= ic->nb_streams || ic->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
      if (bitrate > bestRate) {
        bestRate = bitrate;
        best = static_cast<int>(index);
      }
      // Only the first audio stream of a program competes.
      break;
    }
  }
  // A single program with a rate gives -1, even when it has audio.
  return variants >= 2 ? best : -1;
}
