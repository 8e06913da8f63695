#include "sound/mp3_file_source.h"

#include <algorithm>
#include <vector>

#include "host/host.h"
#include "host/log.h"
#include "sound/mp3_frame_info.h"
#include "sound/pcm.h"

namespace {

// PCM bytes of one decoded frame of the stream at the accepted rates; 0 for
// the others.
int pcmFrameBytes(const Mp3StreamInfo& info) {
    switch (info.rate) {
        case 16000:
        case 22050:
        case 24000:
        case 32000:
        case 44100:
        case 48000: return Mp3PcmFrameBytes(info.lsf, info.channels);
        default: return 0;
    }
}

// A decoder for the stream natives (0 channels: each frame as it is) or
// for a file's stream, whose every frame comes out in its channels and rate.
std::unique_ptr<Mp3Decoder> newDecoder(int channels = 0, int rate = 0) {
    auto d = std::make_unique<Mp3Decoder>();
    d->SetOutput(channels, rate);
    if (!d->Init()) return nullptr;
    return d;
}

// The PCM length of a stream in bytes, or -1 when no sound may be so long.
std::int64_t pcmBytes(const Mp3StreamInfo& info) {
    const std::int64_t bytes =
        BytesFromMs(info.durationMs, PcmFormat(info.channels, 16, info.rate));
    return bytes >= 0 && bytes <= kMaxSoundBytes ? bytes : -1;
}

// What a source's file holds when it is opened: its size, and a hash
// (FNV-1a) of the first frame's head, where a Xing header would be.
FileMark markOf(SoundFile& file, std::int64_t firstFrame, const ds::WaveFormat& format,
                std::uint32_t dataBytes) {
    std::uint8_t head[kXingScanBytes] = {};
    const std::int64_t got = file.ReadAt(firstFrame, head, sizeof head);
    std::uint32_t hash = 2166136261u;
    for (std::int64_t i = 0; i < got; i++) hash = (hash ^ head[i]) * 16777619u;
    return {format, firstFrame, dataBytes, file.Size(), hash};
}

}  // namespace

Mp3FileSource::Mp3FileSource() : decoder(newDecoder()) {}

Mp3FileSource::Mp3FileSource(const Mp3FileSource& source) : FileSource(source) {
    info.durationMs = source.info.durationMs;
}

std::uint32_t Mp3FileSource::DurationMs() const {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(info.durationMs, 0, 0xFFFFFFFF));
}

bool Mp3FileSource::RestartDecoder(std::int64_t at) {
    if (!decoder) decoder = std::make_unique<Mp3Decoder>();
    // A stream whose channel mode changes still fills the buffer's format.
    decoder->SetOutput(info.channels, info.rate);
    if (!decoder->Init()) return false;
    errorCount = 0;
    goodCount = 0;
    return file.SeekTo(at);
}

bool Mp3FileSource::Open(const SoundName& fileName) {
    name_ = fileName;
    hasFormat_ = false;
    Close();
    if (!file.Open(fileName)) return false;
    Mp3StreamInfo parsed;
    XingHeader x;
    if (!ParseMp3File(file, &parsed, id3v1Tag, &x)) {
        file.Close();
        return false;
    }
    const int perFrame = pcmFrameBytes(parsed);
    if (perFrame == 0) {
        hostLog(kLogError,
                "Mp3 file not supported, frequency must be 16000, 22050, 32000, 24000, "
                "44100 or 48000 Hz.");
        file.Close();
        return false;
    }
    const std::int64_t bytes = pcmBytes(parsed);
    if (bytes < 0) {
        file.Close();
        return false;
    }
    info = parsed;
    xing = x;
    pcmBytesPerFrame = perFrame;
    SetFormat(PcmFormat(info.channels, 16, static_cast<std::uint32_t>(info.rate)));
    dataBytes_ = static_cast<std::uint32_t>(bytes);
    mark_ = markOf(file, info.firstFrameOffset, format_, dataBytes_);
    if (!RestartDecoder(info.firstFrameOffset)) {
        Close();
        return false;
    }
    chunkBytes_ = 4u * format_.blockAlign * static_cast<std::uint32_t>(pcmBytesPerFrame);
    return true;
}

bool Mp3FileSource::OpenNext(const SoundName& fileName, const ds::WaveFormat* keep) {
    // The new file is parsed aside: the current one stays whole until the
    // new one is known to be good.
    SoundFile next;
    if (!next.Open(fileName)) return false;
    Mp3StreamInfo parsed;
    XingHeader x;
    std::uint8_t tag[kId3v1TagBytes];
    if (!ParseMp3File(next, &parsed, tag, &x)) return false;
    if (keep && parsed.channels != keep->channels) return false;
    const std::int64_t bytes = pcmBytes(parsed);
    if (bytes < 0) return false;
    std::unique_ptr<Mp3Decoder> fresh = newDecoder(parsed.channels, parsed.rate);
    const FileMark nextMark =
        markOf(next, parsed.firstFrameOffset,
               PcmFormat(parsed.channels, 16, static_cast<std::uint32_t>(parsed.rate)),
               static_cast<std::uint32_t>(bytes));
    if (!fresh || !next.SeekTo(parsed.firstFrameOffset)) return false;

    next.MoveTo(file);
    decoder = std::move(fresh);
    info = parsed;
    xing = x;
    std::copy(tag, tag + kId3v1TagBytes, id3v1Tag);
    errorCount = 0;
    goodCount = 0;
    name_ = fileName;
    SetFormat(PcmFormat(info.channels, 16, static_cast<std::uint32_t>(info.rate)));
    if (pcmBytesPerFrame == 0) pcmBytesPerFrame = Mp3PcmFrameBytes(info.lsf, info.channels);
    dataBytes_ = static_cast<std::uint32_t>(bytes);
    mark_ = nextMark;
    // The switch skips the new file's first two frames.
    std::vector<std::uint8_t> skipped(2 * static_cast<std::size_t>(pcmBytesPerFrame));
    Read(skipped.data(), static_cast<std::uint32_t>(skipped.size()));
    return true;
}

