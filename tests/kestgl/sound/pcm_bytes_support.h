// A PCM source reading an array of bytes the test holds, over either source
// interface: BytesReader<PcmSource> for the stream ring alone, and under
// the tests' file source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/pcm_source.h"

template <class Source>
class BytesReader : public Source {
public:
    int Read(std::uint8_t* dest, std::uint32_t n) override {
        const std::size_t k = std::min<std::size_t>(n, data.size() - pos);
        std::memcpy(dest, data.data() + pos, k);
        pos += k;
        return static_cast<int>(k);
    }
    bool Rewind() override {
        pos = 0;
        return true;
    }
    bool Seek(std::int64_t offset) override {
        if (offset < 0 || offset > static_cast<std::int64_t>(data.size())) return false;
        pos = static_cast<std::size_t>(offset);
        return true;
    }

    std::vector<std::uint8_t> data;
    std::size_t pos = 0;
};
