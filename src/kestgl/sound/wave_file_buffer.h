// The sound buffer kind that plays uncompressed PCM from a RIFF/WAVE file,
// or from a WAV image stored as a "WAVE" or "WAV" resource of the host
// program, read through mmio. It also serves the Wave group's readers.
#pragma once

#include <cstdint>

#include "mmio/mmio.h"
#include "sound/sound_buffer.h"
#include "sound/wave_source.h"

class WaveFileBuffer : public SoundBuffer {
public:
    explicit WaveFileBuffer(bool registerWithDevice);
    // Plays the duplicated static device buffer: no source of its own.
    WaveFileBuffer(const WaveFileBuffer& source);
    ~WaveFileBuffer() override;

    bool Open(const char* name) override;
    bool OpenNext(const char* name) override;
    int Read(std::uint8_t* dest, std::uint32_t n) override;
    bool Close() override;
    bool Rewind() override;
    bool Seek(std::int64_t offset) override;
    bool SetFormat(int, int, int, int) override { return false; }
    bool AppendData(const std::uint8_t*, std::uint32_t, std::int64_t) override { return false; }
    bool CheckCompatible(const char* name) override;
    SoundBuffer* Copy() const override { return new WaveFileBuffer(*this); }

    // The RIFF chunk and format of the handle's source; false when refused.
    static bool ReadFormat(ds::WaveFormat* out, mmio::Handle h, mmio::ChunkInfo* riff);

    mmio::Handle Hmmio() const { return source_.Handle(); }
    // Data bytes of the current source not yet read.
    std::uint32_t RemainingBytes() const { return dataChunk.size; }

    mmio::ChunkInfo dataChunk{};  // its size counts the bytes not yet read
    mmio::ChunkInfo riffChunk{};

private:
    WaveSource source_;
    std::uint32_t sourceBytes_ = 0;  // the data length of the open source
};

// The name opens as a RIFF/WAVE of PCM samples (a file or a resource).
bool IsPcmWaveFile(const char* name);
