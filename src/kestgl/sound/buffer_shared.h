// What a sound buffer shares with its notification thread: the one struct
// both threads touch. SoundBuffer derives from it; its stream ring and the
// memory and script sources work on it, and the thread reads its layout.
//
// Threads. The layout is set on the machine's thread while no thread of the
// buffer runs (before Start, or after Stop) and only read while one runs.
// The format and the lock of a refill are touched under `busy` by either
// thread once the device buffer exists. The counters and flags are atomics,
// each read and written by both threads as a whole value; where several
// must change together (a switch of files, a seek, a rewind) the change is
// made under `busy`. `busy` is a lock: the only one in the module, held
// around every operation on the buffer's source (see busy_flag.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "dsound/dsound.h"
#include "sound/busy_flag.h"
#include "sound/pcm.h"
#include "sound/sound_state.h"

class SoundObject;

// Where a buffer and its thread post: the machine's main window and the
// message numbers, copied on the machine's thread when the buffer is made.
struct SoundPost {
    std::uint32_t window = 0;
    std::uint32_t time = 0;
    std::uint32_t next = 0;
    std::uint32_t playBuffer = 0;
    std::uint32_t error = 0;
    static SoundPost Current() {
        return {gSoundHostWindow, gSoundTimeMessage, gSoundNextMessage, gPlayBufferMessage,
                gSoundErrorMessage};
    }
};

// The word a pointer is posted as (wParam of the sound messages).
inline std::uint32_t PostWord(const void* p) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Chunks of a streaming buffer's ring.
inline constexpr int kStreamChunks = 8;

// What feeds a buffer: its kind, and a memory buffer's mode once its format
// has given it one. The copy of a sound object chooses by it.
enum class SourceKind : std::uint8_t {
    None,            // no kind of the module's (a memory buffer before its format)
    Script,          // ScriptStreamBuffer: fed by the script while it plays
    MemoryLinear,    // MemorySoundBuffer, kAsSndLinear: each block played once
    MemoryCircular,  // MemorySoundBuffer, kAsSndCircular: the blocks again and again
    Wave,            // WaveFileBuffer
    Mp3,             // Mp3FileBuffer
};

struct BufferShared {
    BufferShared(SourceKind k, const SoundPost& p) : kind(k), post(p) {}

    // ---- the layout: fixed while the thread runs
    ds::Buffer* dsBuffer = nullptr;
    std::uint32_t dsBytes = 0;
    std::uint32_t chunkBytes = 0;
    std::uint8_t streaming = 0;
    SourceKind kind;
    SoundPost post;
    SoundObject* owner = nullptr;  // its address is the gSoundNextMessage wParam

    // ---- under busy once the device buffer exists
    ds::WaveFormat format{};
    bool hasFormat = false;
    // The lock a refill holds while it reads, for OffsetInLock.
    std::uint8_t* lockPiece[2] = {};
    std::uint32_t lockLength[2] = {};
    std::uint32_t lockOffset[2] = {};

    // ---- both threads
    std::atomic<std::uint32_t> dataBytes{0};
    std::atomic<std::uint8_t> stopAtEnd{1};
    std::atomic<std::uint32_t> endWParam{0};  // the SoundObject word posted at the end
    std::atomic<std::uint8_t> loop{0};
    std::atomic<std::uint8_t> shouldPlay{0};
    std::atomic<std::uint32_t> lastCursor{0};
    std::atomic<std::uint32_t> writeOffset{0};
    std::atomic<std::uint32_t> playedBytes{0};
    mutable BusyFlag busy;  // a copy takes its source's

    // Sets `format` to the record (cbSize 0).
    void SetPcmFormat(const ds::WaveFormat& f) {
        format = f;
        format.extraSize = 0;
        hasFormat = true;
    }
    void ClearFormat() { hasFormat = false; }
    // One millisecond in whole frames; -1 without format.
    std::int64_t FadeBytes() const { return hasFormat ? FadeLength(format) : -1; }
    bool IsPlaying() const {
        std::uint32_t status = 0;
        return dsBuffer && kern::succeeded(dsBuffer->getStatus(&status)) &&
               (status & ds::STATUS_PLAYING);
    }
    // Notes the lock a refill's run is (its first piece at `offset`), for
    // OffsetInLock; ForgetLock when the refill is done with it.
    void NoteLock(const PcmRun& run, std::uint32_t offset) {
        for (int i = 0; i < 2; i++) {
            lockPiece[i] = run.piece[i];
            lockLength[i] = run.length[i];
            lockOffset[i] = i == 0 ? offset : 0;
        }
    }
    void ForgetLock() { lockPiece[0] = lockPiece[1] = nullptr; }
    // Where a locked piece of the device buffer lies in it, for whoever must
    // name a position of the ring (the ends of the data, the script stream);
    // false outside the current lock.
    bool OffsetInLock(const std::uint8_t* p, std::uint32_t* offset) const {
        for (int i = 0; i < 2; i++) {
            if (lockPiece[i] && p >= lockPiece[i] && p < lockPiece[i] + lockLength[i]) {
                *offset = lockOffset[i] + static_cast<std::uint32_t>(p - lockPiece[i]);
                return true;
            }
        }
        return false;
    }
};
