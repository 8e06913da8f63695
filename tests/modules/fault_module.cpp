// A module whose natives misuse the machine, for the tool's fault reports:
// each keeps the calling protocol (one word left where its arguments were)
// while breaking a rule the machine only records as a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tark/abi.h"

namespace {

using tark::IntValue;
using tark::Machine;
using tark::NIL_VALUE;
using tark::Word;

tark::HostServiceTable* host = nullptr;

// Pops a word from below its (no) arguments, then answers 1.
int tPopBelow(Machine* m) {
    host->HostPop(m);
    return host->HostPush(m, IntValue(1));
}

// Writes below its one argument, which it leaves as the answer.
int tWriteBelow(Machine* m) {
    host->HostSetStack(m, 1, IntValue(2));
    return 0;
}

// Stores into a field of a block that does not exist, then answers nil.
int tBadField(Machine* m) {
    host->HostStoreField(m, 999999, 0, NIL_VALUE);
    return host->HostPush(m, NIL_VALUE);
}

// Keeps a block only in a local across another allocation: harmless until
// the collector runs on every allocation.
int tUnrooted(Machine* m) {
    const tark::BlockHandle kept = host->HostAllocBlock(m, 2, tark::BLOCK_TUPLE);
    host->HostAllocBlock(m, 2, tark::BLOCK_TUPLE);
    host->HostStoreField(m, kept, 0, IntValue(3));
    return host->HostPush(m, IntValue(3));
}

// Allocates a block it never frees and forgets it: the leak that the
// sanitizer build's leak checker reports at exit.
void* volatile gLeaked = nullptr;
int tLeak(Machine* m) {
    gLeaked = std::malloc(48);
    gLeaked = nullptr;
    return host->HostPush(m, IntValue(0));
}

// Answers its argument: keeps every rule.
int tGood(Machine*) { return 0; }

Word word(int (*fn)(Machine*)) { return static_cast<Word>(reinterpret_cast<std::uintptr_t>(fn)); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int TARKloadKestGL(Machine* m,
                                                          tark::HostServiceTable* table) {
    host = table;
    const char* const names[] = {"TFault",    "tPopBelow", "tWriteBelow", "tBadField",
                                 "tUnrooted", "tLeak",     "tGood",       "T_ONE"};
    const Word words[] = {
        0,           word(tPopBelow), word(tWriteBelow), word(tBadField), word(tUnrooted),
        word(tLeak), word(tGood),     IntValue(1)};
    const int counts[] = {tark::ENTRY_TYPE_NAME, 0, 1, 0, 0, 0, 1, tark::ENTRY_CONSTANT};
    const char* const types[] = {nullptr,    "fun [] I", "fun [I] I", "fun [] I",
                                 "fun [] I", "fun [] I", "fun [I] I", "I"};
    return host->HostRegisterNatives(m, "Faults", 8, names, words, counts, types);
}

__attribute__((visibility("default"))) int TARKfreeKestGL() { return 0; }

// Two entries have summaries, one long enough to be wrapped; the others
// have none.
__attribute__((visibility("default"))) const char* TARKdescribeKestGL(const char* group,
                                                                      const char* name) {
    if (std::strcmp(group, "Faults") != 0) return nullptr;
    if (std::strcmp(name, "tGood") == 0)
        return "Answers its argument unchanged, keeping every rule of the calling protocol: one "
               "word left where the arguments were, nothing taken from below them.";
    if (std::strcmp(name, "T_ONE") == 0) return "The integer 1.";
    return nullptr;
}
}
