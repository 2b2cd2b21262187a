// Under AddressSanitizer a failed allocation must come back as null, so the
// runner's own out-of-memory handling runs as it does in a normal build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
// Under ThreadSanitizer: the audio libraries are not instrumented, so their own threads' work on
// memory they allocate looks racy to it. Races in the runner's code are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libpulse.so\nrace:libpulsecommon\ncalled_from_lib:libpulse.so\ncalled_from_lib:libpulsecommon\n"
           "race:libopenal.so\ncalled_from_lib:libopenal.so\n";
}
