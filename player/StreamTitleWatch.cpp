/*
 * Looks for the title of what is on air after each packet read, trying three sources in order: a
 * timed ID3 packet, the ICY metadata block of the I/O context, then the metadata-updated flags of
 * the format context and its streams. Each raw title goes through CleanStreamTitle and is reported
 * only when it differs from FLastTitle. FIcyBlock and FLastTitle carry state between calls, and
 * the constructor must run before reading so that the ID3 streams' packets are not discarded.
 */
#include "player/StreamTitleWatch.h"

#include "player/IcyTitle.h"
#include "player/Id3Title.h"
#include "player/StreamTitleText.h"

namespace {

bool IsTimedId3(const AVStream* st) { return st->codecpar->codec_id == AV_CODEC_ID_TIMED_ID3; }

// FFmpeg 5.1's MPEG-TS demuxer takes the first five bytes of a metadata PES payload for an
// access-unit header that HLS streams do not have, so the tag arrives without "ID3" and its
// version: those are put back (as 2.4, whose frame sizes read alike for short frames).
std::optional<std::string> TimedId3Title(std::string_view data) {
  if (std::optional<std::string> title = Id3Title(data)) return title;
  // A tag that already starts with "ID3" has failed as a whole, so a new header would not help;
  // the five bytes added are "ID3", major version 4 and revision 0.
  if (data.size() < 5 || data.substr(0, 3) == "ID3") return std::nullopt;
  return Id3Title(std::string("ID3\x04\x00", 5) + std::string(data));
}

std::optional<std::string> TitleOf(const AVDictionary* metadata) {
  const auto value = [&](const char* key) -> std::string {
    const AVDictionaryEntry* entry = fn::av_dict_get(metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : "";
  };
  // StreamTitle wins outright; otherwise artist "A" and title "B" give "A - B", and an artist
  // without a title gives nothing.
  if (std::string title = value("StreamTitle"); !title.empty()) return title;
  const std::string title = value("title");
  const std::string artist = value("artist");
  if (title.empty()) return std::nullopt;
  return artist.empty() ? title : artist + " - " + title;
}

}  // namespace

TStreamTitleWatch::TStreamTitleWatch(AVFormatContext* ic, std::function<AVIOContext*()> connection)
    : FInput(ic), FConnection(std::move(connection)) {
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (IsTimedId3(ic->streams[i])) ic->streams[i]->discard = AVDISCARD_DEFAULT;
}

std::optional<std::string> TStreamTitleWatch::Take(const AVPacket& packet) {
  std::optional<std::string> raw;
  // The index is checked against nb_streams before the streams array is read.
  if (packet.stream_index >= 0 && static_cast<unsigned>(packet.stream_index) < FInput->nb_streams &&
      IsTimedId3(FInput->streams[packet.stream_index]) && packet.data)
    raw = TimedId3Title(std::string_view(reinterpret_cast<const char*>(packet.data), static_cast<size_t>(packet.size)));
  // Later sources are polled only when earlier ones gave nothing, so MetadataTitle's flags stay
  // set until a packet finds neither ID3 nor new ICY text.
  if (!raw) raw = IcyTitle();
  if (!raw) raw = MetadataTitle();
  if (!raw) return std::nullopt;
  std::string title = CleanStreamTitle(*raw);
  // An empty title changes nothing: a station between songs keeps the last one.
  if (title.empty() || title == FLastTitle) return std::nullopt;
  FLastTitle = title;
  return title;
}

std::optional<std::string> TStreamTitleWatch::IcyTitle() {
  AVIOContext* pb = FConnection ? FConnection() : FInput->pb;
  if (!pb) return std::nullopt;
  uint8_t* value = nullptr;
  if (fn::av_opt_get(pb, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value)
    return std::nullopt;
  std::string block(reinterpret_cast<const char*>(value));
  fn::av_free(value);
  // The protocol keeps handing back its last block, so an unchanged block is skipped rather than
  // parsed again.
  if (block.empty() || block == FIcyBlock) return std::nullopt;
  FIcyBlock = std::move(block);
  return IcyStreamTitle(FIcyBlock);
}

std::optional<std::string> TStreamTitleWatch::MetadataTitle() {
  std::optional<std::string> title;
  // Each flag is cleared here, so an update is read only once; a stream's title replaces the
  // context's, and the last flagged stream that has a title wins.
  if (FInput->event_flags & AVFMT_EVENT_FLAG_METADATA_UPDATED) {
    FInput->event_flags &= ~AVFMT_EVENT_FLAG_METADATA_UPDATED;
    title = TitleOf(FInput->metadata);
  }
  for (unsigned i = 0; i < FInput->nb_streams; ++i) {
    AVStream* st = FInput->streams[i];
    if (!(st->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED)) continue;
    st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
    if (st->discard < AVDISCARD_ALL)
      if (std::optional<std::string> streamTitle = TitleOf(st->metadata)) title = streamTitle;
  }
  return title;
}
