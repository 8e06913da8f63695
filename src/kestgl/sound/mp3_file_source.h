// The source that plays MPEG audio Layer III files, decoded to 16-bit PCM
// by libmpg123. The same object serves the MP3 stream natives (its decoder)
// and the frame-info natives (ParseFrameInfo).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sound/mp3_decoder.h"
#include "sound/mp3_header.h"
#include "sound/mp3_stream.h"
#include "sound/mp3_tags.h"
#include "sound/pcm_source.h"
#include "sound/sound_file.h"

class Mp3FileSource final : public FileSource {
public:
    // File input handed to the decoder per read.
    static constexpr std::size_t kReadBytes = 2048;
    // Decode errors in a row (without 11 good frames between) that end the data.
    static constexpr int kMaxErrors = 5;
    static constexpr int kForgivingFrames = 10;

    Mp3FileSource();
    // The copy of a playing sound: the file's name, facts and duration, no
    // file and no decoder (the copy plays the duplicated static device
    // buffer).
    Mp3FileSource(const Mp3FileSource& source);
    Mp3FileSource& operator=(const Mp3FileSource&) = delete;
    ~Mp3FileSource() override { Close(); }

    bool Open(const SoundName& name) override;
    bool OpenNext(const SoundName& name, const ds::WaveFormat* keep) override;
    bool FormatOf(const SoundName& name, ds::WaveFormat* out) override;
    // The file is no shorter than it was, and its first frame (which holds
    // the Xing header that gives a length) is as it was.
    bool StillHolds(const SoundName& name, const FileMark& mark) override;
    int Read(std::uint8_t* dest, std::uint32_t n) override;
    bool Rewind() override;
    bool Seek(std::int64_t offset) override;
    void Close();
    // The stream's length in milliseconds, as its headers give it.
    std::uint32_t DurationMs() const override;

    // The offset of the next header from `offset` on that matches the
    // stream's rate and channels, or -1.
    std::int64_t Resync(std::int64_t offset);
    // The frame size of the first Layer III header in the block (0 when
    // none); its fields go into `info`.
    int ParseFrameInfo(const std::uint8_t* bytes, std::size_t length);
    // The decoder the stream natives feed (null after Close).
    Mp3Decoder* Decoder() { return decoder.get(); }

    XingHeader xing;
    std::uint8_t id3v1Tag[kId3v1TagBytes] = {};
    int errorCount = 0;
    int goodCount = 0;
    // Frames decoded by the reads so far: the work of the refills.
    std::atomic<std::uint32_t> decodedFrames{0};
    Mp3StreamInfo info;
    int pcmBytesPerFrame = 0;

private:
    // Starts the decoder afresh at a file position.
    bool RestartDecoder(std::int64_t at);

    std::uint8_t readBuffer[kReadBytes] = {};
    SoundFile file;
    std::unique_ptr<Mp3Decoder> decoder;
};

// The name is a file holding a playable Layer III stream (a resource never
// is: only WAV images are).
bool IsMp3File(const SoundName& name);
