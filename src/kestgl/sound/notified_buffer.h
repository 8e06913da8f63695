// What a sound buffer shares with its notification thread: the one struct
// both threads touch (SoundBuffer derives from it) and the buffer's side of
// the thread as an interface, so that the thread knows no buffer kind.
//
// Threads. The layout is set on the machine's thread while no thread of the
// buffer runs (before Start, or after Stop) and only read while one runs.
// The counters and flags are atomics, each read and written by both threads
// as a whole value; where several must change together (a switch of files,
// a seek, a rewind) the change is made under `busy`. `busy` is a lock: the
// only one in the module, held around every operation on the buffer's
// source (see busy_flag.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "dsound/dsound.h"
#include "sound/busy_flag.h"
#include "sound/sound_state.h"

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

struct BufferShared {
    explicit BufferShared(const SoundPost& p) : post(p) {}

    // ---- the layout: fixed while the thread runs
    ds::Buffer* dsBuffer = nullptr;
    std::uint32_t dsBytes = 0;
    std::uint32_t chunkBytes = 0;
    std::uint8_t streaming = 0;
    SoundPost post;

    // ---- both threads
    std::atomic<std::uint32_t> dataBytes{0};
    std::atomic<std::uint32_t> nextBytes{0};
    std::atomic<std::uint8_t> nextPending{0};
    std::atomic<std::uint8_t> stopAtEnd{1};
    std::atomic<std::uint32_t> endWParam{0};  // the SoundObject word posted at the end
    std::atomic<std::uint8_t> loop{0};
    std::atomic<std::uint8_t> shouldPlay{0};
    std::atomic<std::uint32_t> lastCursor{0};
    std::atomic<std::uint32_t> writeOffset{0};
    std::atomic<std::uint32_t> playedBytes{0};
    mutable BusyFlag busy;  // a copy takes its source's
};

// What the notification thread calls on the buffer it watches. Each runs on
// the thread and takes `busy` itself where it touches the source.
class NotifiedBuffer : public BufferShared {
public:
    explicit NotifiedBuffer(const SoundPost& p) : BufferShared(p) {}

    // Played bytes of the current data, running the end handling when the
    // count has passed the data's end.
    virtual std::uint32_t GetPlayedBytes() = 0;
    // One chunk event: false on a read error.
    virtual bool StreamUpdate() = 0;
    // The end of the data (read error, or the played count at the end).
    virtual void OnEnd() = 0;
    // The data position of the byte at a ring offset when it last played;
    // -1 when not known.
    virtual std::int64_t PlayedPositionAt(std::uint32_t offset) = 0;
    // A refill could not read the source: it is reported corrupt.
    virtual void ReportReadError() = 0;

protected:
    ~NotifiedBuffer() = default;
};