int Mp3FileSource::Read(std::uint8_t* dest, std::uint32_t n) {
    if (!dest || !file.IsOpen() || !decoder || !decoder->Ready()) return 0;
    std::uint32_t total = 0;
    std::int64_t lastReadAt = file.Position();
    // The next 2048 bytes of the file: their count, 0 at the end, -1 on an error.
    auto readInput = [&]() -> std::int64_t {
        lastReadAt = file.Position();
        const std::int64_t got = file.Read(readBuffer, kReadBytes);
        // A file cut short since it was opened: its bytes ran out, as a
        // WAV file's do when its data chunk claims more than it holds.
        if (got == 0 && file.Size() < mark_.fileBytes) return -1;
        return got;
    };
    while (total < n) {
        std::int64_t got = 0;
        if (decoder->BufferedInput() <= Mp3Decoder::kFrameBytes) {
            got = readInput();
            if (got < 0) return -1;
        }
        std::size_t done = 0;
        // The rest of a frame that did not fit last time comes first.
        bool rest = decoder->PendingOutput() > 0;
        Mp3Decoder::Result r = decoder->Decode(readBuffer, static_cast<std::size_t>(got),
                                               dest + total, n - total, &done);
        while (r != Mp3Decoder::kFrame) {
            rest = false;
            if (r == Mp3Decoder::kDecodeError) {
                if (++errorCount > kMaxErrors) {
                    goodCount = 0;
                    return -1;
                }
                const std::int64_t header = Resync(lastReadAt + 1);
                if (header < 0) return static_cast<int>(total);
                if (!decoder->Init() || !file.SeekTo(header)) return -1;
            }
            got = readInput();
            if (got < 0) return -1;
            if (got == 0) return static_cast<int>(total);
            r = decoder->Decode(readBuffer, static_cast<std::size_t>(got), dest + total, n - total,
                                &done);
        }
        if (!rest) decodedFrames++;
        if (++goodCount > kForgivingFrames) {
            goodCount = 0;
            errorCount = 0;
        }
        total += static_cast<std::uint32_t>(done);
    }
    return static_cast<int>(total);
}

void Mp3FileSource::Close() {
    file.Close();
    decoder.reset();
}

bool Mp3FileSource::Rewind() {
    if (!file.IsOpen()) return false;
    return RestartDecoder(info.firstFrameOffset);
}

bool Mp3FileSource::Seek(std::int64_t offset) {
    if (!file.IsOpen() || offset < 0 || offset > dataBytes_) return false;
    const std::int64_t target = Mp3SeekTarget(info, xing, offset, dataBytes_);
    std::int64_t header = Resync(target);
    // Past the last header: the last frame that starts before the target.
    if (header < 0)
        header =
            FindMp3HeaderAtOrBefore(file, target, info.firstFrameOffset, info.channels, info.rate);
    if (header < 0) return false;
    // A frame takes part of its main data from the frames before it (the
    // bit reservoir), and its first samples from the one before: those are
    // decoded too, their output dropped, so that the landing plays as it
    // does in the whole stream rather than as silence.
    int ahead = 0;
    const std::int64_t start =
        Mp3DecodeStart(file, header, info.audioOffset, info.channels, info.rate, &ahead);
    if (!RestartDecoder(start)) return false;
    std::vector<std::uint8_t> dropped(static_cast<std::size_t>(pcmBytesPerFrame));
    for (int i = 0; i < ahead; i++) {
        if (Read(dropped.data(), static_cast<std::uint32_t>(dropped.size())) < 0) return false;
    }
    return true;
}

std::int64_t Mp3FileSource::Resync(std::int64_t offset) {
    if (!file.IsOpen()) return -1;
    return FindMatchingMp3Header(file, offset, info.channels, info.rate);
}

int Mp3FileSource::ParseFrameInfo(const std::uint8_t* bytes, std::size_t length) {
    Mp3FrameInfo f;
    f.lsf = info.lsf;
    f.channels = info.channels;
    f.rate = info.rate;
    f.vbr = info.vbr;
    f.bitrate = info.bitrate;
    const int size = ParseMp3FrameInfo(bytes, length, &f);
    info.lsf = f.lsf;
    info.channels = f.channels;
    info.rate = f.rate;
    info.vbr = f.vbr;
    info.bitrate = f.bitrate;
    return size;
}

bool Mp3FileSource::FormatOf(const SoundName& fileName, ds::WaveFormat* out) {
    SoundFile other;
    if (!other.Open(fileName)) return false;
    Mp3StreamInfo parsed;
    XingHeader x;
    std::uint8_t tag[kId3v1TagBytes];
    if (!ParseMp3File(other, &parsed, tag, &x)) return false;
    *out = PcmFormat(parsed.channels, 16, static_cast<std::uint32_t>(parsed.rate));
    return true;
}

bool Mp3FileSource::StillHolds(const SoundName& fileName, const FileMark& mark) {
    // A file grown since still holds what it held.
    SoundFile other;
    if (!other.Open(fileName) || other.Size() < mark.fileBytes) return false;
    return markOf(other, mark.dataOffset, mark.format, mark.dataBytes).headHash == mark.headHash;
}

bool IsMp3File(const SoundName& fileName) {
    SoundFile file;
    if (!file.Open(fileName)) return false;
    Mp3StreamInfo info;
    XingHeader xing;
    std::uint8_t tag[kId3v1TagBytes];
    return ParseMp3File(file, &info, tag, &xing);
}
