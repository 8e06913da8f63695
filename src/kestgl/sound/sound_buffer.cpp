/*
 * Takes a device buffer through its life: a Create method makes it, Play, Stop and SetPosition
 * work it, Shutdown and ReleaseDeviceBuffer take it down. A streaming sound's bytes go from the
 * source through ring_ into the device buffer, and notifyThread works on that ring, so the thread
 * is deleted before the buffer is released. shouldPlay holds the wish to play apart from the
 * device's state, which is what pause and resume rely on. gLiveSoundBuffers tells which buffers
 * still exist when a posted word comes back.
 */
#include "sound/sound_buffer.h"

#include <algorithm>
#include <cstdint>

#include "host/host.h"
#include "host/log.h"
#include "sound/playback_notify_thread.h"
#include "sound/sound_device.h"
#include "sound/sound_levels.h"
#include "sound/sound_state.h"

namespace {

// No device counts as enabled: only a paused one holds playback back.
bool deviceEnabled() { return !gSoundDevice || gSoundDevice->enabled; }

ds::Device* device() { return gSoundDevice ? gSoundDevice->directSound : nullptr; }

void releaseInterface(kern::Unknown* p) {
    if (p) p->release();
}

}  // namespace

SoundBuffer::SoundBuffer(SourceKind k, bool registerWithDevice)
    : BufferShared(k, SoundPost::Current()), ring_(*this, PostWord(this)) {
    registered = registerWithDevice ? 1 : 0;
    gLiveSoundBuffers.insert(this);
    if (registered && gSoundDevice) gSoundDevice->Register(this);
}

SoundBuffer::SoundBuffer(const SoundBuffer& source)
    : BufferShared(source.kind, source.post), ring_(*this, PostWord(this)) {
    // The source's thread may be at work on the shared fields, so they are copied under its busy
    // flag.
    BusyGuard guard(source.busy);
    if (!source.streaming && source.dsBuffer && device()) {
        ds::Buffer* duplicate = nullptr;
        if (kern::succeeded(device()->duplicateSoundBuffer(source.dsBuffer, &duplicate))) {
            dsBuffer = duplicate;
        }
        // A copy that cannot get the 3D interface still plays, just without 3D.
        if (dsBuffer && source.ds3dBuffer && kern::failed(kern::queryAs(dsBuffer, &ds3dBuffer))) {
            ds3dBuffer = nullptr;
        }
    }
    dsBytes = source.dsBytes;
    format = source.format;
    hasFormat = source.hasFormat;
    ring_.CopyQueueOf(source.ring_);
    dataBytes = source.dataBytes.load();
    stopAtEnd = source.stopAtEnd.load();
    chunkBytes = source.chunkBytes;
    coneOutsideVolume = source.coneOutsideVolume;
    streaming = source.streaming;
    loop = source.loop.load();
    registered = source.registered;
    gLiveSoundBuffers.insert(this);
    if (registered && gSoundDevice) gSoundDevice->Register(this);
}

SoundBuffer::~SoundBuffer() {
    // The kinds have shut down already; this covers a kind that made no
    // thread.
    Shutdown();
    if (gSoundDevice) gSoundDevice->Unregister(this);
    gLiveSoundBuffers.erase(this);
    ReleaseDeviceBuffer();
}

// Runs twice for a kind that calls it in its own destructor; the nulled notifyThread makes the
// second delete do nothing.
void SoundBuffer::Shutdown() {
    if (dsBuffer) Stop();
    delete notifyThread;
    notifyThread = nullptr;
}

void SoundBuffer::ReleaseDeviceBuffer() {
    releaseInterface(ds3dBuffer);
    ds3dBuffer = nullptr;
    releaseInterface(dsBuffer);
    dsBuffer = nullptr;
}

std::uint32_t SoundBuffer::GetPlayedBytes() {
    std::int64_t movedTo = -1;
    const std::uint32_t played = ring_.GetPlayedBytes(&movedTo);
    // movedTo stays -1 unless the ring reports a move; then the cues before that position are
    // posted.
    if (movedTo >= 0 && notifyThread) notifyThread->PostCuesBefore(movedTo);
    return played;
}

std::uint32_t SoundBuffer::GetLengthMs() {
    if (!hasFormat) return 0;
    const std::int64_t ms = MsFromBytes(dataBytes);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, UINT32_MAX));
}

