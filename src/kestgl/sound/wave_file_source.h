// The source that plays uncompressed PCM from a RIFF/WAVE file, or from a
// WAV image stored as a "WAVE" or "WAV" resource of the host program, read
// through mmio. It is also the Wave groups' reader.
#pragma once

#include <cstdint>

#include "mmio/mmio.h"
#include "sound/pcm_source.h"
#include "sound/wave_source.h"

class WaveFileSource final : public FileSource {
public:
    WaveFileSource() = default;
    // The copy of a playing sound: the file's name and facts, no file (the
    // copy plays the duplicated static device buffer).
    WaveFileSource(const WaveFileSource& source) : FileSource(source) {}
    WaveFileSource& operator=(const WaveFileSource&) = delete;
    ~WaveFileSource() override { Close(); }

    bool Open(const SoundName& name) override;
    bool OpenNext(const SoundName& name, const ds::WaveFormat* keep) override;
    bool FormatOf(const SoundName& name, ds::WaveFormat* out) override;
    // The data chunk as found now (cut to what the file holds) is the one
    // the mark has, in the same format: a truncated file has less of it.
    bool StillHolds(const SoundName& name, const FileMark& mark) override;
    int Read(std::uint8_t* dest, std::uint32_t n) override;
    bool Rewind() override;
    bool Seek(std::int64_t offset) override;
    void Close();

    // The RIFF chunk and format of the handle's source; false when refused.
    static bool ReadFormat(ds::WaveFormat* out, mmio::Handle h, mmio::ChunkInfo* riff);

    mmio::Handle Hmmio() const { return source_.Handle(); }
    // Data bytes of the current source not yet read.
    std::uint32_t RemainingBytes() const { return dataChunk.size; }

    mmio::ChunkInfo dataChunk{};  // its size counts the bytes not yet read
    mmio::ChunkInfo riffChunk{};

private:
    WaveSource source_;
};

// The file or resource opens as a RIFF/WAVE of PCM samples.
bool IsPcmWaveFile(const SoundName& name);
