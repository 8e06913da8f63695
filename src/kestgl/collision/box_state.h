// The box-cell worlds the natives made: their host type, the next system
// handle and each world's storage. Machine's thread only (the module's
// threading rule: host/module_state.h).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <unordered_map>

// The malloc'd storage of one box world, owned here while its record holds
// it; released to the world's own free, or freed when its record is gone.
struct BoxWorldStorage {
    void* bytes = nullptr;
    std::size_t size = 0;
    BoxWorldStorage(void* b, std::size_t n) : bytes(b), size(n) {}
    BoxWorldStorage(BoxWorldStorage&& o) noexcept : bytes(o.bytes), size(o.size) {
        o.bytes = nullptr;
    }
    BoxWorldStorage& operator=(BoxWorldStorage&&) = delete;
    ~BoxWorldStorage() { std::free(bytes); }
};

extern int gObjTypeBoxSw;      // host type "OBJTYPEBOXSW"
extern int gBoxObjectCounter;  // system handle of the next box-world object
// By the address of the world record (the words of its raw block): a word
// from a script is used as a world only when its record is found here with
// this storage.
extern std::unordered_map<const void*, BoxWorldStorage> gBoxWorldStorage;
