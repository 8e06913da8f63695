/*
 * Walks the RIFF chunks of a WAV through mmio and extracts the PCM format and the data chunk.
 * ReadWaveFormat has to come first, because FindWaveData searches inside the RIFF chunk it
 * delivers; InspectWaveImage runs the two over a block of memory. Results are written only after
 * the checks have passed, so a refused source leaves the caller's values as they were.
 */
#include "sound/wave_riff.h"

#include <cstring>

namespace {

std::uint16_t le16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); }
// Built byte by byte, so neither alignment nor the host's byte order matters: 44 AC 00 00 in hex
// gives 0xAC44, which is 44100.
std::uint32_t le32(const std::uint8_t* b) {
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

constexpr mmio::FourCC kIdWave = mmio::fourcc('W', 'A', 'V', 'E');
constexpr mmio::FourCC kIdFmt = mmio::fourcc('f', 'm', 't', ' ');
constexpr mmio::FourCC kIdData = mmio::fourcc('d', 'a', 't', 'a');

}  // namespace

bool ParseWaveFmt(const std::uint8_t* bytes, std::size_t size, ds::WaveFormat* out) {
    if (!bytes || size < kWaveFmtBytes) return false;
    ds::WaveFormat f{};
    f.formatTag = le16(bytes);
    f.channels = le16(bytes + 2);
    f.samplesPerSec = le32(bytes + 4);
    f.avgBytesPerSec = le32(bytes + 8);
    f.blockAlign = le16(bytes + 12);
    f.bitsPerSample = le16(bytes + 14);
    f.extraSize = 0;
    if (f.formatTag != ds::FORMAT_PCM) return false;
    if (f.channels == 0 || f.blockAlign == 0 || f.avgBytesPerSec == 0) return false;
    *out = f;
    return true;
}

bool ReadWaveFormat(mmio::Handle h, mmio::ChunkInfo* riff, ds::WaveFormat* out) {
    mmio::ChunkInfo r{};
    if (mmio::descend(h, &r, nullptr, 0) != mmio::OK) return false;
    if (r.id != mmio::ID_RIFF || r.formType != kIdWave) return false;
    mmio::ChunkInfo fmt{};
    fmt.id = kIdFmt;
    if (mmio::descend(h, &fmt, &r, mmio::FIND_CHUNK) != mmio::OK) return false;
    if (fmt.size < kWaveFmtBytes) return false;
    std::uint8_t bytes[kWaveFmtBytes];
    if (mmio::read(h, bytes, kWaveFmtBytes) != kWaveFmtBytes) return false;
    ds::WaveFormat f{};
    if (!ParseWaveFmt(bytes, kWaveFmtBytes, &f)) return false;
    if (mmio::ascend(h, &fmt, 0) != mmio::OK) return false;
    *riff = r;
    *out = f;
    return true;
}

bool FindWaveData(mmio::Handle h, const mmio::ChunkInfo& riff, mmio::ChunkInfo* data) {
    // Past the form type.
    if (mmio::seek(h, static_cast<std::int32_t>(riff.dataOffset + 4), mmio::SEEK_FROM_BEGIN) < 0)
        return false;
    mmio::ChunkInfo d{};
    d.id = kIdData;
    if (mmio::descend(h, &d, &riff, mmio::FIND_CHUNK) != mmio::OK) return false;
    // Seeking to the end yields the source's length, so the position must be put back to the first
    // data byte afterwards.
    const std::int32_t end = mmio::seek(h, 0, mmio::SEEK_FROM_END);
    if (end < 0 ||
        mmio::seek(h, static_cast<std::int32_t>(d.dataOffset), mmio::SEEK_FROM_BEGIN) < 0)
        return false;
    const std::int64_t held = std::int64_t{end} - d.dataOffset;
    // A chunk at offset 44 that claims 5000 bytes in a source of 1044 is cut to 1000; one that
    // starts past the end gets 0.
    if (held < std::int64_t{d.size}) d.size = static_cast<std::uint32_t>(held > 0 ? held : 0);
    *data = d;
    return true;
}

bool InspectWaveImage(const std::uint8_t* bytes, std::size_t size, WaveHeader* out) {
    if (!bytes || size == 0 || size > 0x7FFFFFFF) return false;
    mmio::Info info{};
    info.ioProc = mmio::IO_MEMORY;
    // mmio works on the caller's bytes in place, so they must stay valid until the close below.
    info.buffer = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    info.bufferSize = static_cast<std::int32_t>(size);
    const mmio::Handle h = mmio::open(nullptr, &info, mmio::OPEN_ALLOCBUF);
    if (!h) return false;
    WaveHeader w;
    const bool ok = ReadWaveFormat(h, &w.riff, &w.format) && FindWaveData(h, w.riff, &w.data);
    // Reached on both outcomes, so a refused image does not leave its handle open.
    mmio::close(h, 0);
    if (ok) *out = w;
    return ok;
}
