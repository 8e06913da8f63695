// The buffer kinds that play a file, each owning its file source: WAV
// (sound/wave_file_source.h) and MP3 (sound/mp3_file_source.h). The buffer
// takes the file's format, length and chunk size when it opens it, and a
// streaming one switches to a follow-on file through its ring.
#pragma once

#include <cstdint>

#include "sound/mp3_file_source.h"
#include "sound/pcm_source.h"
#include "sound/sound_buffer.h"
#include "sound/wave_file_source.h"

class FileSoundBuffer : public SoundBuffer {
public:
    // Opens the file: sets format, dataBytes and chunkBytes from it.
    bool Open(const SoundName& name);
    // Whether the file has this buffer's format (logged, with the names the
    // script gave, when it has another).
    bool CheckCompatible(const SoundName& name);

protected:
    using SoundBuffer::SoundBuffer;
    // A copy of the kind's source, taken under the original's `busy`: its
    // thread may be switching files.
    template <class Source>
    static Source CopyOfSource(const SoundBuffer& owner, const Source& source) {
        BusyGuard guard(owner.busy);
        return Source(source);
    }
    // The kind's source, given once it is made.
    void SetFile(FileSource& file) {
        file_ = &file;
        SetSource(&file, &file);
    }

private:
    FileSource* file_ = nullptr;
};

class WaveFileBuffer final : public FileSoundBuffer {
public:
    explicit WaveFileBuffer(bool registerWithDevice);
    // Plays the duplicated static device buffer: no file of its own.
    WaveFileBuffer(const WaveFileBuffer& source);
    ~WaveFileBuffer() override { Shutdown(); }
    SoundBuffer* Copy() const override { return new WaveFileBuffer(*this); }

    WaveFileSource& Source() { return source_; }

private:
    WaveFileSource source_;
};

class Mp3FileBuffer final : public FileSoundBuffer {
public:
    explicit Mp3FileBuffer(bool registerWithDevice);
    // Plays the duplicated static device buffer: no file and no decoder.
    Mp3FileBuffer(const Mp3FileBuffer& source);
    ~Mp3FileBuffer() override { Shutdown(); }
    SoundBuffer* Copy() const override { return new Mp3FileBuffer(*this); }
    // The length of the stream the played count is in, as its headers give
    // it (a switch to the follow-on file changes it when it is heard).
    std::uint32_t GetLengthMs() override;

    Mp3FileSource& Source() { return source_; }

private:
    Mp3FileSource source_;
};
