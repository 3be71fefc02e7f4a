// One log entry: a fixed-size record, so a report shorter than 2048 bytes is queued
// without allocating. Longer texts live in a separate block, ExtraMsg.
#pragma once

#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "medialib/FFLog.h"

namespace fflog {

constexpr size_t LOG_MSG_SIZE = 2048;
constexpr size_t REPORTER_INFO_SIZE = 256;

struct TLogItem {
  std::chrono::system_clock::time_point LogTime{};
  TLogType LogType = ltLogger;
  // The reporting component (ltLogger) or FFmpeg context (ltAVLog); only compared, never
  // dereferenced after the report.
  const void* Reporter = nullptr;
  uint64_t ThreadID = 0;
  bool FromMainThread = false;
  TLogLevel LogLevel = llInfo;
  int Repeats = 0;
  std::unique_ptr<char[]> ExtraMsg;  // zero-terminated; holds the text when present
  size_t ExtraSize = 0;
  size_t TextLen = 0;
  char LogMsg[LOG_MSG_SIZE];
  char ReporterInfo[REPORTER_INFO_SIZE];

  TLogItem() { Clear(); }
  // Moves copy only the used part of the fixed buffers.
  TLogItem(TLogItem&& other) noexcept;
  TLogItem& operator=(TLogItem&& other) noexcept;
  TLogItem(const TLogItem&) = delete;
  TLogItem& operator=(const TLogItem&) = delete;

  // A copy with its own ExtraMsg.
  TLogItem Clone() const;
  void Clear();

  const char* Text() const { return ExtraMsg ? ExtraMsg.get() : LogMsg; }
  std::string_view TextView() const { return {Text(), TextLen}; }
  bool Empty() const { return TextLen == 0; }

  // The text of a Log report; from 2048 bytes on in an ExtraMsg sized in steps of 16.
  void SetText(std::string_view text);
  // The rest of a line after its line feed; from 2048 bytes on in an ExtraMsg sized in
  // steps of 2048.
  void SetRest(std::string_view text);
  // Appends printf-style output, moving the text to a 4096-byte ExtraMsg when LogMsg
  // overflows and growing that by 2048 bytes until the output fits.
  void AppendFormat(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // Every byte below 8 or from 14 to 31, from offset on, becomes '?'.
  void ReplaceControlChars(size_t offset);
  void TruncateText(size_t length);

  void SetReporterInfo(std::string_view info);
  // "[%s @ %p] " for an FFmpeg context's parent and the context itself, from the AVClass
  // each begins with; empty for a context without one.
  void SetReporterInfoFromContext(void* avcl);
};

}  // namespace fflog
