/*
 * Adds a timed ID3 tag to an MPEG-TS segment. ProgramMapPid takes the map's PID from the PAT, and
 * FirstPts supplies the timestamp for the tag. Id3Packet wraps the tag in one private-stream PES
 * inside a single stuffed TS packet. WithTimedId3 copies the segment packet by packet. It extends
 * each map section with a metadata stream entry and a new CRC, and inserts the tag packet right
 * after the first map. If any step fails, the segment comes back unchanged. Id3TitleTag builds the
 * tag bytes themselves.
 */
#include "tools/wavelark-standin/TsTimedId3.h"

#include <array>
#include <optional>

#include "tools/wavelark-standin/TsLoopShift.h"

namespace {

// The metadata stream is declared on this PID in the map, and the tag packet is sent on it.
constexpr unsigned Id3Pid = 0x0FF0;
constexpr std::uint8_t MetadataStreamType = 0x15;
constexpr std::uint8_t PrivateStream1 = 0xBD;
// metadata_descriptor: application format 0xFFFF with identifier "ID3 ", format 0xFF with
// identifier "ID3 ", service 0, then decoder config flags 0 and DSM-CC flag 0 (0x0F).
constexpr std::array<std::uint8_t, 15> MetadataDescriptor = {
    0x26, 13, 0xFF, 0xFF, 'I', 'D', '3', ' ', 0xFF, 'I', 'D', '3', ' ', 0x00, 0x0F};

// An MSB-first CRC with polynomial 0x04C11DB7, starting from all ones and with no final inversion,
// as PSI sections carry it.
std::uint32_t Crc32Mpeg(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= std::uint32_t{data[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

unsigned Pid(const std::uint8_t* p) { return ((p[1] & 0x1Fu) << 8) | p[2]; }

std::size_t PayloadOffset(const std::uint8_t* p) {
  return (p[3] & 0x20) ? 5 + std::size_t{p[4]} : 4;
}

// The map's PID from the first PAT in segment.
std::optional<unsigned> ProgramMapPid(const std::string& segment) {
  for (std::size_t at = 0; at + TsPacketSize <= segment.size(); at += TsPacketSize) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(segment.data() + at);
    if (p[0] != 0x47 || Pid(p) != 0 || !(p[1] & 0x40)) continue;
    // The section starts after the pointer field, which gives the number of bytes to skip.
    const std::size_t section = PayloadOffset(p) + 1 + p[PayloadOffset(p)];
    // The check needs room for the 8-byte PAT header, one 4-byte program entry and the 4-byte CRC,
    // 16 bytes in all.
    if (section + 16 > TsPacketSize) return std::nullopt;
    // The first program after the 8-byte header.
    return ((p[section + 10] & 0x1Fu) << 8) | p[section + 11];
  }
  return std::nullopt;
}

// Adds the metadata stream to the map section in packet p; false when it has no room.
bool AddMetadataStream(std::uint8_t* p) {
  // The section length counts every byte after the length field, CRC included. The new entry
  // overwrites the old CRC, and a new CRC follows it. For example, section 5 with length 23 puts
  // the old CRC at 27, the 20-byte entry at 27..46 and the new CRC at 47..50.
  const std::size_t section = PayloadOffset(p) + 1 + p[PayloadOffset(p)];
  const std::size_t length = ((p[section + 1] & 0x0Fu) << 8) | p[section + 2];
  const std::size_t crcAt = section + 3 + length - 4;
  const std::size_t entrySize = 5 + MetadataDescriptor.size();
  if (crcAt + entrySize + 4 > TsPacketSize) return false;
  std::uint8_t* entry = p + crcAt;
  entry[0] = MetadataStreamType;
  // The 0xE0 and 0xF0 bytes put reserved bits above the 13-bit PID and above a zero high nibble of
  // the ES info length.
  entry[1] = static_cast<std::uint8_t>(0xE0 | (Id3Pid >> 8));
  entry[2] = static_cast<std::uint8_t>(Id3Pid);
  entry[3] = 0xF0;
  entry[4] = static_cast<std::uint8_t>(MetadataDescriptor.size());
  for (std::size_t i = 0; i < MetadataDescriptor.size(); ++i) entry[5 + i] = MetadataDescriptor[i];
  const std::size_t newLength = length + entrySize;
  p[section + 1] = static_cast<std::uint8_t>((p[section + 1] & 0xF0) | (newLength >> 8));
  p[section + 2] = static_cast<std::uint8_t>(newLength);
  // The CRC covers everything from the table id up to the CRC field.
  const std::uint32_t crc = Crc32Mpeg(p + section, 3 + newLength - 4);
  std::uint8_t* crcField = p + section + 3 + newLength - 4;
  for (int i = 0; i < 4; ++i) crcField[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return true;
}

void WritePts(std::uint8_t* t, std::int64_t pts) {
  const auto value = static_cast<std::uint64_t>(pts);
  // The 0x21 sets the '0010' PTS-only prefix and the marker bit.
  t[0] = static_cast<std::uint8_t>(0x21 | ((value >> 29) & 0x0E));
  t[1] = static_cast<std::uint8_t>(value >> 22);
  t[2] = static_cast<std::uint8_t>(0x01 | ((value >> 14) & 0xFE));
  t[3] = static_cast<std::uint8_t>(value >> 7);
  t[4] = static_cast<std::uint8_t>(0x01 | ((value << 1) & 0xFE));
}

// One TS packet holding the whole PES packet, stuffed through its adaptation field.
std::optional<std::string> Id3Packet(const std::string& tag, std::int64_t pts, std::uint64_t sequence) {
  // The header holds the start code, the stream id, a placeholder length, then flags 0x84 and 0x80
  // (PTS only), header length 5 and room for the PTS.
  std::string pes = {0, 0, 1, static_cast<char>(PrivateStream1), 0, 0, static_cast<char>(0x84),
                     static_cast<char>(0x80), 5, 0, 0, 0, 0, 0};
  WritePts(reinterpret_cast<std::uint8_t*>(pes.data() + 9), pts);
  pes += tag;
  // The PES length counts the bytes after the length field.
  const std::size_t pesLength = pes.size() - 6;
  pes[4] = static_cast<char>(pesLength >> 8);
  pes[5] = static_cast<char>(pesLength);
  // The packet needs a 4-byte TS header and at least the adaptation length and flags bytes, so the
  // PES may fill at most 182 bytes.
  if (pes.size() > TsPacketSize - 4 - 2) return std::nullopt;
  // For example, a 100-byte PES leaves 84 bytes: a length byte of 83, the flags byte and 82 bytes
  // of 0xFF.
  const std::size_t stuffing = TsPacketSize - 4 - pes.size();  // adaptation field, length byte included
  std::string packet = {0x47, static_cast<char>(0x40 | (Id3Pid >> 8)), static_cast<char>(Id3Pid & 0xFF),
                        static_cast<char>(0x30 | (sequence & 0x0F))};
  packet += static_cast<char>(stuffing - 1);
  packet += static_cast<char>(0x00);  // no flags
  packet.append(stuffing - 2, static_cast<char>(0xFF));
  return packet + pes;
}

}  // namespace

std::string Id3TitleTag(const std::string& titleBytes, bool utf8) {
  // Each byte holds 7 bits, so 300 becomes 00 00 02 2C.
  const auto syncSafe = [](std::size_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (7 * (3 - i))) & 0x7F);
    return bytes;
  };
  const std::string body = std::string(1, utf8 ? '\3' : '\0') + titleBytes;
  // The frame size excludes the 10-byte frame header, and the two flag bytes are zero.
  const std::string frame = "TIT2" + syncSafe(body.size()) + std::string(2, '\0') + body;
  // Version 4, revision 0, no flags, then the size of everything after the 10-byte tag header.
  return "ID3" + std::string{'\4', '\0', '\0'} + syncSafe(frame.size()) + frame;
}

std::string WithTimedId3(const std::string& segment, const std::string& tag, std::uint64_t sequence) {
  const std::optional<unsigned> mapPid = ProgramMapPid(segment);
  const std::int64_t pts = FirstPts(segment);
  if (!mapPid || pts < 0) return segment;
  const std::optional<std::string> id3 = Id3Packet(tag, pts, sequence);
  if (!id3) return segment;
  std::string out;
  out.reserve(segment.size() + TsPacketSize);
  bool added = false;
  for (std::size_t at = 0; at + TsPacketSize <= segment.size(); at += TsPacketSize) {
    std::string packet = segment.substr(at, TsPacketSize);
    auto* p = reinterpret_cast<std::uint8_t*>(packet.data());
    // Every packet that starts a section on the map PID is extended, and the tag packet goes in
    // once only. A single map without room returns the original segment.
    const bool map = p[0] == 0x47 && Pid(p) == *mapPid && (p[1] & 0x40);
    if (map && !AddMetadataStream(p)) return segment;
    out += packet;
    if (map && !added) {
      out += *id3;
      added = true;
    }
  }
  // With no map packet found, nothing was inserted.
  return added ? out : segment;
}
