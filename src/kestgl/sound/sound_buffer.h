// The device buffer of a sound: one secondary buffer of the sound device,
// fed by the kind's PCM source (sound/pcm_source.h). A static buffer holds
// the whole sound; a streaming one is the ring of kStreamChunks chunks that
// its notification thread refills as they play (sound/stream_ring.h). This
// is the device side: making the buffer, play and stop, positions, the
// frequency, the 3D and cone settings; the kinds (memory, script-fed, WAV,
// MP3) own their sources and add what their sources need.
//
// Threads. Everything here runs on the machine's thread; the buffer's
// PlaybackNotifyThread works on its ring. What both threads touch is the
// BufferShared base (sound/buffer_shared.h), under `busy` where it says
// so. The thread reports only by posting to the window the buffer captured
// when it was made.
//
// Answers. The operations and the predicates (IsPlaying, HasFormat) answer
// bool, an operation true when it was done; GetPlayedBytes and GetLengthMs
// a count, GetFrequency the rate or 0.
//
// A kind passes its SourceKind to the constructor and its source to
// SetSource, and its destructor calls Shutdown first: the thread that reads
// the source ends before the source goes.
#pragma once

#include <cstdint>
#include <string>

#include "dsound/dsound.h"
#include "sound/buffer_shared.h"
#include "sound/pcm.h"
#include "sound/stream_ring.h"

class PlaybackNotifyThread;

// Creation flags that ask for the 3D interface.
inline constexpr std::uint32_t kSound3DFlags = ds::BUF_CTRL_3D | ds::BUF_MUTE_3D_AT_MAX_DISTANCE;

// The modes of a memory buffer (asSndInit's values).
enum MemoryMode : int { kAsSndLinear = 1, kAsSndCircular = 2 };
// Origins of SetPosition.
enum SoundOrigin : int { kAsSndBegin = 0, kAsSndCurrent = 1, kAsSndEnd = 2 };

class SoundBuffer : public BufferShared {
public:
    // registerWithDevice: the buffer joins the device's list (pause, resume,
    // master volume, 3D modes reach it).
    SoundBuffer(SourceKind kind, bool registerWithDevice);
    // A copy shares a static source's sound data (a duplicate of its device
    // buffer); a streaming source gives a copy without device buffer. The
    // kind's copy constructor copies its own source.
    SoundBuffer(const SoundBuffer& source);
    SoundBuffer& operator=(const SoundBuffer&) = delete;
    virtual ~SoundBuffer();

    SourceKind Kind() const { return kind; }
    bool IsFile() const { return kind == SourceKind::Wave || kind == SourceKind::Mp3; }
    bool IsMemory() const {
        return kind == SourceKind::MemoryLinear || kind == SourceKind::MemoryCircular;
    }

    // Played bytes of the current data, running the end handling when the
    // count has passed the data's end (call without `busy`).
    std::uint32_t GetPlayedBytes();
    // Length of the data in milliseconds.
    virtual std::uint32_t GetLengthMs();
    // A new buffer of the same kind made by the kind's copy constructor
    // (the copy of a sound object), or null for a kind that is not copied.
    virtual SoundBuffer* Copy() const = 0;

    bool CreateStatic(std::uint32_t flags);
    bool CreateStreaming(std::uint32_t flags);
    // A streaming sound told to loop whose ring holds the end of its data
    // with silence after it gets its next pass written there; one told to
    // play once whose ring holds the next pass after the end gets silence
    // there.
    bool Play(bool loopIt);
    bool Stop();
    bool Restart();
    // Refills [offset, offset + count) of the device buffer from the source.
    bool Fill(std::uint32_t offset, std::uint32_t count) { return ring_.Fill(offset, count); }
    // Queues a follow-on file (StreamRing::QueueNext); CancelNext forgets
    // one that has not been reached.
    void QueueNext(const SoundName& name) { ring_.QueueNext(name); }
    void CancelNext() { ring_.CancelNext(); }
    bool SetPosition(std::int64_t x, int origin);
    bool SetConeOutsideVolume(int v);
    bool SetFrequency(int hz);
    int GetFrequency() const;
    // The 3D interface's processing on (normal) or off.
    void Set3DMode(bool on);
    // What the device's pause of every sound does: stops a sound that should
    // play, keeping the wish for the resume, which starts it again with its
    // loop flag.
    void PauseForDevice();
    void ResumeForDevice();

    bool HasFormat() const { return hasFormat; }
    const ds::WaveFormat& Format() const { return format; }
    // The file the played count is in (a switch changes it when it is
    // heard).
    SoundName Name() { return ring_.Name(); }
    std::int64_t BytesFromMs(std::int64_t ms) const { return ::BytesFromMs(ms, format); }
    std::int64_t MsFromBytes(std::int64_t bytes) const { return ::MsFromBytes(bytes, format); }
    // The name a corrupt source's report left, once (empty when none).
    std::string TakeCorruptReport() { return ring_.TakeCorruptReport(); }
    // What the notification thread works on.
    StreamRing& Ring() { return ring_; }

    // ---- the machine's thread's fields (the shared ones: BufferShared)
    ds::Buffer3D* ds3dBuffer = nullptr;
    PlaybackNotifyThread* notifyThread = nullptr;
    int coneOutsideVolume = 0;
    std::uint8_t registered = 0;

protected:
    // What the kinds' destructors do first: stop the sound and end the thread
    // that reads the source.
    void Shutdown();
    // The source the ring reads, and the same as a file source when it is
    // one (null otherwise).
    void SetSource(PcmSource* source, FileSource* file) { ring_.SetSource(source, file); }
    // A memory buffer's mode, set by its format.
    void SetKind(SourceKind k) { kind = k; }

private:
    void ReleaseDeviceBuffer();
    bool Get3DInterface(std::uint32_t flags);

    StreamRing ring_;
};

// The line the report of a corrupt source left, written on the machine's
// thread (the handler of gSoundErrorMessage): `word` names the buffer as
// its message does, and nothing when that buffer is gone.
void LogCorruptReport(std::uint32_t word);
