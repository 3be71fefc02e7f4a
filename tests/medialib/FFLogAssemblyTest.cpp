// Line assembly of FFmpeg's log output, fed straight into the callback.
#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "LogTestSupport.h"

namespace {

using namespace logtest;

// Fragments of FFmpeg log text are fed through Feed, from the test's thread or from two worker
// threads, and the test checks the lines the logger hands to the capture. Each TAssemblyCase lists
// its steps, the log flags, the lines expected right after the steps and the lines that
// FlushLogger adds. The parametrized test runs the steps in order, compares the captured messages,
// flushes, and compares again. A second group builds contexts shaped like FFmpeg's, each starting
// with an AVClass pointer. It checks the "[class @ address]" prefixes, the parent's prefix placed
// before the child's, and that repeats are told apart by context.
struct TStep {
  int Thread;  // 0: the test's thread; 1, 2: two workers
  // Text may hold several line feeds or none at all. Text after the last line feed stays with its
  // thread until more text comes or a flush happens.
  std::string Text;
  // Defaults to AV_LOG_INFO, which is why most expected lines start with "[Info]".
  int Level = AV_LOG_INFO;
};

// Name also becomes the gtest case name through the generator given to INSTANTIATE_TEST_SUITE_P.
// Names must therefore still differ once their non-alphanumeric characters are dropped.
struct TAssemblyCase {
  const char* Name;
  // Passed to SetLogFlags. BOTH_FLAGS turns on repeat skipping and the "[Level]" prefix, and 0
  // turns both off.
  int Flags;
  std::vector<TStep> Steps;
  std::vector<std::string> Delivered;   // after the steps, head removed
  std::vector<std::string> AfterFlush;  // what FlushLogger adds
};

// 3000 bytes each. Two of them joined by "-" make a 6001-byte line, past the 4096 bytes named in
// the fragment case.
const std::string X3000(3000, 'x');
const std::string Y3000(3000, 'y');
constexpr int BOTH_FLAGS = LOG_FLAG_SKIP_REPEATED | LOG_FLAG_PRINT_LEVEL;

// Repeat cases traced: five "same" lines followed by "other" give the first "same" as is. The next
// four are held, and "(repeated 4 times)" comes out when "other" arrives. Two copies deliver the
// second without a count. Three copies with nothing after leave "repeated 2 times" until the
// flush.
const std::vector<TAssemblyCase> ASSEMBLY_CASES = {
    {"fragments of one thread make one line", BOTH_FLAGS,
     {{0, "one "}, {0, "two "}, {0, "three\n"}},
     {"[Info] one two three"}, {}},
    {"interleaved threads keep their own lines", BOTH_FLAGS,
     {{1, "alpha "}, {2, "beta "}, {1, "one\n"}, {2, "two\n"}},
     {"[Info] alpha one", "[Info] beta two"}, {}},
    {"text after the last line feed waits for its thread", BOTH_FLAGS,
     {{0, "first\nsec"}, {1, "other\n"}, {0, "ond\nthird"}},
     {"[Info] first", "[Info] other", "[Info] second"}, {"[Info] third"}},
    {"five copies: once, then the count when another line follows", BOTH_FLAGS,
     {{0, "same\n"}, {0, "same\n"}, {0, "same\n"}, {0, "same\n"}, {0, "same\n"}, {0, "other\n"}},
     {"[Info] same", "[Info] same (repeated 4 times)", "[Info] other"}, {}},
    {"two copies: the second without a count", BOTH_FLAGS,
     {{0, "same\n"}, {0, "same\n"}, {0, "other\n"}},
     {"[Info] same", "[Info] same", "[Info] other"}, {}},
    {"a held count comes out at flush", BOTH_FLAGS,
     {{0, "same\n"}, {0, "same\n"}, {0, "same\n"}},
     {"[Info] same"}, {"[Info] same (repeated 2 times)"}},
    {"the same text from another thread is no repeat", BOTH_FLAGS,
     {{0, "same\n"}, {1, "same\n"}},
     {"[Info] same", "[Info] same"}, {}},
    {"without the skip flag every copy is delivered, without the level flag no level", 0,
     {{0, "same\n"}, {0, "same\n"}, {0, "same\n"}},
     {"same", "same", "same"}, {}},
    {"control characters become question marks", BOTH_FLAGS,
     {{0, std::string("a\x01") + "b\x0e\x1f|\b\t\v\f|\x7f\n"}},
     {"[Info] a?b??|\b\t\v\f|\x7f"}, {}},
    {"line breaks inside a line become CR LF", BOTH_FLAGS,
     {{0, "one\ntwo\n"}, {0, "a\rb\r\nc\n"}},
     {"[Info] one\r\ntwo", "[Info] a\r\nb\r\nc"}, {}},
    {"a 3000-byte line arrives whole", BOTH_FLAGS,
     {{0, X3000 + "\n"}},
     {"[Info] " + X3000}, {}},
    {"a line grown from fragments past 4096 bytes arrives whole", BOTH_FLAGS,
     {{0, X3000}, {0, "-"}, {0, Y3000}, {0, "\n"}},
     {"[Info] " + X3000 + "-" + Y3000}, {}},
    {"a long rest after a line feed waits whole", BOTH_FLAGS,
     {{0, "a\n" + Y3000}},
     {"[Info] a"}, {"[Info] " + Y3000}},
    {"a continued line keeps its first level; fragments above LogLevel are dropped", BOTH_FLAGS,
     {{0, "warn ", AV_LOG_WARNING}, {0, "verbose\n", AV_LOG_VERBOSE}, {0, "tail\n", AV_LOG_INFO}},
     {"[Warning] warn tail"}, {}},
};

// Joins the shared log fixture, which supplies FLogger, FCapture and Feed, with gtest's parameter
// interface.
class LogAssemblyTest : public LogFixture, public ::testing::WithParamInterface<TAssemblyCase> {};

TEST_P(LogAssemblyTest, DeliversTheExpectedLines) {
  const TAssemblyCase& c = GetParam();
  FLogger->SetLogFlags(c.Flags);
  // Index 0 serves Thread 1 and index 1 serves Thread 2. A worker's fragments across steps thus
  // come from one thread. The expected order assumes each Run ends before the next step starts.
  TWorker workers[2];
  for (const TStep& step : c.Steps) {
    // The text goes in as the "%s" argument, so a '%' inside it is printed and never read as a
    // directive. The lambda takes step by reference and is used before the loop moves on.
    auto feed = [&] { Feed(nullptr, step.Level, "%s", step.Text.c_str()); };
    if (step.Thread == 0) {
      feed();
    } else {
      workers[step.Thread - 1].Run(feed);
    }
  }
  // Before the flush, only complete lines are visible, along with a repeat count already closed by
  // a different line.
  EXPECT_EQ(FCapture.Messages(), c.Delivered);
  // The flush releases text still waiting for its line feed and any held repeat count.
  FlushLogger();
  // The flush only adds lines: what was delivered before stays first, followed by AfterFlush.
  std::vector<std::string> all = c.Delivered;
  all.insert(all.end(), c.AfterFlush.begin(), c.AfterFlush.end());
  EXPECT_EQ(FCapture.Messages(), all);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogAssemblyTest, ::testing::ValuesIn(ASSEMBLY_CASES),
                         [](const ::testing::TestParamInfo<TAssemblyCase>& caseInfo) {
                           // "a 3000-byte line" becomes "A3000ByteLine".
                           std::string name;
                           // The first character counts as a word start. So does any letter or
                           // digit that follows a run of other characters.
                           bool wordStart = true;
                           for (const char* p = caseInfo.param.Name; *p; ++p) {
                             // Cast to unsigned char first, because isalnum and toupper take only
                             // values of unsigned char or EOF.
                             const auto c = static_cast<unsigned char>(*p);
                             // Spaces, hyphens, colons, commas and semicolons are dropped, since
                             // gtest names may hold only letters, digits and underscores.
                             if (!std::isalnum(c)) {
                               wordStart = true;
                               continue;
                             }
                             // toupper leaves digits unchanged, so "3000" stays as it is.
                             name += static_cast<char>(wordStart ? std::toupper(c) : c);
                             wordStart = false;
                           }
                           return name;
                         });

// A context of FFmpeg's shape: its first field points to its class description.
struct TFakeContext {
  // Must stay the first field, because FFmpeg reads a log context's AVClass pointer from the start
  // of the context.
  const AVClass* Class;
  // Found by the child class through parent_log_context_offset. A null value leaves the context
  // without a parent prefix.
  TFakeContext* Parent;
};

// Serves as item_name for both named classes. A context with a parent is named "http" and one
// without is named "hls". This is why the orphan with the "child" class prints "[hls @ ...]".
const char* FakeItemName(void* context) {
  return static_cast<TFakeContext*>(context)->Parent ? "http" : "hls";
}

// Zero-initialises every AVClass field except the four that are set. version carries the avutil
// version the test is built against.
AVClass MakeClass(const char* name, const char* (*itemName)(void*), int parentOffset) {
  AVClass avclass{};
  avclass.class_name = name;
  avclass.item_name = itemName;
  avclass.version = LIBAVUTIL_VERSION_INT;
  // An offset of 0 means no parent. A non-zero offset tells FFmpeg where in the context the parent
  // pointer lies.
  avclass.parent_log_context_offset = parentOffset;
  return avclass;
}

const AVClass PARENT_CLASS = MakeClass("hls", FakeItemName, 0);
const AVClass CHILD_CLASS = MakeClass("child", FakeItemName, offsetof(TFakeContext, Parent));
// Has no item_name, so the expected prefix shows the class_name "plain".
const AVClass NAMELESS_CLASS = MakeClass("plain", nullptr, 0);

// Formats an address the way a context prefix shows it: upper-case hex, zero-padded to at least
// eight digits.
std::string At(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(address));
  return text;
}

