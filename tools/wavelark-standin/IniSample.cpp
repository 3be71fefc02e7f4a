/*
 * Builds the player's configuration text from the station catalog and turns it into the bytes the
 * player reads. IniSampleText lists portal channels by id, plain streams and one HLS channel by
 * their addresses under httpBase, then favourites and defaults. ToUtf16LeCrLf decodes that UTF-8
 * and re-encodes it, and WriteIniSample chains the two into a file.
 */
#include "tools/wavelark-standin/IniSample.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tools/wavelark-standin/ServiceReplies.h"
#include "tools/wavelark-standin/StationCatalog.h"

namespace {

// Low byte first, as UTF-16LE wants; only the low 16 bits of unit reach the output.
void PutUnit(std::string& out, char32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>((unit >> 8) & 0xFF);
}

// Above U+FFFF a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving 0xD800+0x3D =
// 0xD83D and 0xDC00+0x200 = 0xDE00.
void PutCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x10000) {
    PutUnit(out, cp);
    return;
  }
  cp -= 0x10000;
  PutUnit(out, 0xD800 + (cp >> 10));
  PutUnit(out, 0xDC00 + (cp & 0x3FF));
}

}  // namespace

std::string IniSampleText(const std::string& httpBase) {
  const auto& channels = PortalChannels();
  std::string text = "[Radio]\n";
  for (const auto& channel : channels) text += channel.title + "=" + channel.id + "\n";
  text += "\n[OtherRadio]\n";
  for (const auto& stream : PlainStreams())
    text += stream.title + "=" + PlainStreamAddress(httpBase, stream) + "\n";
  // The same live channel reached directly by its playlist address.
  text += "\n[AppleHLS]\n";
  // Indexes 3 and 0 need at least four portal channels, and PlainStreams()[0] needs at least one
  // plain stream.
  text += "測試 HLS 直播 (" + channels[3].title + ")=" + HlsPlaylistAddress(httpBase, channels[3]) +
          "\n";
  text += "\n[Favorites]\n";
  text += "1=" + channels[0].title + "\n";
  text += "2=" + channels[3].title + "\n";
  text += "3=" + PlainStreams()[0].title + "\n";
  for (int slot = 4; slot <= 9; ++slot) text += std::to_string(slot) + "=\n";
  text += "MyRadio=" + channels[0].title + "\n";
  text += "\n[Default]\nStartRunDefault=0\nUseThirdParty=0\nThirdPartyPlayer=\nhVolume=30\n";
  return text;
}

std::string ToUtf16LeCrLf(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // 0x7F >> length masks the lead's payload bits (0x1F, 0x0F, 0x07); E6 B8 AC gives 0x06, then
    // 0x1B8, then U+6E2C.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    // The bound stops a sequence cut short at the end of the string; i still advances past the
    // end, so the loop stops.
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (cp == '\n') PutUnit(out, '\r');
    PutCodePoint(out, cp);
  }
  return out;
}

bool WriteIniSample(const std::string& path, const std::string& httpBase, std::string& error) {
  // Binary mode keeps the CR LF bytes exactly as built; trunc replaces any earlier sample.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << ToUtf16LeCrLf(IniSampleText(httpBase));
  file.close();
  // close() flushes, so this one check covers a failed open, write or final flush.
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