// ---- the device buffer

bool SoundBuffer::Get3DInterface(std::uint32_t flags) {
    // A buffer asked for with 3D but lacking the interface is given up whole, so the creation
    // fails rather than leaving a sound without its 3D controls.
    if (!(flags & kSound3DFlags)) return true;
    releaseInterface(ds3dBuffer);
    ds3dBuffer = nullptr;
    if (kern::failed(kern::queryAs(dsBuffer, &ds3dBuffer))) {
        ReleaseDeviceBuffer();
        return false;
    }
    return true;
}

bool SoundBuffer::CreateStatic(std::uint32_t flags) {
    if (!device() || !hasFormat) return false;
    delete notifyThread;
    notifyThread = nullptr;
    ReleaseDeviceBuffer();
    // The device buffer is sized to the whole data, so dataBytes must be set before this call; the
    // bytes themselves are put in by Fill.
    dsBytes = dataBytes;
    streaming = 0;
    const ds::BufferDesc desc{sizeof(ds::BufferDesc), flags | ds::BUF_STATIC, dsBytes, 0, &format};
    if (kern::failed(device()->createSoundBuffer(&desc, &dsBuffer, nullptr))) {
        dsBuffer = nullptr;
        return false;
    }
    return Get3DInterface(flags);
}

bool SoundBuffer::CreateStreaming(std::uint32_t flags) {
    if (!device() || !hasFormat || chunkBytes == 0) return false;
    // Multiplied in 64 bits, so the size limit is checked before the value is narrowed.
    const std::int64_t bytes = static_cast<std::int64_t>(chunkBytes) * kStreamChunks;
    if (bytes > ds::BUFFER_BYTES_MAX) return false;
    delete notifyThread;
    notifyThread = nullptr;
    ReleaseDeviceBuffer();
    dsBytes = static_cast<std::uint32_t>(bytes);
    streaming = 1;
    const ds::BufferDesc desc{sizeof(ds::BufferDesc), flags | ds::BUF_LOC_SOFTWARE, dsBytes, 0,
                              &format};
    if (kern::failed(device()->createSoundBuffer(&desc, &dsBuffer, nullptr))) {
        dsBuffer = nullptr;
        return false;
    }
    if (!Get3DInterface(flags)) return false;
    notifyThread = new PlaybackNotifyThread(ring_);
    // The cue sits on the last byte of the data, 9999 for 10000 bytes. Linear memory and script
    // sounds get none here.
    if (kind != SourceKind::MemoryLinear && kind != SourceKind::Script) {
        notifyThread->AddCue(static_cast<std::int64_t>(dataBytes) - 1, true);
    }
    // Positions are applied before the thread starts. When either step fails, the device buffer
    // and the thread object stay until the next Create or Shutdown.
    if (!notifyThread->ApplyPositions()) return false;
    return notifyThread->Start();
}

bool SoundBuffer::Play(bool loopIt) {
    // Set before any check, so a sound told to play while the device is paused is started by
    // ResumeForDevice although this call answers false.
    shouldPlay = 1;
    if (!dsBuffer) return false;
    // While the device is paused, the resume starts it with the loop flag
    // it had.
    if (!deviceEnabled()) return false;
    loop = loopIt ? 1 : 0;
    if (streaming) {
        BusyGuard guard(busy);
        ring_.ContinueAtDataEnd();
    }
    // A ring has to go round whether or not the sound loops, so a streaming buffer is always
    // played looping.
    const std::uint32_t flags = streaming || loopIt ? ds::PLAY_LOOPING : 0;
    return kern::succeeded(dsBuffer->play(0, 0, flags));
}

bool SoundBuffer::Stop() {
    shouldPlay = 0;
    if (!dsBuffer) return false;
    std::uint32_t status = 0;
    // A buffer that is not playing, or whose status cannot be read, counts as stopped.
    if (kern::failed(dsBuffer->getStatus(&status)) || !(status & ds::STATUS_PLAYING)) return true;
    return kern::succeeded(dsBuffer->stop());
}

bool SoundBuffer::Restart() {
    if (!dsBuffer) return false;
    if (streaming) return ring_.RewindAndRefill();
    return kern::succeeded(dsBuffer->setCurrentPosition(0));
}

