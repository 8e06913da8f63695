/*
 * Reads PCM from a WAV file or resource through mmio. Open and OpenNext parse the header with the
 * wave_riff helpers and leave the position at the first data byte. Read then copies out of mmio's
 * own buffer and counts dataChunk.size down, while dataBytes_ keeps the full length that Seek
 * measures against. FormatOf, StillHolds and IsPcmWaveFile open a separate source, so the one
 * being read keeps its position.
 */
#include "sound/wave_file_source.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "sound/pcm.h"
#include "sound/wave_riff.h"

namespace {

// A quarter of a second in whole sample frames (at least one frame).
std::uint32_t quarterSecond(const ds::WaveFormat& f) {
    const std::uint32_t align = f.blockAlign;
    const std::uint32_t bytes = static_cast<std::uint32_t>(f.avgBytesPerSec * 250.0 * 0.001);
    // At 88200 bytes a second and 4 bytes a frame, 22050 is cut to 22048. The remainder needs a
    // nonzero align, which ParseWaveFmt guarantees.
    return std::max(bytes - bytes % align, align);
}

// What the source's file holds: its data chunk as found (the size cut to
// the bytes there).
FileMark markOf(const ds::WaveFormat& format, const mmio::ChunkInfo& data) {
    return {format, data.dataOffset, data.size, 0};
}

// The sample layout the device buffer was made for.
bool sameLayout(const ds::WaveFormat& a, const ds::WaveFormat& b) {
    // The sample rate is left out: a 22050 Hz file passes for a 44100 Hz buffer if the rest
    // agrees.
    return a.formatTag == b.formatTag && a.channels == b.channels &&
           a.bitsPerSample == b.bitsPerSample && a.blockAlign == b.blockAlign;
}

}  // namespace

bool WaveFileSource::ReadFormat(ds::WaveFormat* out, mmio::Handle h, mmio::ChunkInfo* riff) {
    return ReadWaveFormat(h, riff, out);
}

bool WaveFileSource::Open(const SoundName& fileName) {
    name_ = fileName;
    // Cleared before the attempt, so a failed open does not leave the earlier file's format marked
    // as present.
    hasFormat_ = false;
    Close();
    if (!source_.Open(fileName)) return false;
    ds::WaveFormat f{};
    if (!ReadFormat(&f, source_.Handle(), &riffChunk)) {
        source_.Close();
        return false;
    }
    SetFormat(f);
    // Besides rewinding, this makes the first search for the data chunk and fills dataChunk and
    // dataBytes_; it needs riffChunk from the call above.
    if (!Rewind()) {
        source_.Close();
        return false;
    }
    chunkBytes_ = quarterSecond(format_);
    mark_ = markOf(format_, dataChunk);
    return true;
}

bool WaveFileSource::OpenNext(const SoundName& fileName, const ds::WaveFormat* keep) {
    // Everything of the new file is read aside first: the current source
    // stays whole until the new one is known to be good.
    WaveSource next;
    if (!next.Open(fileName)) return false;
    ds::WaveFormat f{};
    mmio::ChunkInfo riff{}, data{};
    if (!ReadFormat(&f, next.Handle(), &riff)) return false;
    if (!FindWaveData(next.Handle(), riff, &data)) return false;
    if (keep && !sameLayout(f, *keep)) return false;
    SetFormat(f);
    // The move closes the old handle and takes over the new one, which FindWaveData already left
    // at its first data byte.
    source_ = static_cast<WaveSource&&>(next);
    riffChunk = riff;
    dataChunk = data;
    dataBytes_ = data.size;
    name_ = fileName;
    mark_ = markOf(format_, data);
    return true;
}

int WaveFileSource::Read(std::uint8_t* dest, std::uint32_t n) {
    const mmio::Handle h = source_.Handle();
    if (!h || !dest) return 0;
    mmio::Info info{};
    if (mmio::getInfo(h, &info, 0) != mmio::OK) return -1;
    // Limits the read to the data chunk, so chunks behind it are not played; once the data is used
    // up the answer is 0.
    const std::uint32_t k = std::min(n, dataChunk.size);
    dataChunk.size -= k;
    std::uint32_t done = 0;
    while (done < k) {
        // The buffer is used up and has to be refilled. If it is still empty afterwards, the
        // source ended before the promised bytes, which counts as an error.
        if (info.next >= info.endRead) {
            if (mmio::advance(h, &info, mmio::ADVANCE_READ) != mmio::OK) return -1;
            if (info.next >= info.endRead) return -1;
        }
        const std::uint32_t run =
            std::min<std::uint32_t>(k - done, static_cast<std::uint32_t>(info.endRead - info.next));
        std::memcpy(dest + done, info.next, run);
        info.next += run;
        done += run;
    }
    // Hands the moved pointer back to mmio; without this the next read would start at the old
    // position again.
    if (mmio::setInfo(h, &info, 0) != mmio::OK) return -1;
    return static_cast<int>(k);
}

void WaveFileSource::Close() { source_.Close(); }

bool WaveFileSource::Rewind() {
    if (!source_.IsOpen()) return false;
    mmio::ChunkInfo data{};
    if (!FindWaveData(source_.Handle(), riffChunk, &data)) return false;
    dataChunk = data;
    dataBytes_ = data.size;
    return true;
}

bool WaveFileSource::Seek(std::int64_t offset) {
    if (!source_.IsOpen() || offset < 0 || offset > dataBytes_) return false;
    const std::int64_t at = std::int64_t{dataChunk.dataOffset} + offset;
    // mmio positions are signed 32-bit, so a larger one is refused before the cast could change
    // it.
    if (at > 0x7FFFFFFF ||
        mmio::seek(source_.Handle(), static_cast<std::int32_t>(at), mmio::SEEK_FROM_BEGIN) < 0)
        return false;
    // With 1000 data bytes, offset 400 leaves 600 to read; offset 1000 is accepted and leaves
    // none.
    dataChunk.size = static_cast<std::uint32_t>(dataBytes_ - offset);
    return true;
}

bool WaveFileSource::FormatOf(const SoundName& fileName, ds::WaveFormat* out) {
    WaveSource other;
    if (!other.Open(fileName)) return false;
    mmio::ChunkInfo riff{};
    return ReadFormat(out, other.Handle(), &riff);
}

bool WaveFileSource::StillHolds(const SoundName& fileName, const FileMark& mark) {
    // A resource of the host program is never rewritten.
    if (fileName.IsResource()) return true;
    WaveSource other;
    if (!other.Open(fileName)) return false;
    ds::WaveFormat f{};
    mmio::ChunkInfo riff{}, data{};
    if (!ReadFormat(&f, other.Handle(), &riff) || !FindWaveData(other.Handle(), riff, &data))
        return false;
    const FileMark now = markOf(f, data);
    return SameWaveFormat(now.format, mark.format) && now.dataOffset == mark.dataOffset &&
           now.dataBytes == mark.dataBytes;
}

bool IsPcmWaveFile(const SoundName& fileName) {
    WaveSource source;
    if (!source.Open(fileName)) return false;
    ds::WaveFormat f{};
    mmio::ChunkInfo riff{};
    return ReadWaveFormat(source.Handle(), &riff, &f);
}
