// The WAV reader: the header check on the bytes as a memory image, and the
// WAV sound source on them as a file: opened, read to the end in pieces,
// seeked, rewound and read again, checked against itself (its format, and
// whether it still holds what it held) and queued as its own follow-on
// file, and as the follow-on file of another sound. The file
// must read as the image was checked: the same answer, the data chunk's
// very bytes.
#include "sound/wave_riff.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sound/file_sound_buffer.h"
#include "support/fuzz_machine.h"

namespace {

// Reads until the data ends, answering what was read; a reader that never
// ends is a finding (the bytes left must fall with every read).
std::vector<std::uint8_t> readToEnd(WaveFileSource& w, std::uint32_t piece) {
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

// A file of another sound, 16-bit stereo: the one a follow-on file is
// queued after.
const std::string& otherFile() {
    static const std::string path = [] {
        static constexpr char head[] =
            "RIFF\x24\x02\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x40\x1f\0\0"
            "\0\x7d\0\0\x04\0\x10\0data\0\x02\0\0";
        std::string b(head, sizeof head - 1);
        b.resize(b.size() + 512, '\x11');
        return fuzz_support::WriteFile("other.wav", b);
    }();
    return path;
}

// The bytes as a follow-on file, of a buffer playing another sound (taken
// only with its sample layout) and of one that never opened: when taken,
// the data chunk's very bytes are read.
void followOn(const SoundName& sound, bool valid, const WaveHeader& header,
              const std::uint8_t* data) {
    const std::uint32_t at = header.data.dataOffset, bytes = header.data.size;
    WaveFileBuffer playing(false);
    if (!playing.Open(fuzz_support::FileSound(otherFile()))) __builtin_trap();
    playing.CheckCompatible(sound);
    if (playing.Source().OpenNext(sound, &playing.Format())) {
        const ds::WaveFormat f = header.format;
        if (!valid || f.channels != 2 || f.bitsPerSample != 16 || f.blockAlign != 4)
            __builtin_trap();
        expectData(readToEnd(playing.Source(), 512), data, at, bytes);
    }
    WaveFileSource fresh;
    if (fresh.OpenNext(sound, nullptr) != valid) __builtin_trap();
    if (valid) expectData(readToEnd(fresh, 512), data, at, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    TheMachine();  // the module's log

    WaveHeader header;
    const bool valid = InspectWaveImage(data, size, &header);
    ds::WaveFormat f{};
    ParseWaveFmt(data, size, &f);

    const SoundName sound = FileSound(WriteFile("sound.wav", Bytes(data, size)));
    IsPcmWaveFile(sound);
    WaveFileBuffer buffer(false);
    WaveFileSource& w = buffer.Source();
    const bool opened = buffer.Open(sound);
    if (opened != valid) __builtin_trap();
    if (opened) {
        const std::uint32_t bytes = buffer.dataBytes.load();
        const std::uint32_t at = header.data.dataOffset;
        if (bytes != header.data.size || w.dataChunk.dataOffset != at) __builtin_trap();
        buffer.GetLengthMs();
        // The refill's piece (the device bounds a stream's whole ring).
        expectData(readToEnd(w, std::clamp<std::uint32_t>(buffer.chunkBytes, 1, 65536)), data, at,
                   bytes);
        if (!w.Seek(bytes / 2)) __builtin_trap();
        expectData(readToEnd(w, 7), data, at + bytes / 2, bytes - bytes / 2);
        if (!w.Seek(bytes) || w.Seek(std::int64_t{bytes} + 1)) __builtin_trap();
        if (!w.Rewind()) __builtin_trap();
        expectData(readToEnd(w, 4093), data, at, bytes);
        buffer.CheckCompatible(sound);
        // Untouched, the file still holds what it held.
        if (!w.StillHolds(sound, w.Mark())) __builtin_trap();
        if (w.OpenNext(sound, &buffer.Format())) expectData(readToEnd(w, 1000), data, at, bytes);
    }
    w.Close();
    followOn(sound, valid, header, data);
    EndInput();
    return 0;
}
