// Leak suppressions built into every libFuzzer target (cmake/TpHelpers.cmake
// adds this file to each), so that a run needs no LSAN_OPTIONS of its own:
// ./build.sh fuzz, CI's fuzz compile and a target started by hand all use them.
//
// libgsf leaks on some damaged compound files inside gsf_infile_msole_new
// (directory entries it reads and never links, the root entry's siblings
// among them); nothing the caller holds reaches them, so nothing of ours can
// free them. A
// stack with libgsf's frames names the library (the slow unwinder,
// ASAN_OPTIONS=fast_unwind_on_malloc=0); the fast one, the fuzzers' default,
// ends at glib's allocator, since neither library keeps frame pointers. Every
// block our own code allocates is still reported and stops the fuzzer; what we
// allocate through glib (libgsf's objects, a checksum) is left to the
// sanitizer suite (./build.sh test --sanitize), which runs without these.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgsf-1.so\n"
           "leak:libglib-2.0.so\n";
}
