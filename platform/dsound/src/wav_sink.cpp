#include "wav_sink.h"

#include <cstring>

namespace ds::detail {
namespace {

// A RIFF size field cannot pass 4 GiB: the file stops growing before.
constexpr std::uint64_t kMaxData = 0xFFFFFFFFull - 36;

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

WavSink::~WavSink() { close(); }

bool WavSink::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    // A valid, empty file from the start: 44100 Hz 16-bit stereo until the
    // first block says otherwise.
    format_ = {FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    writeHeader();
    return std::ferror(file_) == 0;
}

void WavSink::writeHeader() {
    std::uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, static_cast<std::uint32_t>(36 + dataBytes_ + (dataBytes_ & 1)));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, format_.formatTag);
    put16(h + 22, format_.channels);
    put32(h + 24, format_.samplesPerSec);
    put32(h + 28, format_.avgBytesPerSec);
    put16(h + 32, format_.blockAlign);
    put16(h + 34, format_.bitsPerSample);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, static_cast<std::uint32_t>(dataBytes_));
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    std::fseek(file_, 0, SEEK_END);
    sinceHeader_ = 0;
}

void WavSink::write(const WaveFormat& format, const std::uint8_t* bytes, std::size_t count) {
    if (!file_) return;
    if (!started_) {
        format_ = format;
        format_.extraSize = 0;
        started_ = true;
        writeHeader();
    } else if (format.channels != format_.channels ||
               format.samplesPerSec != format_.samplesPerSec ||
               format.bitsPerSample != format_.bitsPerSample) {
        return;
    }
    if (dataBytes_ + count > kMaxData) return;
    std::fwrite(bytes, 1, count, file_);
    dataBytes_ += count;
    sinceHeader_ += count;
    // The header follows about once a second, so a file cut short still plays.
    if (sinceHeader_ >= format_.avgBytesPerSec) writeHeader();
}

void WavSink::close() {
    if (!file_) return;
    if (dataBytes_ & 1) std::fputc(0, file_);  // the chunk's pad byte
    writeHeader();
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace ds::detail
