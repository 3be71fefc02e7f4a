// Replaying a loop of MPEG-TS segments as one endless live stream: each replay of the loop
// has its timestamps moved on by the loop's length and its continuity counters moved on by
// the loop's packet count, so a demuxer sees one unbroken stream instead of a jump back.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr std::size_t TsPacketSize = 188;
constexpr std::size_t TsPidCount = 8192;
// Per PID, how far the 4-bit continuity counter moves over some stretch of packets.
using TsCounterSteps = std::array<std::uint8_t, TsPidCount>;

// Adds to steps the counter movement of the packets in segment (packets with a payload).
void AddContinuitySteps(const std::string& segment, TsCounterSteps& steps);

// A copy of segment as it must read in replay number `loop` (0 = as generated): PTS, DTS
// and PCR plus loop * loopTicks (90 kHz, modulo 2^33), continuity counters plus loop * steps.
std::string ShiftTsSegment(const std::string& segment, std::uint64_t loop, std::int64_t loopTicks,
                           const TsCounterSteps& loopSteps);

// The PTS of the first PES header in segment, or -1 when there is none.
std::int64_t FirstPts(const std::string& segment);
