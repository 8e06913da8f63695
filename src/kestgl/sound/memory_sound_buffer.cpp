#include "sound/memory_sound_buffer.h"

#include "host/host.h"
#include "host/log.h"
#include "sound/pcm.h"
#include "sound/playback_notify_thread.h"

MemorySoundBuffer::MemorySoundBuffer(bool registerWithDevice)
    : SoundBuffer(SourceKind::None, registerWithDevice), source_(*this) {
    SetSource(&source_, nullptr);
}

MemorySoundBuffer::MemorySoundBuffer(const MemorySoundBuffer& source)
    : SoundBuffer(source), source_(*this) {
    SetSource(&source_, nullptr);
    BusyGuard guard(source.busy);
    source_.CopyBlocksOf(source.source_);
}

MemorySoundBuffer::~MemorySoundBuffer() {
    Shutdown();
    source_.Close();
}

bool MemorySoundBuffer::SetFormat(int channels, int bits, int rate, int mode) {
    if (!ValidPcmParameters(channels, bits, rate)) {
        hostLog(kLogError, "Error in setting sound parameters\n");
        return false;
    }
    // Any mode with the circular bit plays again and again; 0 makes no
    // memory sound of it (the natives give only the two modes).
    SetKind((mode & kAsSndCircular) ? SourceKind::MemoryCircular
            : mode != 0             ? SourceKind::MemoryLinear
                                    : SourceKind::None);
    source_.Restart();
    SetPcmFormat(PcmFormat(channels, bits, static_cast<std::uint32_t>(rate)));
    const std::uint32_t align = format.blockAlign;
    const std::uint32_t perChunk = align * static_cast<std::uint32_t>(rate) / 32;
    chunkBytes = perChunk - perChunk % align;
    return true;
}

bool MemorySoundBuffer::AppendData(const std::uint8_t* bytes, std::uint32_t count,
                                   std::int64_t pad) {
    {
        BusyGuard guard(busy);
        if (Circular() && IsPlaying()) return false;
        if (!source_.Append(bytes, count, pad)) return false;
    }
    if (Circular()) FollowChangedData();
    return true;
}

void MemorySoundBuffer::FollowChangedData() {
    // Outside `busy`: the thread is stopped while its cues change.
    if (!notifyThread || !dsBuffer) return;
    notifyThread->Stop();
    notifyThread->SetEndCuePosition(static_cast<std::int64_t>(dataBytes) - 1);
    notifyThread->ApplyPositions();
    notifyThread->Start();
    // The ring holds what the data was before (silence, for a buffer made
    // empty): it is filled again from the played position.
    SetPosition(GetPlayedBytes(), kAsSndBegin);
}
