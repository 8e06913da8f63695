// Recording from the default capture device: a looping capture buffer of
// kCaptureChunks chunks, read chunk by chunk by a notification thread behind
// a level gate (a silence detector with a hold time). Each chunk that passes
// is copied into a small ring of copies and announced by a window message to
// the machine's main window; the message names the recorder (wParam) and the
// copy (lParam), so its handler reads exactly that chunk.
//
// Threads. OnChunk and PassesLevelGate run on the notification thread; every
// other operation on the machine's thread. A copy belongs to the thread while
// it is free, to the message while it is posted, and to the handler while it
// reads it (ClaimChunk .. ReleaseChunk): the thread never rewrites a copy a
// message still names. A chunk finding no free copy (the machine is a whole
// ring behind) is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsound/dsound.h"
#include "kernel/sync.h"
#include "sound/sound_thread.h"

class SoundRecorder;

inline constexpr int kCaptureChunks = 8;
inline constexpr int kChunkCopies = 8;
// lParam of a chunk message: the copy's slot in the low bits, the
// recorder's buffer generation above them.
inline constexpr std::uint32_t kChunkSlotBits = 3;
static_assert(kChunkCopies <= (1 << kChunkSlotBits));

class RecorderNotifyThread : public SoundThread {
public:
    explicit RecorderNotifyThread(SoundRecorder* recorder);
    ~RecorderNotifyThread() override;

    // Notifications at the last byte of each of `count` chunks; false on an
    // error.
    bool SetPositions(ds::CaptureBuffer* buffer, std::uint32_t chunk, int count);

protected:
    std::uint32_t Run() override;

private:
    SoundRecorder* recorder;
    kern::Handle event = 0;  // auto-reset
};

class SoundRecorder {
public:
    SoundRecorder() = default;
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // False on an error. Releases what an earlier Init made first.
    bool Init(int channels, int bits, int rate, int level);
    // After a successful Init: the capture buffer of kCaptureChunks chunks,
    // the copies and the running thread; `messageKind` is the owner's host
    // type (the AsRecorder type selects gRecorderBufferMessage, any other
    // gRecBufferMessage). A chunk size below one byte or too big for the
    // device is refused. False on an error.
    bool CreateBuffer(std::int64_t chunk, int messageKind);
    bool Start();
    bool Stop();
    // One chunk notification (the thread): false without buffer or lock.
    bool OnChunk();
    bool PassesLevelGate(const std::uint8_t* bytes, std::uint32_t n);
    void Release();

    // ---- the handler's side (machine's thread)
    // The copy a chunk message's lParam names, held until ReleaseChunk;
    // null when the message is not this recorder's current one (a copy of
    // buffers released since, or already taken).
    const std::uint8_t* ClaimChunk(std::uint32_t lParam);
    void ReleaseChunk(std::uint32_t lParam);

    bool HasFormat() const { return hasFormat; }
    const ds::WaveFormat& Format() const { return format; }
    std::uint32_t ChunkBytes() const { return chunkBytes; }
    std::uint32_t BufferBytes() const { return bufferBytes; }
    double LevelThreshold() const { return levelThreshold; }
    int Hold() const { return hold; }
    ds::CaptureBuffer* CaptureBuffer() const { return captureBuffer; }

private:
    enum CopyState : std::uint8_t { kCopyFree = 0, kCopyPosted = 1, kCopyReading = 2 };

    // Copies a passing chunk into a free copy and posts its message.
    void Publish(const std::uint8_t* bytes, std::uint32_t n);

    ds::CaptureDevice* capture = nullptr;
    ds::CaptureBuffer* captureBuffer = nullptr;
    RecorderNotifyThread* notifyThread = nullptr;
    std::uint32_t bufferBytes = 0;
    std::uint32_t readOffset = 0;  // the thread's while it runs
    int bits = 0;
    double levelThreshold = 0;  // variance; 0 passes every chunk
    int hold = 0;               // quiet chunks still passed (the thread's)
    int messageKind = 0;
    ds::WaveFormat format{};
    bool hasFormat = false;
    std::uint32_t chunkBytes = 0;

    // Where the thread posts, copied on the machine's thread by CreateBuffer.
    std::uint32_t postWindow = 0;
    std::uint32_t postMessage = 0;
    std::uint32_t generation = 0;  // 0 while there are no copies
    std::unique_ptr<std::uint8_t[]> copies;
    std::atomic<std::uint8_t> copyState[kChunkCopies] = {};
    unsigned nextCopy = 0;  // the thread's
};
