// Under AddressSanitizer a failed allocation must come back as null, so the
// runner's own out-of-memory handling runs as it does in a normal build.
// The runtime's watch on dynamic thread storage (intercept_tls_get_addr) is off:
// it takes a block that the C library allocates 16 bytes past a page boundary for
// one with the old library's header and reads the allocator's own bookkeeping in
// front of it as the block's address and length, and the leak check at exit then
// dies scanning that range ("Tracer caught signal 11"). Which process that happens
// in depends only on where the allocator puts a small block (a GL driver's thread
// storage, here), so a test could fail for a change elsewhere. The blocks are heap
// blocks held by the thread's own table, so the leak check still reaches what they
// point to.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:detect_leaks=1:intercept_tls_get_addr=0";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
// Under ThreadSanitizer: the audio libraries are not instrumented, so their own threads' work on
// memory they allocate looks racy to it. Races in the runner's code are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libpulse.so\nrace:libpulsecommon\ncalled_from_lib:libpulse.so\ncalled_from_lib:libpulsecommon\n"
           "race:libopenal.so\ncalled_from_lib:libopenal.so\n";
}
