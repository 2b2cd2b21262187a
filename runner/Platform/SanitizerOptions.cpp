// Under AddressSanitizer a failed allocation must come back as null, so the
// runner's own out-of-memory handling runs as it does in a normal build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
