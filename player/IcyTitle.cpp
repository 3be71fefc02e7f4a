#include "player/IcyTitle.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kKey = "streamtitle=";

size_t FindKey(std::string_view block) {
  const auto it = std::search(block.begin(), block.end(), kKey.begin(), kKey.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  return it == block.end() ? std::string_view::npos : static_cast<size_t>(it - block.begin());
}

}  // namespace

std::optional<std::string> IcyStreamTitle(std::string_view block) {
  block = block.substr(0, block.find('\0'));
  const size_t key = FindKey(block);
  if (key == std::string_view::npos) return std::nullopt;
  std::string_view value = block.substr(key + kKey.size());
  if (value.empty() || (value.front() != '\'' && value.front() != '"'))
    return std::string(value.substr(0, value.find(';')));
  // Quoted: the value ends at the quote before the next field's ';', so quotes inside a
  // title (Don't Stop, Fishin') stay; without one, a quote ending the block closes it and a
  // block cut short runs to its end.
  const char quote = value.front();
  value.remove_prefix(1);
  const std::string closing{quote, ';'};
  const size_t end = value.find(closing);
  if (end != std::string_view::npos) return std::string(value.substr(0, end));
  if (!value.empty() && value.back() == quote) value.remove_suffix(1);
  return std::string(value);
}
