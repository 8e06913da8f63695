// The WAV reader: the header check on the bytes as a memory image, and the
// WAV sound source on them as a file: opened, read to the end in pieces,
// seeked, rewound and read again, checked against itself and queued as its
// own follow-on file. The file must read as the image was checked: the same
// answer, the data chunk's very bytes.
#include "sound/wave_riff.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sound/wave_file_buffer.h"
#include "support/fuzz_machine.h"

namespace {

// Reads until the data ends, answering what was read; a reader that never
// ends is a finding (the bytes left must fall with every read).
std::vector<std::uint8_t> readToEnd(WaveFileBuffer& w, std::uint32_t piece) {
    std::vector<std::uint8_t> buf(piece), all;
    for (;;) {
        const std::uint32_t before = w.RemainingBytes();
        const int got = w.Read(buf.data(), piece);
        if (got <= 0) return all;
        if (static_cast<std::uint32_t>(got) > piece || w.RemainingBytes() >= before)
            __builtin_trap();
        all.insert(all.end(), buf.begin(), buf.begin() + got);
    }
}

// The file's reading must give what the image's header check found: the
// same answer, and the data chunk's bytes.
void expectData(const std::vector<std::uint8_t>& got, const std::uint8_t* data, std::uint32_t from,
                std::uint32_t n) {
    if (got.size() != n || (n && std::memcmp(got.data(), data + from, n) != 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    TheMachine();  // the module's log

    WaveHeader header;
    const bool valid = InspectWaveImage(data, size, &header) == 0;
    ds::WaveFormat f{};
    ParseWaveFmt(data, size, &f);

    const std::string path = WriteFile("sound.wav", Bytes(data, size));
    isPcmWaveFile(path.c_str());
    WaveFileBuffer w(false);
    const bool opened = w.Open(path.c_str()) == 0;
    if (opened != valid) __builtin_trap();
    if (opened) {
        const std::uint32_t bytes = w.dataBytes.load();
        const std::uint32_t at = header.data.dataOffset;
        if (bytes != header.data.size || w.dataChunk.dataOffset != at) __builtin_trap();
        w.GetLengthMs();
        // The refill's piece (the device bounds a stream's whole ring).
        expectData(readToEnd(w, std::clamp<std::uint32_t>(w.chunkBytes, 1, 65536)), data, at,
                   bytes);
        if (w.Seek(bytes / 2) != 0) __builtin_trap();
        expectData(readToEnd(w, 7), data, at + bytes / 2, bytes - bytes / 2);
        if (w.Seek(bytes) != 0 || w.Seek(std::int64_t{bytes} + 1) != 1) __builtin_trap();
        if (w.Rewind() != 0) __builtin_trap();
        expectData(readToEnd(w, 4093), data, at, bytes);
        w.CheckCompatible(path.c_str());
        if (w.OpenNext(path.c_str()) == 0) expectData(readToEnd(w, 1000), data, at, bytes);
    }
    w.Close();
    EndInput();
    return 0;
}
