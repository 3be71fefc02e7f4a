// Runs the real wavelark-standin binary on free loopback ports in a temporary folder and
// fetches from it with libcurl, the way the player does.
#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#ifndef PCRE2_CODE_UNIT_WIDTH
// pcre2.h needs a code unit width before it is included; 8 selects the byte-wide functions that
// the UTF-8 matching below calls. It is set only when nothing has set it already.
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace standin_test {

namespace fs = std::filesystem;

// Copies the whole file as raw bytes. A file that cannot be opened yields no bytes, so the caller
// gets an empty string.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs a program to its end; returns its exit status, or -1 when it could not run.
inline int RunToEnd(const std::vector<std::string>& arguments, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The output file becomes the child's stdout. The dup2 that follows copies it onto stderr, so
  // both streams land in one file; it has to come after this open, or stderr would copy the old
  // stdout.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for argv[0], so a bare program name such as the decoder works here.
  // The constructor below uses posix_spawn and needs a full path.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal also gives -1, the same value as a spawn that failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StandinProcess {
 public:
  explicit StandinProcess(std::vector<std::string> extraArguments = {}) {
    // mkdtemp replaces the XXXXXX in place and creates the folder, which is why the pattern is a
    // writable array rather than a literal.
    char pattern[] = "/tmp/wavelark-standin-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    // The generated audio is shared by every test of the build: made once, reused after.
    std::vector<std::string> arguments = {std::string(WL_BIN_DIR) + "/wavelark-standin",
                                          "--dir",
                                          (dir_ / "svc").string(),
                                          "--portal-port",
                                          "0",
                                          "--http-port",
                                          "0",
                                          "--media",
                                          std::string(WL_BIN_DIR) + "/../standin-test-media"};
    // Extra arguments go after the defaults.
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (dir_ / "standin.log").string();
    // Only stderr goes to the log; stdout is inherited from the test.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A pid_ of 0 marks a failed spawn: the wait loop is skipped, Ready() stays false and Stop()
    // does nothing.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);

    // Polls every 20 ms for up to 30 s. On timeout the ports stay 0 and the process keeps running
    // until the destructor stops it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ != 0 && std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(Dir() / "ready")) {
        std::istringstream lines(ReadFile(Dir() / "ready"));
        std::string line;
        while (std::getline(lines, line)) {
          if (line.rfind("portal=", 0) == 0) portalPort_ = std::stoi(line.substr(7));
          if (line.rfind("http=", 0) == 0) httpPort_ = std::stoi(line.substr(5));
        }
        break;
      }
      // WNOHANG reaps a child that has already exited. Zeroing pid_ keeps Stop() from signalling
      // or waiting on a reaped pid.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  ~StandinProcess() {
    // Stops the process before deleting the folder it writes to. The error_code overload keeps
    // remove_all from throwing in a destructor.
    Stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Copies are deleted because two owners would both signal the same pid and remove the same
  // folder.
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  // SIGTERM, then the exit status (-1 when it did not exit normally).
  int Stop() {
    // Repeat calls return the saved status. A process that exited during startup was reaped
    // without its status, so this returns -1.
    if (pid_ == 0) return exitStatus_;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitStatus_;
  }

  // Both ports must have been read; a ready file that lacks either line leaves this false.
  bool Ready() const { return portalPort_ > 0 && httpPort_ > 0; }
  // The audio behind the streams is made in the background; the first run of a build makes
  // it, later runs find it made.
  bool WaitForMedia() const {
    // Polls every 50 ms for up to 180 s. It does not check whether the process is still alive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!fs::exists(Dir() / "media-ready")) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  fs::path Dir() const { return dir_ / "svc"; }
  // The log lives in dir_, next to the "svc" folder rather than inside it.
  std::string Log() const { return ReadFile(dir_ / "standin.log"); }
  std::string Portal() const { return "https://127.0.0.1:" + std::to_string(portalPort_); }
  std::string Http() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }
  std::string CaFile() const { return (Dir() / "ca.pem").string(); }

 private:
  fs::path dir_;
  pid_t pid_ = 0;
  int exitStatus_ = -1;
  int portalPort_ = 0;
  int httpPort_ = 0;
};

struct Reply {
  // The transfer outcome; status stays 0 when no response arrived.
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
  std::string contentType;
  // Filled from the redirect target whether or not redirects were followed.
  std::string location;
};

struct FetchOptions {
  std::string caFile;
  bool followRedirects = false;
  // Covers the whole transfer, not only the connect.
  long timeoutMs = 15000;
  std::vector<std::string> headers;  // as they go on the wire
};

inline FetchOptions Trusting(const std::string& caFile, bool followRedirects = false) {
  FetchOptions options;
  options.caFile = caFile;
  options.followRedirects = followRedirects;
  return options;
}

// Leaves caFile empty, so libcurl's default trust store applies.
inline FetchOptions WithTimeout(long timeoutMs) {
  FetchOptions options;
  options.timeoutMs = timeoutMs;
  return options;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl aborts the transfer unless the callback returns every byte it was given, so it returns
// size * count after appending.
inline std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// One GET, TLS 1.2 only and the peer verified against the stand-in's authority.
inline Reply Fetch(const std::string& url, const FetchOptions& options = {}) {
  Reply reply;
  const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
  // A minimum of TLSv1_2 ORed with MAX_TLSv1_2 pins the handshake to exactly TLS 1.2. Plain http
  // URLs ignore it.
  curl_easy_setopt(
      curl.get(), CURLOPT_SSLVERSION,
      static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  // With no CA file, libcurl keeps its default store; the untrusted-portal test depends on that.
  if (!options.caFile.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, options.caFile.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, options.timeoutMs);
  // Keeps libcurl from using signals for timeouts, which matters when fetches run on several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  std::unique_ptr<curl_slist, SlistFree> headers;
  for (const auto& header : options.headers)
    headers.reset(curl_slist_append(headers.release(), header.c_str()));
  // A null list sends no custom headers. The list must outlive curl_easy_perform, and it is freed
  // only at return.
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  reply.result = curl_easy_perform(curl.get());
  // Read even after a failed perform; status stays 0 when no response came.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  char* type = nullptr;
  // The string belongs to the handle, so it is copied before the handle is cleaned up at return.
  if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    reply.contentType = type;
  char* location = nullptr;
  if (curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    reply.location = location;
  return reply;
}

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

// The player's matching rules: UTF-8, any line break convention.
inline std::unique_ptr<pcre2_code, CodeFree> CompilePattern(const std::string& pattern) {
  const std::unique_ptr<pcre2_compile_context, CompileContextFree> context(
      pcre2_compile_context_create(nullptr));
  // With NEWLINE_ANY, the dot and the anchors treat CR, LF, CRLF and the other Unicode line breaks
  // alike.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  // The length is passed explicitly, so no terminator is needed. An invalid pattern returns a null
  // pointer and the error code is dropped.
  return std::unique_ptr<pcre2_code, CodeFree>(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), PCRE2_UTF,
                    &error, &errorOffset, context.get()));
}

// Every match of pattern in text, each as its groups (0 = the whole match); no empty match.
inline std::vector<std::vector<std::string>> AllMatches(const std::string& pattern,
                                                        const std::string& text) {
  std::vector<std::vector<std::string>> matches;
  const auto code = CompilePattern(pattern);
  // An invalid pattern yields no matches.
  if (!code) return matches;
  const std::unique_ptr<pcre2_match_data, MatchDataFree> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  PCRE2_SIZE start = 0;
  while (start <= text.size() &&
         pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.c_str()), text.size(), start,
                     PCRE2_NOTEMPTY, data.get(), nullptr) > 0) {
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    std::vector<std::string> groups;
    for (uint32_t g = 0; g < pcre2_get_ovector_count(data.get()); ++g) {
      // A group that took no part in the match gives "", the same as a group that captured
      // nothing.
      groups.push_back(offsets[2 * g] == PCRE2_UNSET
                           ? std::string()
                           : text.substr(offsets[2 * g], offsets[2 * g + 1] - offsets[2 * g]));
    }
    matches.push_back(std::move(groups));
    // The next search resumes at the end of this match, so matches never overlap.
    start = offsets[1];
  }
  return matches;
}

// text with every match of pattern replaced by nothing.
inline std::string RemoveAll(const std::string& pattern, const std::string& text) {
  const auto code = CompilePattern(pattern);
  // Deleting matches can only shrink the text, so its size plus 1 for the terminating zero is
  // always room enough. length is passed in as the capacity and comes back as the result length.
  std::string out(text.size() + 1, '\0');
  PCRE2_SIZE length = out.size();
  const int replaced = pcre2_substitute(code.get(), reinterpret_cast<PCRE2_SPTR>(text.c_str()),
                                        text.size(), 0, PCRE2_SUBSTITUTE_GLOBAL | PCRE2_NOTEMPTY,
                                        nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(""), 0,
                                        reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
  // Any error, including the one a null pattern gives, returns the text unchanged. For example,
  // "<b>x</b>" with "<.*?>" gives "x".
  if (replaced < 0) return text;
  out.resize(length);
  return out;
}

}  // namespace standin_test
