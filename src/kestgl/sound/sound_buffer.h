// The abstract sound buffer: one secondary buffer of the sound device and the
// PCM source that feeds it. A static buffer holds the whole sound; a
// streaming one is a ring of kStreamChunks chunks that its notification
// thread refills as they play, switching to a queued follow-on file with a
// one-millisecond cross-fade when the data runs out, or, when it loops,
// reading the data again from its start right after its end.
//
// Loops of a streaming sound. The refills write the next pass after the end
// of the last, so nothing else plays at a loop point. When the played count
// reaches that end, the new pass is put back where each pass starts, data
// byte x at ring offset x modulo the ring, so that the cues of the ring's
// fixed offsets (time cues, the end cue) meet their data on every pass: the
// bytes the refills wrote are copied to their places and the play cursor
// moves to the byte that plays. The place the cursor leaves plays on until
// it moves, so only bytes it will not reach are written before the move
// (see MoveToPassPlaces). A loop that is left gets silence after its end in
// place of the next pass. A follow-on file's first pass plays where the
// switch put it.
//
// Threads. Everything runs on the machine's thread except what the buffer's
// PlaybackNotifyThread calls (NotifiedBuffer): StreamUpdate, OnEnd,
// GetPlayedBytes, PlayedPositionAt, ReportReadError and, through them, the
// kind's Read, Rewind and OpenNext. What both threads touch is the
// BufferShared base (notified_buffer.h). Every operation on the source holds
// `busy` (refills, seeks, rewinds, restarts, queueing and cancelling a
// follow-on file, appends and cuts of memory blocks, copies of them), and so
// do the fields marked "under busy"; end handling runs after it is released.
// The thread reports only by posting to the window the buffer captured when
// it was made.
//
// Answers. The operations and the predicates (IsPlaying, CheckCompatible,
// HasFormat) answer bool, an operation true when it was done; Read answers
// a byte count or -1, GetPlayedBytes and GetLengthMs a count, GetFrequency
// the rate or 0.
//
// A kind implements the source operations below (with `busy` held by the
// caller wherever a thread may run), passes its SourceKind to the
// constructor, and its destructor calls Shutdown first.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dsound/dsound.h"
#include "sound/notified_buffer.h"
#include "sound/pcm.h"
#include "sound/sound_device.h"

class PlaybackNotifyThread;
class Session;

// The largest PCM length a sound may have: byte and millisecond arithmetic
// stays within 32-bit signed values.
inline constexpr std::int64_t kMaxSoundBytes = 0x7FFFFFFF;

// Creation flags that ask for the 3D interface.
inline constexpr std::uint32_t kSound3DFlags = ds::BUF_CTRL_3D | ds::BUF_MUTE_3D_AT_MAX_DISTANCE;

// The modes of a memory buffer (asSndInit's values).
enum MemoryMode : int { kAsSndLinear = 1, kAsSndCircular = 2 };
// Origins of SetPosition.
enum SoundOrigin : int { kAsSndBegin = 0, kAsSndCurrent = 1, kAsSndEnd = 2 };

// What feeds a buffer: its kind, and a memory buffer's mode once SetFormat
// has given it one. The copy of a sound object chooses by it.
enum class SourceKind : std::uint8_t {
    None,            // no kind of the module's (a memory buffer before SetFormat)
    Script,          // ScriptStreamBuffer: fed by the script while it plays
    MemoryLinear,    // MemorySoundBuffer, kAsSndLinear: each block played once
    MemoryCircular,  // MemorySoundBuffer, kAsSndCircular: the blocks again and again
    Wave,            // WaveFileBuffer
    Mp3,             // Mp3FileBuffer
};

// The object that holds a buffer (SoundObject): what reaches it through its
// buffer when the device's global operations run.
class BufferOwner {
public:
    // Applies its volume again (the master volume has changed).
    virtual void FollowMasterVolume() = 0;
    // Switches its buffer's 3D processing for the active listener's session.
    virtual void FollowListener(const Session* listenerSession) = 0;

protected:
    ~BufferOwner() = default;
};

class SoundBuffer : public NotifiedBuffer, public DeviceSound {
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

