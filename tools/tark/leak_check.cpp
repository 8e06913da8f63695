// What LeakSanitizer passes over in a sanitizer build of the tool: the
// allocations Mesa, LLVM and GLU keep for the life of the process (the list
// the tests give through LSAN_OPTIONS, tests/lsan.supp, built in here). A
// leak of the module's or the tool's own is still reported, and the run
// still exits 1 for it. In a build without the sanitizer nothing calls
// these.
extern "C" {

__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return
#include "lsan_suppressions.inc"
        ;
}

// A clean run prints nothing of the suppressions it used.
__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
}
