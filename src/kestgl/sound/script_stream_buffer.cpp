#include "sound/script_stream_buffer.h"

#include <cstring>

#include "host/host.h"
#include "host/log.h"
#include "win32/message.h"

ScriptStreamBuffer::ScriptStreamBuffer(bool registerWithDevice)
    : SoundBuffer(SourceKind::Script, registerWithDevice) {}

ScriptStreamBuffer::~ScriptStreamBuffer() {
    Shutdown();
    dataBytes = 0;
}

bool ScriptStreamBuffer::Open(const char*) { return false; }
bool ScriptStreamBuffer::OpenNext(const char*) { return false; }
bool ScriptStreamBuffer::Close() {
    dataBytes = 0;
    return true;
}
bool ScriptStreamBuffer::Rewind() { return true; }
bool ScriptStreamBuffer::Seek(std::int64_t) { return false; }
bool ScriptStreamBuffer::AppendData(const std::uint8_t*, std::uint32_t, std::int64_t) {
    return false;
}
bool ScriptStreamBuffer::CheckCompatible(const char*) { return false; }
SoundBuffer* ScriptStreamBuffer::Copy() const { return nullptr; }

bool ScriptStreamBuffer::SetFormat(int channels, int bits, int rate, int frames) {
    const ds::WaveFormat f = PcmFormat(channels, bits, static_cast<std::uint32_t>(rate));
    const std::int64_t chunk = static_cast<std::int64_t>(frames) * f.blockAlign;
    if (!ValidPcmParameters(channels, bits, rate) || chunk <= 0 ||
        chunk * kStreamChunks > ds::BUFFER_BYTES_MAX) {
        Host().HostLog(kLogError, "Error in setting sound parameters\n");
        return false;
    }
    SetPcmFormat(f);
    chunkBytes = static_cast<std::uint32_t>(chunk);
    return true;
}

int ScriptStreamBuffer::Read(std::uint8_t* dest, std::uint32_t n) {
    std::uint32_t offset = 0;
    if (OffsetInLock(dest, &offset)) {
        ringBase = reinterpret_cast<std::uintptr_t>(dest) - offset;
    }
    if (IsPlaying()) {
        win::postMessage(post.window, post.playBuffer, PostWord(dest),
                         static_cast<std::int32_t>(n));
    } else {
        std::memset(dest, SilenceByte(format), n);
    }
    // The stream never ends by itself.
    return static_cast<int>(n);
}

bool ScriptStreamBuffer::RingHolds(std::uint32_t address, std::uint32_t n) const {
    const std::uintptr_t base = ringBase;
    if (!base || !dsBuffer) return false;
    const std::uint64_t a = address;
    return a >= base && a + n <= static_cast<std::uint64_t>(base) + dsBytes;
}