    // ---- the kind's source
    // Played bytes of the current data, running the end handling when the
    // count has passed the data's end (call without `busy`).
    std::uint32_t GetPlayedBytes() override;
    // Opens the source: sets format (SetPcmFormat), dataBytes, chunkBytes and
    // name.
    virtual bool Open(const char* name) = 0;
    // Switches the source to the follow-on file; its length into nextBytes.
    // On failure the current source is left as it was (the refill then ends
    // the data).
    virtual bool OpenNext(const char* name) = 0;
    // Up to n PCM bytes into dest: the count (less at the end of the data),
    // or -1 on an error.
    virtual int Read(std::uint8_t* dest, std::uint32_t n) = 0;
    virtual bool Close() = 0;
    // Back to the first byte of the data.
    virtual bool Rewind() = 0;
    // To a data offset; false for offsets outside 0..dataBytes.
    virtual bool Seek(std::int64_t offset) = 0;
    virtual bool SetFormat(int channels, int bits, int rate, int fourth) = 0;
    // Adds PCM data (memory kind); pad > 0 silence first, pad < 0 cuts first.
    virtual bool AppendData(const std::uint8_t* bytes, std::uint32_t count, std::int64_t pad) = 0;
    // Length of the data in milliseconds.
    virtual std::uint32_t GetLengthMs();
    // Whether the named file has this buffer's format.
    virtual bool CheckCompatible(const char* name) = 0;
    // A new buffer of the same kind made by the kind's copy constructor
    // (the copy of a sound object), or null for a kind that is not copied.
    virtual SoundBuffer* Copy() const = 0;

    // ---- the device buffer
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
    bool Fill(std::uint32_t offset, std::uint32_t count);
    // One chunk event of the notification thread: false on a read error.
    bool StreamUpdate() override;
    // The data ended without a follow-on or a next pass in the ring (read
    // error, or the played count at the end). Call without `busy`.
    void OnEnd() override;
    // The data position of the byte at ring offset `offset` when it last
    // played, in the pass it belonged to (the current one or the one
    // before); -1 when that is not known (a seek or a rewind since).
    std::int64_t PlayedPositionAt(std::uint32_t offset) override;
    void ReportReadError() override { ReportCorrupt(Name()); }
    // Queues a follow-on file: the refill switches to it when the data ends,
    // or, when the refills have put the end of the data in the ring already,
    // the follow-on is written there at once.
    void QueueNext(const char* name);
    // Forgets a queued follow-on file that has not been reached.
    void CancelNext();
    bool SetPosition(std::int64_t x, int origin);
    bool SetConeOutsideVolume(int v);
    bool SetFrequency(int hz);
    int GetFrequency() const;
    bool IsPlaying() const;
    // The 3D interface's processing on (normal) or off.
    void Set3DMode(bool on);

    // ---- what the device's global operations do (DeviceSound)
    void PauseForDevice() override;
    void ResumeForDevice() override;
    void FollowMasterVolume() override;
    void FollowListener(const Session* listenerSession) override;

    // ---- for the natives and the notification thread
    bool HasFormat() const { return hasFormat; }
    const ds::WaveFormat& Format() const { return format; }
    // One millisecond in whole frames; -1 without format.
    std::int64_t FadeBytes() const;
    // The source's name as it is now (a switch may change it).
    std::string Name();
    std::int64_t BytesFromMs(std::int64_t ms) const { return ::BytesFromMs(ms, format); }
    std::int64_t MsFromBytes(std::int64_t bytes) const { return ::MsFromBytes(bytes, format); }
    // A refill found the named source corrupt: keeps the name and posts the
    // error message, whose handler logs it on the machine's thread.
    void ReportCorrupt(const std::string& sourceName);
    // The name a report left, once (empty when none).
    std::string TakeCorruptReport();
    // The sleep between tries of `busy` on the calling thread: 100 ms on the
    // notification thread, 10 ms elsewhere.
    std::uint32_t BusySleep() const;

    // ---- the machine's thread's fields (the shared ones: BufferShared)
    BufferOwner* owner = nullptr;  // its address is the gSoundNextMessage wParam
    ds::Buffer3D* ds3dBuffer = nullptr;
    PlaybackNotifyThread* notifyThread = nullptr;
    int coneOutsideVolume = 0;
    std::uint8_t registered = 0;

protected:
    // What the kinds' destructors do first: stop the sound and end the thread
    // that reads the source.
    void Shutdown();
    // Sets `format` to the record (cbSize 0).
    void SetPcmFormat(const ds::WaveFormat& f);
    void ClearFormat() { hasFormat = false; }
    // Where a locked piece of the device buffer lies in it, for a kind that
    // must name a position of the ring (the script stream); false outside
    // the current lock.
    bool OffsetInLock(const std::uint8_t* p, std::uint32_t* offset) const;

    // A memory buffer's mode, set by its SetFormat.
    void SetKind(SourceKind k) { kind = k; }

    ds::WaveFormat format{};  // under busy once the device buffer exists
    bool hasFormat = false;
    std::string name;                     // empty for the script and memory kinds (under busy)
    std::optional<std::string> nextName;  // under busy

private:
    // What the refills wrote after an end of the data.
    enum class EndFollow : std::uint8_t { Silence, Next, Loop };
    // An end of the data in the ring, not yet reached by the played count.
    struct DataEnd {
        std::uint32_t offset = 0;   // in the ring
        std::int64_t position = 0;  // in its data: the length of the pass
        EndFollow follow = EndFollow::Silence;
    };
    // The last move of the play cursor that was not play: the played count
    // it moved to, and the cursor it left (whose bytes played before it, as
    // far as `history`).
    struct CursorJump {
        bool valid = false;
        bool history = false;
        std::int64_t at = 0;
        std::uint32_t from = 0;
    };

