// The stations the stand-in offers: portal channels with their programmes, the entries of
// the song-title page and the plain streams. Names are invented; what matters to the player
// is their shape ("KISS" channels, the station names the song lookup picks entries by).
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct PortalChannel {
  std::string title;
  std::string id;
  int toneHz;
  int beepFactor;  // a beep of toneHz * beepFactor every second tells channels apart
  std::vector<std::string> programmes;
};

struct SongPageEntry {
  std::string station;
  std::vector<std::string> songs;  // "title - artist"
};

struct PlainStream {
  std::string title;
  std::string file;   // name under /stream/
  std::string codec;  // "mp3" or "aac"
  std::string contentType;
  int toneHz;
  bool sweep = false;  // the sweep programme in place of the tone
};

const std::vector<PortalChannel>& PortalChannels();
const PortalChannel* FindPortalChannel(const std::string& id);
const std::vector<SongPageEntry>& SongPageEntries();
const std::vector<PlainStream>& PlainStreams();
const PlainStream* FindPlainStream(const std::string& file);

// What is on air changes every minute, so the player's 20-second refresh sees it move.
using SystemTime = std::chrono::system_clock::time_point;
const std::string& ProgrammeAt(const PortalChannel& channel, SystemTime now);
const std::string& SongAt(const SongPageEntry& entry, std::size_t position, SystemTime now);
