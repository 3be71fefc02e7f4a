/*
 * Rewrites an MPEG-TS segment so that it can be played again as a later pass of a loop without the
 * stream jumping back. Each 188-byte packet is parsed by ReadLayout. The PCR base and any PES PTS
 * and DTS then get the same offset added modulo 2^33, and the packet's continuity counter moves
 * forward by the loop number times that PID's step. AddContinuitySteps must first be run over
 * every segment of one loop pass to collect those per-PID steps. FirstPts reads the first PTS
 * without changing it. Packets without the 0x47 sync byte are left as they are.
 */
#include "tools/wavelark-standin/TsLoopShift.h"

namespace {

// PCR base, PTS and DTS are all 33-bit counters, so every sum of them is reduced modulo this
// value.
constexpr std::uint64_t TimestampWrap = std::uint64_t{1} << 33;

struct PacketLayout {
  unsigned pid = 0;
  bool payloadStart = false;
  bool hasPayload = false;
  std::size_t adaptation = 0;  // offset of the adaptation field length byte, 0 if none
  std::size_t payload = 0;     // offset of the payload within the packet
};

// Returns false on a missing sync byte or when the adaptation field length would push the payload
// past the packet. For example, control 3 with p[4] = 7 gives adaptation 4 and payload 12.
bool ReadLayout(const std::uint8_t* p, PacketLayout& layout) {
  if (p[0] != 0x47) return false;
  layout.pid = ((p[1] & 0x1Fu) << 8) | p[2];
  layout.payloadStart = (p[1] & 0x40) != 0;
  const unsigned control = (p[3] >> 4) & 3u;
  layout.hasPayload = (control & 1u) != 0;
  layout.adaptation = (control & 2u) != 0 ? 4 : 0;
  layout.payload = layout.adaptation != 0 ? 5 + std::size_t{p[4]} : 4;
  return layout.payload <= TsPacketSize;
}

// Gathers 33 bits and skips the three marker bits: bits 32..30 come from t[0], 29..15 from t[1..2]
// and 14..0 from t[3..4].
std::uint64_t ReadTimestamp(const std::uint8_t* t) {
  return (std::uint64_t{(t[0] >> 1) & 7u} << 30) | (std::uint64_t{t[1]} << 22) |
         (std::uint64_t{t[2]} >> 1 << 15) | (std::uint64_t{t[3]} << 7) | (t[4] >> 1);
}

// Keeps the 4-bit prefix and the marker bits of the field.
void WriteTimestamp(std::uint8_t* t, std::uint64_t value) {
  t[0] = static_cast<std::uint8_t>((t[0] & 0xF1u) | ((value >> 29) & 0x0Eu));
  t[1] = static_cast<std::uint8_t>(value >> 22);
  t[2] = static_cast<std::uint8_t>((t[2] & 0x01u) | ((value >> 14) & 0xFEu));
  t[3] = static_cast<std::uint8_t>(value >> 7);
  t[4] = static_cast<std::uint8_t>((t[4] & 0x01u) | ((value << 1) & 0xFEu));
}

// Stream ids whose PES packets carry the optional header with PTS and DTS.
bool HasOptionalPesHeader(std::uint8_t streamId) {
  switch (streamId) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF:
      return false;
    default:
      return true;
  }
}

// Offset of the PES header's flag bytes when this packet starts a PES packet, else 0.
std::size_t PesFlagsOffset(const std::uint8_t* p, const PacketLayout& layout) {
  // Fourteen bytes cover the start code, stream id, 2-byte length, two flag bytes, the header
  // length and a 5-byte PTS. PID 0 carries the PAT, never PES.
  const std::size_t at = layout.payload;
  if (!layout.payloadStart || !layout.hasPayload || layout.pid == 0 || at + 14 > TsPacketSize)
    return 0;
  if (p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1 || !HasOptionalPesHeader(p[at + 3])) return 0;
  // Skips the start code, stream id and length, so the header length sits at +2 and the PTS at +3.
  return at + 6;
}

