// The process-wide logger: every component and FFmpeg itself report through it.
// With no OnLog handler and no log file every report is dropped at the door.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "medialib/FFBaseComponent.h"

enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug, llTrace };

// FFmpeg level of a TLogLevel, (L - 1) * 8, and back.
constexpr int LogLevelToFFmpeg(TLogLevel level) { return (static_cast<int>(level) - 1) * 8; }
TLogLevel LogLevelFromFFmpeg(int level);

using TLogEvent = std::function<void(const void* Sender, uint64_t AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

class TFFLogger : public TFFBaseComponent {
 public:
  explicit TFFLogger(std::string name = {});
  ~TFFLogger() override;
  const char* ClassName() const override { return "TFFLogger"; }

  void Log(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const std::string& ALogMsg);
  void LogFmt(const TFFBaseComponent* Sender, TLogLevel ALogLevel, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

};

// The current logger, created with the defaults on first use.
TFFLogger& GlobalLogger();

// Installs the FFmpeg log callback; called by the loader whenever avutil is bound.
void InstallAVLogCallback();
