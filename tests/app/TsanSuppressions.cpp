// Qt is not built with the thread sanitizer, so the sanitizer sees only the memory calls Qt
// makes, not the locks with which Qt's own threads (the painter's parallel fills run on a
// thread pool) hand that memory over: every such report is noise. Ignoring the memory calls
// made from inside Qt leaves every access made by our own code checked.
//
// The dynamic loader hands out thread-local storage under a lock of its own that the
// sanitizer does not see either: a thread ending while another grows its TLS table after a
// library was opened (FFmpeg, SDL) reads as a race inside ld.so.
//
// GLib, whose main loop each of Qt's threads runs, is not built with the sanitizer either,
// and its locks are futexes of its own: memory it hands between those threads (Qt's painter
// threads end while others start) reads as a race inside it.
//
// cpp-httplib, behind the tests' loopback servers, is not built with the sanitizer either:
// its function-local statics are checked inline, unseen, so with two servers in one test
// (the version endpoint and a test's own) their first use reads as a race inside it.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n"
         "race:_dl_deallocate_tls\n"
         "race:libcpp-httplib.so\n";
}
#endif
