// Opening a WAV source by name: a file, or else a "WAVE" or "WAV" resource
// of the host program, read from a copy the source owns.
#pragma once

#include <cstdint>
#include <vector>

#include "mmio/mmio.h"

// Whether the host program has a "WAVE" or "WAV" resource of that name.
bool IsWaveResource(const char* name);

class WaveSource {
public:
    WaveSource() = default;
    ~WaveSource() { Close(); }
    WaveSource(const WaveSource&) = delete;
    WaveSource& operator=(const WaveSource&) = delete;
    WaveSource(WaveSource&& other) noexcept { *this = static_cast<WaveSource&&>(other); }
    WaveSource& operator=(WaveSource&& other) noexcept;

    // Closes what was open; false when the name is neither.
    bool Open(const char* name);
    void Close();
    mmio::Handle Handle() const { return handle_; }
    bool IsOpen() const { return handle_ != 0; }

private:
    mmio::Handle handle_ = 0;
    std::vector<std::uint8_t> memory_;  // a resource's bytes (mmio reads them in place)
};