using LogContextTest = LogFixture;

TEST_F(LogContextTest, ContextsNameThemselvesAndTheirParent) {
  // Each context's address becomes part of its prefix, so all of them live until the expectation.
  TFakeContext parent{&PARENT_CLASS, nullptr};
  TFakeContext child{&CHILD_CLASS, &parent};
  TFakeContext orphan{&CHILD_CLASS, nullptr};
  TFakeContext nameless{&NAMELESS_CLASS, nullptr};
  TFakeContext classless{nullptr, nullptr};

  // The arguments are formatted before assembly. The line feed arrives through %c and still ends
  // the line.
  Feed(&child, AV_LOG_INFO, "opened %s at %d kbit/s%c", "stream", 128, '\n');
  Feed(&orphan, AV_LOG_INFO, "alone\n");
  Feed(&nameless, AV_LOG_INFO, "nameless\n");
  Feed(&classless, AV_LOG_INFO, "classless\n");

  // The parent's prefix comes first, then the child's own. A context whose AVClass is null gets no
  // prefix at all.
  EXPECT_EQ(FCapture.Messages(),
            (std::vector<std::string>{
                "[hls @ " + At(&parent) + "] [http @ " + At(&child) + "] [Info] opened stream at 128 kbit/s",
                "[hls @ " + At(&orphan) + "] [Info] alone",
                "[plain @ " + At(&nameless) + "] [Info] nameless",
                "[Info] classless"}));
  // FFmpeg's reports name the logger itself as their sender.
  for (const TLogCall& call : FCapture.Calls()) EXPECT_EQ(call.Sender, FLogger.get());
}

// The text "same" is sent from two contexts; the first two calls differ only in context, and both
// are delivered.
TEST_F(LogContextTest, SameTextFromAnotherContextIsNoRepeat) {
  TFakeContext first{&PARENT_CLASS, nullptr};
  TFakeContext second{&PARENT_CLASS, nullptr};
  Feed(&first, AV_LOG_INFO, "same\n");
  Feed(&second, AV_LOG_INFO, "same\n");
  Feed(&second, AV_LOG_INFO, "same\n");
  Feed(&first, AV_LOG_INFO, "other\n");
  EXPECT_EQ(FCapture.Messages(),
            (std::vector<std::string>{"[hls @ " + At(&first) + "] [Info] same",
                                      "[hls @ " + At(&second) + "] [Info] same",
                                      "[hls @ " + At(&second) + "] [Info] same",
                                      "[hls @ " + At(&first) + "] [Info] other"}));
}

}  // namespace
