#include "sound/mp3_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

bool libraryReady() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = mpg123_init() == MPG123_OK; });
    return ok;
}

}  // namespace

bool ConfigureMp3Decoder(mpg123_handle* handle, int channels, int rate) {
    if (!handle) return false;
    // Every frame of the stream decodes to its own samples: the stream's
    // length and seek arithmetic count whole frames.
    if (mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) != MPG123_OK) return false;
    if (mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK) return false;
    if (mpg123_format_none(handle) != MPG123_OK) return false;
    if (channels > 0) {
        // Offered only these, libmpg123 mixes stereo frames down and plays
        // mono ones on both channels, and resamples a frame of another rate
        // (found in damage) rather than fail on it with a line on stderr.
        return mpg123_format(handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO,
                             MPG123_ENC_SIGNED_16) == MPG123_OK;
    }
    // Each frame at its own rate: never resampled.
    if (mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0) != MPG123_OK)
        return false;
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; i++)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return true;
}

bool Mp3Decoder::Init() {
    Release();
    if (!libraryReady()) return false;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h) return false;
    if (!ConfigureMp3Decoder(h, channels_, rate_) || mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return false;
    }
    handle_ = h;
    return true;
}

void Mp3Decoder::Release() {
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
        handle_ = nullptr;
    }
    pending_.clear();
    pendingAt_ = 0;
}

std::size_t Mp3Decoder::TakePending(std::uint8_t* out, std::size_t room) {
    const std::size_t k = std::min(room, PendingOutput());
    if (k) std::memcpy(out, pending_.data() + pendingAt_, k);
    pendingAt_ += k;
    if (pendingAt_ >= pending_.size()) {
        pending_.clear();
        pendingAt_ = 0;
    }
    return k;
}

Mp3Decoder::Result Mp3Decoder::Decode(const std::uint8_t* in, std::size_t inBytes,
                                      std::uint8_t* out, std::size_t room, std::size_t* done) {
    *done = 0;
    if (!handle_) return kDecodeError;
    if (in && inBytes && mpg123_feed(handle_, in, inBytes) != MPG123_OK) return kDecodeError;
    if (PendingOutput()) {
        *done = TakePending(out, room);
        return kFrame;
    }
    // A new format is announced once before the first frame's samples.
    for (int tries = 0; tries < 4; tries++) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int r = mpg123_decode_frame(handle_, &frameNumber, &audio, &bytes);
        if (r == MPG123_NEW_FORMAT) continue;
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) return kNeedMore;
        if (r != MPG123_OK) return kDecodeError;
        if (bytes > kFrameBytes) bytes = kFrameBytes;
        const std::size_t k = std::min(room, bytes);
        if (k) std::memcpy(out, audio, k);
        if (k < bytes) {
            pending_.assign(audio + k, audio + bytes);
            pendingAt_ = 0;
        }
        *done = k;
        return kFrame;
    }
    return kNeedMore;
}

std::size_t Mp3Decoder::BufferedInput() const {
    if (!handle_) return 0;
    long fill = 0;
    double fillD = 0;
    if (mpg123_getstate(handle_, MPG123_BUFFERFILL, &fill, &fillD) != MPG123_OK) return 0;
    return fill > 0 ? static_cast<std::size_t>(fill) : 0;
}