void ShiftPcr(std::uint8_t* p, const PacketLayout& layout, std::uint64_t offset) {
  // The adaptation field must hold its flags byte plus the 6-byte PCR (length at least 7), with
  // the PCR flag 0x10 set. The 9-bit extension after the base is left untouched.
  if (layout.adaptation == 0 || p[4] < 7 || (p[5] & 0x10) == 0) return;
  std::uint8_t* pcr = p + 6;
  std::uint64_t base = (std::uint64_t{pcr[0]} << 25) | (std::uint64_t{pcr[1]} << 17) |
                       (std::uint64_t{pcr[2]} << 9) | (std::uint64_t{pcr[3]} << 1) | (pcr[4] >> 7);
  base = (base + offset) % TimestampWrap;
  pcr[0] = static_cast<std::uint8_t>(base >> 25);
  pcr[1] = static_cast<std::uint8_t>(base >> 17);
  pcr[2] = static_cast<std::uint8_t>(base >> 9);
  pcr[3] = static_cast<std::uint8_t>(base >> 1);
  pcr[4] = static_cast<std::uint8_t>((pcr[4] & 0x7Fu) | ((base & 1u) << 7));
}

void ShiftPes(std::uint8_t* p, const PacketLayout& layout, std::uint64_t offset) {
  const std::size_t flags = PesFlagsOffset(p, layout);
  if (flags == 0) return;
  // The top two bits hold the PTS/DTS flags: 2 means PTS only and 3 means PTS and DTS.
  const unsigned timestamps = p[flags + 1] >> 6;
  if (timestamps >= 2) {
    std::uint8_t* pts = p + flags + 3;
    WriteTimestamp(pts, (ReadTimestamp(pts) + offset) % TimestampWrap);
  }
  // The DTS follows the 5-byte PTS, so the bound check here covers its last byte.
  if (timestamps == 3 && flags + 13 <= TsPacketSize) {
    std::uint8_t* dts = p + flags + 8;
    WriteTimestamp(dts, (ReadTimestamp(dts) + offset) % TimestampWrap);
  }
}

std::uint8_t* Bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }
const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

}  // namespace

// Each packet with a payload advances its PID's counter by one, modulo 16. Packets that only carry
// an adaptation field do not count.
void AddContinuitySteps(const std::string& segment, TsCounterSteps& steps) {
  for (std::size_t at = 0; at + TsPacketSize <= segment.size(); at += TsPacketSize) {
    PacketLayout layout;
    if (ReadLayout(Bytes(segment) + at, layout) && layout.hasPayload)
      steps[layout.pid] = static_cast<std::uint8_t>((steps[layout.pid] + 1) & 0x0Fu);
  }
}

std::string ShiftTsSegment(const std::string& segment, std::uint64_t loop, std::int64_t loopTicks,
                           const TsCounterSteps& loopSteps) {
  std::string out = segment;
  // Pass 0 is the segment as generated, so it is copied unchanged.
  if (loop == 0) return out;
  // Unsigned arithmetic wraps modulo 2^64, a multiple of 2^33, so the product stays exact.
  const std::uint64_t offset = loop * static_cast<std::uint64_t>(loopTicks) % TimestampWrap;
  for (std::size_t at = 0; at + TsPacketSize <= out.size(); at += TsPacketSize) {
    std::uint8_t* p = Bytes(out) + at;
    PacketLayout layout;
    if (!ReadLayout(p, layout)) continue;
    ShiftPcr(p, layout, offset);
    ShiftPes(p, layout, offset);
    // For example, a step of 5 on loop 3 gives 15. A counter of 10 (p[3] = 0x1A) becomes 25 & 15 =
    // 9, so p[3] = 0x19, and the high nibble is kept.
    const auto step = static_cast<std::uint8_t>(loop * loopSteps[layout.pid] % 16);
    p[3] = static_cast<std::uint8_t>((p[3] & 0xF0u) | ((p[3] + step) & 0x0Fu));
  }
  return out;
}

// Returns the first PTS as stored. PES headers that carry no PTS are passed over.
std::int64_t FirstPts(const std::string& segment) {
  for (std::size_t at = 0; at + TsPacketSize <= segment.size(); at += TsPacketSize) {
    const std::uint8_t* p = Bytes(segment) + at;
    PacketLayout layout;
    if (!ReadLayout(p, layout)) continue;
    const std::size_t flags = PesFlagsOffset(p, layout);
    if (flags != 0 && (p[flags + 1] >> 6) >= 2)
      return static_cast<std::int64_t>(ReadTimestamp(p + flags + 3));
  }
  return -1;
}
