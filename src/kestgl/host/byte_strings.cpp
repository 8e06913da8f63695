/*
 * Allocates raw blocks laid out as host strings; the copying form fills the room the other one
 * makes.
 */
#include "host/byte_strings.h"

#include <cstring>

BlockHandle newByteStringRoom(Machine* m, std::uint32_t n, char** bytes) {
    auto& h = Host();
    if (n > kMaxByteString) return -1;
    const BlockHandle b = h.HostAllocBlock(m, static_cast<int>(n / 4 + 2), tark::BLOCK_RAW);
    if (b == -1) return -1;
    Word* words = h.HostBlockWords(m, b);
    if (!words) return -1;
    words[0] = n;
    char* out = reinterpret_cast<char*>(words + 1);
    // For n = 5 the two data words have 8 bytes and bytes 5 to 7 are zeroed; for n = 4, bytes 4 to
    // 7.
    std::memset(out + n, 0, 4 - n % 4);  // the NUL, and the last word's padding
    *bytes = out;
    return b;
}

BlockHandle newByteString(Machine* m, const void* bytes, std::uint32_t n) {
    char* out = nullptr;
    const BlockHandle b = newByteStringRoom(m, n, &out);
    if (b == -1) return -1;
    if (bytes && n) std::memcpy(out, bytes, n);
    if (!bytes) std::memset(out, 0, n);
    return b;
}
