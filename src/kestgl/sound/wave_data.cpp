#include "sound/wave_data.h"

#include <algorithm>

#include "sound/wave_file_source.h"

namespace {

// Up to n bytes read into the run from byte `from` on, never past what the
// file holds, stopping at a short read.
std::uint32_t readRun(WaveFileSource& wave, const PcmRun& run, std::uint32_t from, std::uint32_t n,
                      bool* failed) {
    n = std::min(n, WaveBytesLeft(wave));
    std::uint32_t total = 0;
    for (int i = 0; i < run.count && total < n; i++) {
        if (from >= run.length[i]) {
            from -= run.length[i];
            continue;
        }
        const std::uint32_t want = std::min(run.length[i] - from, n - total);
        const int got = wave.Read(run.piece[i] + from, want);
        if (got < 0) {
            *failed = true;
            return total;
        }
        total += static_cast<std::uint32_t>(got);
        if (static_cast<std::uint32_t>(got) < want) break;
        from = 0;
    }
    return total;
}

// Copies n bytes of the run from `from` to `to` (the ranges apart).
void copyWithin(const PcmRun& run, std::uint32_t from, std::uint32_t to, std::uint32_t n) {
    std::uint8_t bounce[4096];
    while (n > 0) {
        const std::uint32_t k = std::min<std::uint32_t>(n, sizeof bounce);
        run.CopyOut(from, k, bounce);
        run.CopyIn(to, k, bounce);
        from += k;
        to += k;
        n -= k;
    }
}

}  // namespace

std::uint32_t WaveBytesLeft(WaveFileSource& wave) {
    const mmio::Handle h = wave.Hmmio();
    if (!h) return 0;
    const std::int32_t at = mmio::seek(h, 0, mmio::SEEK_FROM_CURRENT);
    const std::int32_t end = mmio::seek(h, 0, mmio::SEEK_FROM_END);
    if (at < 0 || mmio::seek(h, at, mmio::SEEK_FROM_BEGIN) != at || end < at) return 0;
    return std::min(wave.RemainingBytes(), static_cast<std::uint32_t>(end - at));
}

std::uint32_t WaveDataBytes(WaveFileSource& wave) {
    const std::uint32_t data = wave.DataBytes();
    return data - std::min(data, wave.RemainingBytes()) + WaveBytesLeft(wave);
}

WaveFill ReadWaveInto(WaveFileSource& wave, const PcmRun& run, bool loop) {
    WaveFill f;
    const std::uint32_t size = run.Total();
    f.bytes = readRun(wave, run, 0, size, &f.failed);
    while (loop && !f.failed && f.bytes < size) {
        if (!wave.Rewind()) break;
        const std::uint32_t whole = WaveBytesLeft(wave);
        const std::uint32_t start = f.bytes;
        const std::uint32_t pass = readRun(wave, run, start, size - start, &f.failed);
        if (pass == 0) break;
        f.bytes += pass;
        if (pass != whole || f.failed) continue;
        // Every pass after a whole one reads the same bytes: they are copied
        // (doubling what is copied each time), and only the last, partial
        // pass is read, which leaves the reader where the passes would.
        const std::uint32_t copies = (size - f.bytes) / pass;
        for (std::uint32_t made = 0; made < copies;) {
            const std::uint32_t k = std::min(made + 1, copies - made);
            copyWithin(run, start, f.bytes, k * pass);
            f.bytes += k * pass;
            made += k;
        }
    }
    return f;
}
