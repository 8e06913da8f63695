/*
 * Copies a claimed recorder chunk into a newly allocated host block laid out as a length-prefixed
 * string, then gives the chunk back.
 */
#include "sound/natives/chunk_string.h"

#include <cstring>

#include "sound/sound_recorder.h"

int chunkString(Machine* m, SoundRecorder* recorder, std::uint32_t lParam, Word* out) {
    const std::uint8_t* chunk = recorder->ClaimChunk(lParam);
    if (!chunk) return 1;
    // From here the chunk is claimed, so both exits below must release it, the successful one only
    // after the copy.
    const std::uint32_t n = recorder->ChunkBytes();
    // n / 4 + 2 words: the length, the bytes and a 0 byte behind them.
    const BlockHandle block =
        Host().HostAllocBlock(m, static_cast<int>(n / 4 + 2), tark::BLOCK_RAW);
    if (block == -1) {
        recorder->ReleaseChunk(lParam);
        return -1;
    }
    Word* words = Host().HostBlockWords(m, block);
    words[0] = n;
    auto* bytes = reinterpret_cast<std::uint8_t*>(words + 1);
    std::memcpy(bytes, chunk, n);
    bytes[n] = 0;
    recorder->ReleaseChunk(lParam);
    *out = tark::BlockRef(block);
    return 0;
}
