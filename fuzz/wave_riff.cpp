// The WAV reader: the header check on the bytes as a memory image, and the
// WAV sound source on them as a file: opened, read to the end in pieces,
// seeked, rewound and read again, checked against itself and queued as its
// own follow-on file.
#include "sound/wave_riff.h"

#include <algorithm>
#include <string>
#include <vector>

#include "sound/wave_file_buffer.h"
#include "support/fuzz_machine.h"

namespace {

// Reads until the data ends; a reader that never ends is a finding (the
// bytes left must fall with every read).
void readToEnd(WaveFileBuffer& w, std::uint32_t piece) {
    std::vector<std::uint8_t> buf(piece);
    for (;;) {
        const std::uint32_t before = w.RemainingBytes();
        const int got = w.Read(buf.data(), piece);
        if (got <= 0) return;
        if (w.RemainingBytes() >= before) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz_support;
    TheMachine();  // the module's log

    WaveHeader header;
    InspectWaveImage(data, size, &header);
    ds::WaveFormat f{};
    ParseWaveFmt(data, size, &f);

    const std::string path = WriteFile("sound.wav", Bytes(data, size));
    isPcmWaveFile(path.c_str());
    WaveFileBuffer w(false);
    if (w.Open(path.c_str()) == 0) {
        const std::uint32_t bytes = w.dataBytes.load();
        w.GetLengthMs();
        // The refill's piece (the device bounds a stream's whole ring).
        readToEnd(w, std::clamp<std::uint32_t>(w.chunkBytes, 1, 65536));
        w.Seek(bytes / 2);
        readToEnd(w, 7);
        w.Seek(bytes);
        w.Seek(std::int64_t{bytes} + 1);
        w.Rewind();
        readToEnd(w, 4093);
        w.CheckCompatible(path.c_str());
        if (w.OpenNext(path.c_str()) == 0) readToEnd(w, 1000);
    }
    w.Close();
    EndInput();
    return 0;
}
