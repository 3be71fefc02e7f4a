// Qt is not built with the thread sanitizer, so the sanitizer sees only the memory calls Qt
// makes, not the locks with which Qt's own threads (the painter's parallel fills run on a
// thread pool) hand that memory over: every such report is noise. Ignoring the memory calls
// made from inside Qt leaves every access made by our own code checked.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n";
}
#endif
