// One MPEG audio decoder state over libmpg123, fed input bytes and asked for
// one decoded frame at a time as 16-bit PCM: at each frame's own rate and
// channel count, or in one output format set for the whole stream (frames
// of the other channel count are mixed down or doubled). A frame larger
// than the room it is given is handed out in pieces: the rest comes first on
// the next call, so nothing is written past the room and nothing decoded is
// lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct mpg123_handle_struct;

class Mp3Decoder {
public:
    enum Result { kDecodeError = -1, kFrame = 0, kNeedMore = 1 };

    // The largest decoded frame (1152 stereo samples at 16 bits).
    static constexpr std::size_t kFrameBytes = 4608;

    Mp3Decoder() = default;
    ~Mp3Decoder() { Release(); }
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // A fresh state (any previous one released); false when libmpg123 cannot
    // make one.
    bool Init();
    // The output format of every state made from now on: channels and rate
    // (0 and 0: each frame's own).
    void SetOutput(int channels, int rate) {
        channels_ = channels;
        rate_ = rate;
    }
    void Release();
    bool Ready() const { return handle_ != nullptr; }

    // Hands `inBytes` of input to the decoder (none when in is null), then
    // answers the next piece of decoded PCM (*done bytes, at most room) as
    // kFrame, kNeedMore when the input held does not make a frame, or
    // kDecodeError.
    Result Decode(const std::uint8_t* in, std::size_t inBytes, std::uint8_t* out, std::size_t room,
                  std::size_t* done);
    // Input bytes handed over and not yet decoded.
    std::size_t BufferedInput() const;
    // Decoded bytes still waiting for room.
    std::size_t PendingOutput() const { return pending_.size() - pendingAt_; }

private:
    std::size_t TakePending(std::uint8_t* out, std::size_t room);

    mpg123_handle_struct* handle_ = nullptr;
    int channels_ = 0, rate_ = 0;
    std::vector<std::uint8_t> pending_;
    std::size_t pendingAt_ = 0;
};

// The settings every decoder of the module uses (16-bit output, no gapless
// trimming, quiet), for a handle made elsewhere too: a test decodes the same
// way. The output is in these channels and rate, or (0 and 0) in each
// frame's own at any rate.
bool ConfigureMp3Decoder(mpg123_handle_struct* handle, int channels = 0, int rate = 0);
