// Option strings split into arguments, on any bytes: quoting every argument by the same rules
// and joining them with blanks gives a string that splits back into the same arguments, and
// the option walk visits each argument once.
#include "FuzzSupport.h"
#include "medialib/FFOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// In double quotes; backslashes before a quote, or before the closing one, are doubled and
// a quote inside is escaped with one more.
std::string Quoted(const std::string& argument) {
  std::string text = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    text += c;
    backslashes = 0;
  }
  text.append(2 * backslashes, '\\');
  return text + '"';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = SplitArguments(text);
  std::string joined;
  for (const std::string& argument : arguments) joined += Quoted(argument) + ' ';
  Require(SplitArguments(joined) == arguments, "quoted arguments split back as they were",
          QString::fromStdString(joined));

  size_t visited = 0;
  WalkDefaultOptions(
      arguments,
      [&](const std::string& name, const std::string&) {
        visited += 2;
        return !name.empty();
      },
      [&](const std::string&) { ++visited; });
  Require(visited == arguments.size() || visited == arguments.size() + 1,
          "the option walk visits every argument once");
  return 0;
}