    void ReleaseDeviceBuffer();
    bool Get3DInterface(std::uint32_t flags);
    // The played count from the play cursor c.
    void CountPlayed(std::uint32_t c);
    // The kinds whose data has an end (and loops): not the LINEAR memory
    // buffer nor the script stream.
    bool HasDataEnd() const {
        return kind != SourceKind::MemoryLinear && kind != SourceKind::Script;
    }
    // The kind's source operations, keeping readPos_.
    int ReadSource(std::uint8_t* dest, std::uint32_t n);
    bool RewindSource();
    bool SeekSource(std::int64_t offset);
    bool OpenNextSource(const char* file);
    // The source has moved to byte `at` of its data: nothing carried, and
    // its reads give what it holds.
    void SourceMoved(std::int64_t at);
    // Reads the source into the run from byte `from` on, stopping at the
    // first short read: the bytes read, or -1 on an error.
    std::int64_t ReadInto(const PcmRun& run, std::uint32_t from);
    // Fill without forgetting the ends noted in the ring: the source read
    // on into [offset, offset + count). Under `busy`.
    bool FillRange(std::uint32_t offset, std::uint32_t count);
    // The data ended at byte `at` of the run (the bytes before it may be
    // faded, the bytes after it are to be written): fade out, switch to the
    // queued file, read on and fade in; or, looping, read the data again
    // from its start; or silence. Notes the ends.
    void EndInRun(const PcmRun& run, std::uint32_t at);
    void PostNext();
    // Notes an end of the data at byte `at` of the run (in the current
    // lock), `position` bytes into its data: the current data's end, and
    // after a switch the follow-on's.
    void NoteDataEnd(const PcmRun& run, std::uint32_t at, EndFollow follow, std::int64_t position);
    // Writes what follows the noted end of the data now (the queued file,
    // or the next pass of a loop where silence was written) into the ring,
    // when that end is still ahead of the play cursor. Under `busy`.
    void ContinueAtDataEnd();
    // Moves the played count past the ends it has reached where the ring
    // goes on (a switch, the next pass of a loop); true when it has reached
    // an end with nothing after it. Under `busy`.
    bool FollowPassEnds();
    // The played count has just passed the end `e` into a new pass of a
    // loop, which the refills wrote right after it: the pass is put where
    // passes start and the cursor moves to the byte of it that plays. The
    // bytes come from the ring, or, where it holds more than the pass (a pass
    // shorter than the ring) or too little of it, from the source read again
    // from the start. Under `busy`.
    void AlignNewPass(const DataEnd& e);
    // Puts the bytes of the new pass's positions [from, from + size) at ring
    // offset position modulo the ring, where the ring holds them `shift`
    // bytes further on now, and moves the play cursor with them. Before a
    // move only bytes that the cursor's old place does not play next are
    // written: a chunk at the new place first, and, for a move of less than
    // a chunk either way round, two moves of about half the ring. Answers
    // the position playing after the move. Under `busy`.
    std::int64_t MoveToPassPlaces(const std::vector<std::uint8_t>& bytes, std::int64_t from,
                                  std::uint32_t shift);
    // Copies the bytes of positions [begin, end) of `bytes` (which start at
    // position `from`) to ring offset position + shift.
    bool WritePassBytes(const std::vector<std::uint8_t>& bytes, std::int64_t from,
                        std::int64_t begin, std::int64_t end, std::uint32_t shift);
    // The play cursor moved to played count `at` with nothing known of what
    // played before.
    void ForgetPlayed(std::int64_t at);
    // SetCurrentPosition(0), counters 0, Rewind, refill: the end of a
    // streaming sound and a failed seek.
    void RewindAndRefill();

    SourceKind kind;
    std::string corruptReport;  // under busy
    // The ends of the data in the ring ahead of the played count, first the
    // current data's: at most that and, after a switch, the follow-on's.
    // Under busy.
    DataEnd ends_[2];
    int endCount_ = 0;
    // Bytes of the current data read from the source so far. Under busy.
    std::int64_t readPos_ = 0;
    // Bytes read from the source that the ring does not hold yet (a pass
    // put in place stops at a chunk's start): the next read gives them
    // first. Under busy.
    std::vector<std::uint8_t> carry_;
    // The data has ended in the ring with silence after it: reads give
    // nothing until the source moves (a loop left after the refills had
    // read on into its next pass). Under busy.
    bool drained_ = false;
    // The length of the pass before the current one; -1 when unknown.
    // Under busy.
    std::int64_t lastPassBytes_ = -1;
    CursorJump jump_;  // under busy
    // The lock a refill holds while it reads, for OffsetInLock.
    std::uint8_t* lockPiece[2] = {};
    std::uint32_t lockLength[2] = {};
    std::uint32_t lockOffset[2] = {};
};
