// Error texts, names for FFmpeg, integer-list options, the main-thread dispatcher and the
// process-wide terminating flag and event synchronisation switch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Text of an FFmpeg-style error code; "prefix: text" when prefix is not empty. Codes no
// entry knows read "Error number %d occurred". C-runtime codes are this platform's errno
// numbers: -110 reads "Connection timed out".
std::string ErrorText(const std::string& prefix, int code);

// Converted names are limited to what FFmpeg's fixed name buffers hold, zero included.
inline constexpr std::size_t kMaxFFmpegNameBytes = 2048;

// Whether a name's extension is one of the still-image extensions FFmpeg reads as an
// image sequence (letter case ignored).
bool IsStillImageName(const std::string& name);
// The 8-bit form FFmpeg expects of a UTF-8 address or file name: UTF-8, except a
// still-image file name, which goes in the locale's code page (the same bytes under a
// UTF-8 locale). Empty when the converted name does not fit kMaxFFmpegNameBytes: callers
// refuse the open rather than hand FFmpeg a cut name.
std::optional<std::string> NameToFFmpeg(const std::string& name);
std::string NameFromFFmpeg(const std::string& name);

// Sets an FFmpeg binary list option from a list ended by term: counts the elements before
// the terminator and passes their bytes to av_opt_set_bin; -22 when they would exceed
// 2147483647 bytes. An empty list passes zero bytes.
int SetIntListOption(void* obj, const char* name, const void* list, unsigned elementSize,
                     uint64_t term, int searchFlags);

// How the library reaches "the main thread". The application installs one built on its
// event loop; tests install a plain one. Without a dispatcher the caller's thread counts
// as the main thread.
class IMainThreadDispatcher {
 public:
  virtual ~IMainThreadDispatcher() = default;
  virtual bool IsMainThread() const = 0;
  // Runs fn on the main thread and returns when it has run.
  virtual void RunSync(const std::function<void()>& fn) = 0;
  // Runs the calls and messages that are waiting for the main thread, then returns.
  virtual void ProcessPending() = 0;
};

void InstallMainThreadDispatcher(IMainThreadDispatcher* dispatcher);
bool IsMainThread();

// On the main thread, waiting for it, when the event synchronisation switch is on and the
// caller is another thread; otherwise directly.
void RunInMainThread(const std::function<void()>& fn);
void ProcessPendingMessages();

bool Terminating();
void SetTerminating(bool value);
bool EventSyncEnabled();
void SetEventSyncEnabled(bool value);
