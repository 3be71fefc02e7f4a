/*
 * Keeps an entry's text in the fixed LogMsg array until it reaches LOG_MSG_SIZE bytes, then in a
 * zero-filled heap block, ExtraMsg. While the block exists, LogMsg holds an empty string and
 * Text() reads the block. TextLen counts the bytes in whichever buffer is live, without the
 * terminator. Moves and Clone copy only the used prefix of the fixed arrays.
 */
#include "medialib/FFLogItem.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace fflog {

namespace {

// make_unique<char[]> value-initialises, so the block is all zeros and any byte past the copied
// text already acts as a terminator.
std::unique_ptr<char[]> ZeroedBlock(size_t size) { return std::make_unique<char[]>(size); }

// Smallest multiple of step strictly greater than value.
size_t NextMultipleAbove(size_t value, size_t step) { return (value / step + 1) * step; }

}  // namespace

TLogItem::TLogItem(TLogItem&& other) noexcept { *this = std::move(other); }

TLogItem& TLogItem::operator=(TLogItem&& other) noexcept {
  if (this == &other) return *this;
  LogTime = other.LogTime;
  LogType = other.LogType;
  Reporter = other.Reporter;
  ThreadID = other.ThreadID;
  FromMainThread = other.FromMainThread;
  LogLevel = other.LogLevel;
  Repeats = other.Repeats;
  ExtraMsg = std::move(other.ExtraMsg);
  ExtraSize = other.ExtraSize;
  TextLen = other.TextLen;
  // With a block, only the pointer moves and LogMsg is left empty. Otherwise the TextLen bytes and
  // their terminator are copied.
  if (ExtraMsg) {
    LogMsg[0] = '\0';
  } else {
    std::memcpy(LogMsg, other.LogMsg, TextLen + 1);
  }
  std::memcpy(ReporterInfo, other.ReporterInfo, std::strlen(other.ReporterInfo) + 1);
  // Clearing the source keeps its TextLen consistent with its now empty LogMsg after ExtraMsg was
  // taken.
  other.Clear();
  return *this;
}

TLogItem TLogItem::Clone() const {
  TLogItem copy;
  copy.LogTime = LogTime;
  copy.LogType = LogType;
  copy.Reporter = Reporter;
  copy.ThreadID = ThreadID;
  copy.FromMainThread = FromMainThread;
  copy.LogLevel = LogLevel;
  copy.Repeats = Repeats;
  copy.TextLen = TextLen;
  if (ExtraMsg) {
    copy.ExtraMsg = ZeroedBlock(ExtraSize);
    copy.ExtraSize = ExtraSize;
    std::memcpy(copy.ExtraMsg.get(), ExtraMsg.get(), TextLen + 1);
  } else {
    std::memcpy(copy.LogMsg, LogMsg, TextLen + 1);
  }
  std::memcpy(copy.ReporterInfo, ReporterInfo, std::strlen(ReporterInfo) + 1);
  return copy;
}

void TLogItem::Clear() {
  LogTime = {};
  LogType = ltLogger;
  Reporter = nullptr;
  ThreadID = 0;
  FromMainThread = false;
  LogLevel = llInfo;
  Repeats = 0;
  ExtraMsg.reset();
  ExtraSize = 0;
  TextLen = 0;
  LogMsg[0] = '\0';
  ReporterInfo[0] = '\0';
}

void TLogItem::SetText(std::string_view text) {
  ExtraMsg.reset();
  ExtraSize = 0;
  TextLen = text.size();
  if (TextLen < LOG_MSG_SIZE) {
    std::memcpy(LogMsg, text.data(), TextLen);
    LogMsg[TextLen] = '\0';
    return;
  }
  // Example: 2048 bytes gives 2049 and then 2064, leaving room for the terminator that the zero
  // fill supplies, since only TextLen bytes are copied.
  ExtraSize = NextMultipleAbove(TextLen + 1, 16);
  ExtraMsg = ZeroedBlock(ExtraSize);
  std::memcpy(ExtraMsg.get(), text.data(), TextLen);
  LogMsg[0] = '\0';
}

void TLogItem::SetRest(std::string_view text) {
  if (text.size() < LOG_MSG_SIZE) {
    SetText(text);
    return;
  }
  TextLen = text.size();
  // Example: 3000 bytes gives 4096, and 4096 bytes gives 6144. The size is strictly above TextLen,
  // so a zero byte always ends the text.
  ExtraSize = NextMultipleAbove(TextLen, LOG_MSG_SIZE);
  ExtraMsg = ZeroedBlock(ExtraSize);
  std::memcpy(ExtraMsg.get(), text.data(), TextLen);
  LogMsg[0] = '\0';
}