bool SoundBuffer::SetPosition(std::int64_t x, int origin) {
    if (!dsBuffer || !hasFormat || dsBytes == 0) return false;
    const std::int64_t data = dataBytes;
    // INT64_MIN has no positive counterpart, so it is taken as INT64_MAX instead of overflowing.
    const std::int64_t magnitude = x < 0 ? (x == INT64_MIN ? INT64_MAX : -x) : x;
    std::int64_t b = 0;
    // From the start or the end only the size of x counts: with 10000 bytes of data, 500 and -500
    // both give 500 from the start and 9500 from the end. From the current position the sign
    // matters, and an unknown origin refuses negative values.
    switch (origin) {
        case kAsSndBegin: b = std::min(magnitude, data); break;
        case kAsSndCurrent:
            b = std::clamp<std::int64_t>(static_cast<std::int64_t>(GetPlayedBytes()) + x, 0,
                                         dataBytes.load());
            break;
        case kAsSndEnd: b = std::max<std::int64_t>(0, data - magnitude); break;
        default:
            if (x < 0) return false;
            b = std::min(x, data);
            break;
    }
    const bool wasPlaying = IsPlaying();
    if (wasPlaying) {
        shouldPlay = 0;
        dsBuffer->stop();
    }
    // The place in the ring for a data position: 10000 in a ring of 8000 is offset 2000.
    const auto d = static_cast<std::uint32_t>(b % dsBytes);
    if (streaming && chunkBytes > 0 && !ring_.SeekTo(b, data)) return false;
    dsBuffer->setCurrentPosition(d);
    if (wasPlaying) {
        shouldPlay = 1;
        // While the device is paused only the wish is restored, and the resume starts the sound.
        if (deviceEnabled()) dsBuffer->play(0, 0, streaming || loop ? ds::PLAY_LOOPING : 0);
    }
    return true;
}

bool SoundBuffer::SetConeOutsideVolume(int v) {
    if (!dsBuffer || !ds3dBuffer) return false;
    coneOutsideVolume = std::clamp(v, 0, 100);
    const int master = gSoundDevice ? gSoundDevice->masterVolume : 100;
    const int value = ConeOutsideAttenuation(master, coneOutsideVolume);
    // Deferred: the value is heard once the listener's deferred settings are committed.
    return kern::succeeded(ds3dBuffer->setConeOutsideVolume(value, ds::APPLY_DEFERRED));
}

bool SoundBuffer::SetFrequency(int hz) {
    if (!dsBuffer) return false;
    const auto rate =
        static_cast<std::uint32_t>(std::clamp<int>(hz, ds::FREQUENCY_MIN, ds::FREQUENCY_MAX));
    if (kern::failed(dsBuffer->setFrequency(rate))) return false;
    BusyGuard guard(busy);
    // Changed only after the device took the rate, and both fields together: blockAlign 4 at 22050
    // Hz gives 88200 bytes a second. A device buffer created later from this format starts at the
    // new rate.
    format.samplesPerSec = rate;
    format.avgBytesPerSec = static_cast<std::uint32_t>(format.blockAlign) * rate;
    return true;
}

int SoundBuffer::GetFrequency() const {
    return dsBuffer ? static_cast<int>(format.samplesPerSec) : 0;
}

void SoundBuffer::Set3DMode(bool on) {
    if (!ds3dBuffer) return;
    ds3dBuffer->setMode(on ? ds::MODE_3D_NORMAL : ds::MODE_3D_DISABLE, ds::APPLY_IMMEDIATE);
}

void SoundBuffer::PauseForDevice() {
    if (!shouldPlay) return;
    Stop();
    shouldPlay = 1;  // the resume starts it again
}

void SoundBuffer::ResumeForDevice() {
    // Play refuses while the device is disabled, so the device must be marked enabled before this
    // is called.
    if (shouldPlay) Play(loop != 0);
}

// The word is compared with the live buffers and never turned into a pointer, because the buffer
// may have been deleted after the message was posted. The cast back is right because the
// constructors insert the SoundBuffer pointer itself.
void LogCorruptReport(std::uint32_t word) {
    for (const void* live : gLiveSoundBuffers) {
        if (PostWord(live) != word) continue;
        auto* buffer = static_cast<SoundBuffer*>(const_cast<void*>(live));
        const std::string name = buffer->TakeCorruptReport();
        if (!name.empty()) hostLog(kLogError, "Corrupt file %s.\n", name.c_str());
        return;
    }
}
