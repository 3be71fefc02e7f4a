// Read by ThreadSanitizer at start-up; unused otherwise. OpenSSL's own lock-free caches are
// not instrumented, so a client and the test server shaking hands at once in one process
// look like a race inside libcrypto.
extern "C" const char* __tsan_default_suppressions() { return "race:libcrypto.so\n"; }