void TLogItem::AppendFormat(const char* format, va_list args) {
  // The first vsnprintf consumes args, so a copy is kept for formatting into the block.
  va_list again;
  va_copy(again, args);
  size_t needed = 0;
  if (!ExtraMsg) {
    // vsnprintf returns the full length it wanted even when it cut the output. With TextLen 2000
    // and a 100-byte result, 2100 is at least 2048, so the text moves to the block.
    const int written = std::vsnprintf(LogMsg + TextLen, LOG_MSG_SIZE - TextLen, format, args);
    if (written < 0) {
      LogMsg[TextLen] = '\0';
      va_end(again);
      return;
    }
    needed = static_cast<size_t>(written);
    if (TextLen + needed < LOG_MSG_SIZE) {
      TextLen += needed;
      va_end(again);
      return;
    }
    // The output was cut: move what we had to a separate block and format again there.
    LogMsg[TextLen] = '\0';
    ExtraSize = 4096;
    ExtraMsg = ZeroedBlock(ExtraSize);
    std::memcpy(ExtraMsg.get(), LogMsg, TextLen + 1);
    LogMsg[0] = '\0';
  } else {
    va_list measure;
    va_copy(measure, args);
    // The length is measured on its own copy, so again is still unused for the real pass.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
      va_end(again);
      return;
    }
    needed = static_cast<size_t>(length);
  }
  // Grows in LOG_MSG_SIZE steps until the text, the new output and a terminator fit. With
  // ExtraSize 4096, TextLen 4000 and needed 200, 4201 bytes are required, giving 6144.
  if (TextLen + needed + 1 > ExtraSize) {
    size_t size = ExtraSize;
    while (TextLen + needed + 1 > size) size += LOG_MSG_SIZE;
    auto grown = ZeroedBlock(size);
    std::memcpy(grown.get(), ExtraMsg.get(), TextLen + 1);
    ExtraMsg = std::move(grown);
    ExtraSize = size;
  }
  std::vsnprintf(ExtraMsg.get() + TextLen, ExtraSize - TextLen, format, again);
  va_end(again);
  TextLen += needed;
}

void TLogItem::ReplaceControlChars(size_t offset) {
  char* text = ExtraMsg ? ExtraMsg.get() : LogMsg;
  for (size_t i = offset; i < TextLen; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Backspace, tab, line feed, vertical tab, form feed and carriage return stay.
    if (byte < 8 || (byte >= 14 && byte < 32)) text[i] = '?';
  }
}

void TLogItem::TruncateText(size_t length) {
  if (length >= TextLen) return;
  (ExtraMsg ? ExtraMsg.get() : LogMsg)[length] = '\0';
  TextLen = length;
}

void TLogItem::SetReporterInfo(std::string_view info) {
  const size_t length = std::min(info.size(), REPORTER_INFO_SIZE - 1);
  std::memcpy(ReporterInfo, info.data(), length);
  ReporterInfo[length] = '\0';
}

void TLogItem::SetReporterInfoFromContext(void* avcl) {
  ReporterInfo[0] = '\0';
  if (!avcl) return;
  // An FFmpeg log context begins with a pointer to its AVClass.
  const AVClass* avclass = *static_cast<const AVClass* const*>(avcl);
  if (!avclass) return;

  size_t used = 0;
  auto append = [&](void* context, const AVClass* cls) {
    if (used >= REPORTER_INFO_SIZE - 1) return;
    const char* name = cls->item_name ? cls->item_name(context) : cls->class_name;
    const int written = std::snprintf(ReporterInfo + used, REPORTER_INFO_SIZE - used,
                                      "[%s @ %08" PRIXPTR "] ", name ? name : "",
                                      reinterpret_cast<uintptr_t>(context));
    // snprintf reports the untruncated length, so used is capped at 255 to stay on the terminator.
    if (written > 0) used = std::min(used + static_cast<size_t>(written), REPORTER_INFO_SIZE - 1);
  };

  // The offset locates a pointer to the parent context inside this one. The parent is written
  // first, so the text reads parent, then child.
  if (avclass->parent_log_context_offset > 0) {
    void* parent = *reinterpret_cast<void* const*>(static_cast<const uint8_t*>(avcl) +
                                                   avclass->parent_log_context_offset);
    if (parent) {
      if (const AVClass* parentClass = *static_cast<const AVClass* const*>(parent)) {
        append(parent, parentClass);
      }
    }
  }
  append(avcl, avclass);
}

}  // namespace fflog
