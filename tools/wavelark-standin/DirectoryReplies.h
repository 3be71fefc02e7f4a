// A small station directory in the shape of a Radio Browser server's replies: its stations
// are the stand-in's own streams (the plain ones and the live HLS channels).
#pragma once

#include <optional>
#include <string>

struct DirectorySearch {
  std::string name;      // part of the station's name, any letter case for ASCII
  std::string country;   // part of the country, empty: any
  std::string language;  // part of the language, empty: any
  std::string tag;       // one of the tags, empty: any
  std::size_t limit = 100000;
};

// The matching stations, most clicked first, as a JSON array.
std::string DirectorySearchJson(const std::string& httpBase, const DirectorySearch& search);
// The click-counting reply for one station, none for an unknown id.
std::optional<std::string> DirectoryClickJson(const std::string& httpBase, const std::string& uuid);
