#include "host/byte_strings.h"

#include <cstring>

BlockHandle newByteString(Machine* m, const void* bytes, std::uint32_t n) {
    auto& h = Host();
    if (n > kMaxByteString) return -1;
    const BlockHandle b = h.HostAllocBlock(m, static_cast<int>(n / 4 + 2), tark::BLOCK_RAW);
    if (b == -1) return -1;
    Word* words = h.HostBlockWords(m, b);
    if (!words) return -1;
    words[0] = n;
    auto* out = reinterpret_cast<std::uint8_t*>(words + 1);
    if (bytes && n) std::memcpy(out, bytes, n);
    if (!bytes) std::memset(out, 0, n);
    out[n] = 0;
    return b;
}
