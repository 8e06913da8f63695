/*
 * Ties a script source to a sound buffer and sets the chunk size its ring is built from.
 */
#include "sound/script_stream_buffer.h"

#include "host/host.h"
#include "host/log.h"
#include "sound/pcm.h"

ScriptStreamBuffer::ScriptStreamBuffer(bool registerWithDevice)
    : SoundBuffer(SourceKind::Script, registerWithDevice), source_(*this) {
    SetSource(&source_, nullptr);
}

ScriptStreamBuffer::~ScriptStreamBuffer() {
    Shutdown();
    dataBytes = 0;
}

bool ScriptStreamBuffer::SetFormat(int channels, int bits, int rate, int frames) {
    const ds::WaveFormat f = PcmFormat(channels, bits, static_cast<std::uint32_t>(rate));
    // Taken in 64 bits so that a huge frame count reaches the limit check unwrapped; 1000 frames
    // of 16-bit stereo make a chunk of 4000 bytes.
    const std::int64_t chunk = static_cast<std::int64_t>(frames) * f.blockAlign;
    if (!ValidPcmParameters(channels, bits, rate) || chunk <= 0 ||
        chunk * kStreamChunks > ds::BUFFER_BYTES_MAX) {
        hostLog(kLogError, "Error in setting sound parameters\n");
        return false;
    }
    SetPcmFormat(f);
    chunkBytes = static_cast<std::uint32_t>(chunk);
    return true;
}
