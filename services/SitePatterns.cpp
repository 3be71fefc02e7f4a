/*
 * Holds the station services' extraction patterns, each built on the first call of its function
 * and kept for the rest of the process. TLastingPattern constructs the regex in raw storage and
 * declares no destructor, so the regex's own destructor never runs, even at exit.
 */
#include "services/SitePatterns.h"

#include <new>
#include <utility>

namespace {

// Station-service threads are never waited for and may still be matching while the process
// exits, so the compiled patterns are never destroyed.
class TLastingPattern {
 public:
  explicit TLastingPattern(const char* pattern) { new (FStorage) TPcreRegex(pattern); }
  // std::launder is needed because the regex was made by placement new inside a byte array; the
  // reinterpret_cast alone does not yield a pointer to that object.
  const TPcreRegex& Get() const { return *std::launder(reinterpret_cast<const TPcreRegex*>(FStorage)); }

 private:
  alignas(TPcreRegex) unsigned char FStorage[sizeof(TPcreRegex)];
};

}  // namespace

const TPcreRegex& ChannelListPattern() {
  static const TLastingPattern pattern(R"re({"channel_title":"(.*?)",.*?,"channel_id":"(.*?)",.*?})re");
  return pattern.Get();
}

const TPcreRegex& StreamPattern() {
  static const TLastingPattern pattern(R"re("_adc":"(.*?)")re");
  return pattern.Get();
}

const TPcreRegex& ProgramPattern() {
  static const TLastingPattern pattern(R"re("programName":"(.*?)")re");
  return pattern.Get();
}

const TPcreRegex& SongTitlePattern() {
  static const TLastingPattern pattern(R"re((現在播放：.*?)</span>\s+</div>)re");
  return pattern.Get();
}

const TPcreRegex& MarkupTagPattern() {
  static const TLastingPattern pattern("<.*?>");
  return pattern.Get();
}

const TPcreRegex& ClockTimePattern() {
  static const TLastingPattern pattern(R"re(\s+\d+:\d+\s+)re");
  return pattern.Get();
}
