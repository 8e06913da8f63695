// A PCM WAV file the mixer writes into. Its format is fixed by the first
// block; blocks of another format are dropped.
#pragma once

#include <cstdio>
#include <string>

#include "dsound/dsound.h"

namespace ds::detail {

class WavSink {
public:
    ~WavSink();
    bool open(const std::string& path);
    void write(const WaveFormat& format, const std::uint8_t* bytes, std::size_t count);
    void close();  // completes the header
    bool started() const { return started_; }

private:
    void writeHeader();
    std::FILE* file_ = nullptr;
    bool started_ = false;
    WaveFormat format_{};
    std::uint64_t dataBytes_ = 0;
    std::uint64_t sinceHeader_ = 0;
};

}  // namespace ds::detail
