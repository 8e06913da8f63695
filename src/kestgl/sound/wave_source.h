// Opening a WAV source: a file the package opened, or a "WAVE" or "WAV"
// resource of the host program, read from a copy the source owns
// (sound/sound_name.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mmio/mmio.h"
#include "sound/sound_name.h"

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

    // Closes what was open; false when the file or the resource cannot be
    // opened. A resource is never looked for as a file, nor a file as a
    // resource.
    bool Open(const SoundName& name);
    void Close();
    mmio::Handle Handle() const { return handle_; }
    bool IsOpen() const { return handle_ != 0; }

private:
    mmio::Handle handle_ = 0;
    std::shared_ptr<const PackageFile> file_;  // the file mmio reads, while it does
    std::vector<std::uint8_t> memory_;  // a resource's bytes (mmio reads them in place)
};
