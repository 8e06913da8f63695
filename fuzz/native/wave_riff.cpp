// The WAV reader alone: the header check on the bytes as a memory image and
// the same reading of them as a file: the RIFF chunk, the format and the
// data chunk must come out as the image's, and the data chunk read through
// the file's buffer, by plain reads in pieces and from a seek into its
// middle, must be the image's very bytes.
#include "sound/wave_riff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/wave_source.h"
#include "support/fuzz_files.h"

namespace {

void expectData(const std::vector<std::uint8_t>& got, const std::uint8_t* data, std::uint32_t from,
                std::uint32_t n) {
    if (got.size() != n || (n && std::memcmp(got.data(), data + from, n) != 0)) __builtin_trap();
}

// n bytes by plain reads of `piece`; a read that fails or ends early stops.
std::vector<std::uint8_t> readPieces(mmio::Handle h, std::uint32_t n, std::int32_t piece) {
    std::vector<std::uint8_t> all(n);
    std::uint32_t done = 0;
    while (done < n) {
        const std::int32_t want = static_cast<std::int32_t>(
            std::min<std::uint32_t>(n - done, static_cast<std::uint32_t>(piece)));
        const std::int32_t got = mmio::read(h, all.data() + done, want);
        if (got > want) __builtin_trap();
        if (got <= 0) break;
        done += static_cast<std::uint32_t>(got);
    }
    all.resize(done);
    return all;
}

// n bytes straight from the handle's buffer, advanced as it runs out, as a
// sound source reads them.
std::vector<std::uint8_t> readBuffer(mmio::Handle h, std::uint32_t n) {
    std::vector<std::uint8_t> all;
    mmio::Info info{};
    if (mmio::getInfo(h, &info, 0) != mmio::OK) return all;
    while (all.size() < n) {
        if (info.next >= info.endRead) {
            if (mmio::advance(h, &info, mmio::ADVANCE_READ) != mmio::OK) break;
            if (info.next >= info.endRead) break;
        }
        const std::size_t run = std::min<std::size_t>(
            n - all.size(), static_cast<std::size_t>(info.endRead - info.next));
        all.insert(all.end(), info.next, info.next + run);
        info.next += run;
    }
    if (mmio::setInfo(h, &info, 0) != mmio::OK) __builtin_trap();
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    WaveHeader header;
    const bool valid = InspectWaveImage(data, size, &header);
    ds::WaveFormat f{};
    ParseWaveFmt(data, size, &f);

    WaveSource source;
    const bool open =
        source.Open(fuzz_support::FileSound(WriteFile("sound.wav", Bytes(data, size))));
    const mmio::Handle h = source.Handle();
    mmio::ChunkInfo riff{}, chunk{};
    ds::WaveFormat format{};
    const bool opened = open && ReadWaveFormat(h, &riff, &format) && FindWaveData(h, riff, &chunk);
    if (opened != valid) __builtin_trap();
    if (!opened) return 0;
    const std::uint32_t at = header.data.dataOffset, bytes = header.data.size;
    if (chunk.dataOffset != at || chunk.size != bytes || riff.size != header.riff.size ||
        std::memcmp(&format, &header.format, sizeof format) != 0 ||
        std::uint64_t{at} + bytes > size)
        __builtin_trap();
    expectData(readBuffer(h, bytes), data, at, bytes);
    if (mmio::seek(h, static_cast<std::int32_t>(at + bytes / 2), mmio::SEEK_FROM_BEGIN) < 0)
        __builtin_trap();
    expectData(readPieces(h, bytes - bytes / 2, 7), data, at + bytes / 2, bytes - bytes / 2);
    // Found again from the start, as a rewind does.
    mmio::ChunkInfo again{};
    if (!FindWaveData(h, riff, &again) || again.dataOffset != at || again.size != bytes)
        __builtin_trap();
    expectData(readPieces(h, bytes, 4093), data, at, bytes);
    return 0;
}
