// The ring of a streaming sound buffer: kStreamChunks chunks of the device
// buffer that the notification thread refills from the source as they play,
// switching to a queued follow-on file with a one-millisecond cross-fade
// when the data runs out, or, when it loops, reading the data again from its
// start right after its end; and the played count of the data, followed
// across those ends. It works on the buffer's shared state (BufferShared:
// the device buffer, its layout, format and counters) and its source, and
// knows nothing else of the buffer, so that it runs without a device too.
// It reads the source through a RingSource (sound/ring_source.h: the
// position read and the bytes carried), and follows and moves the play
// cursor through sound/ring_cursor.h.
//
// Loops. The refills write the next pass after the end of the last, so
// nothing else plays at a loop point. When the played count reaches that
// end, the new pass is put back where each pass starts, data byte x at ring
// offset x modulo the ring, so that the cues of the ring's fixed offsets
// (time cues, the end cue) meet their data on every pass: the bytes the
// refills wrote are copied to their places and the play cursor moves to the
// byte that plays. The place the cursor leaves plays on until it moves, so
// only bytes it will not reach are written before the move (see
// MoveToPassPlaces, sound/ring_cursor.h). A loop that is left gets silence
// after its end in place of the next pass. A follow-on file's first pass
// plays where the switch put it.
//
// Follow-on files. The refills read a ring ahead of the play cursor, so the
// source switches to the follow-on file while the played count is still in
// the file before it. A seek or a rewind there is one in that file: it is
// opened again and read from the place sought, and the follow-ons whose
// switches it takes out of the ring are written again after its end, in
// their order (their reflexes were called once already and are not called
// again).
//
// Threads. The notification thread calls GetPlayedBytes, StreamUpdate,
// OnEnd, PlayedPositionAt and ReportReadError; the machine's thread the rest
// (and GetPlayedBytes). Every operation on the source holds `busy`, and so
// do the fields marked "under busy"; end handling runs after it is released.
// The ring reports only by posting to the window the buffer captured when it
// was made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/buffer_shared.h"
#include "sound/pcm.h"
#include "sound/pcm_source.h"
#include "sound/ring_source.h"

class StreamRing {
public:
    // `word`: the buffer as its error messages name it.
    StreamRing(BufferShared& buffer, std::uint32_t word) : buffer_(buffer), word_(word) {}
    StreamRing(const StreamRing&) = delete;
    StreamRing& operator=(const StreamRing&) = delete;

    // The source the ring reads, and the same as a file source when it plays
    // a file (null otherwise): only a file switches to a follow-on file.
    void SetSource(PcmSource* source, FileSource* file);
    BufferShared& Buffer() const { return buffer_; }

    // ---- what the notification thread calls
    // Played bytes of the current data, running the end handling when the
    // count has passed the data's end (call without `busy`). When a new pass
    // of a loop has been put in its place, *movedTo is the data position
    // that played when the cursor moved: the time cues before it played
    // where the ring held the pass before, and met no cue. -1 otherwise.
    std::uint32_t GetPlayedBytes(std::int64_t* movedTo);
    // One chunk event: false on a read error.
    bool StreamUpdate();
    // The data ended without a follow-on or a next pass in the ring (read
    // error, or the played count at the end). Call without `busy`.
    void OnEnd();
    // The data position of the byte at ring offset `offset` when it last
    // played, in the pass it belonged to (the current one or the one
    // before); -1 when that is not known (a seek or a rewind since).
    std::int64_t PlayedPositionAt(std::uint32_t offset);
    // A refill could not read the source: it is reported corrupt, and the
    // data ends there (no follow-on plays in the place of what was lost).
    void ReportReadError();

    // ---- what the device buffer calls
    // Refills [offset, offset + count) of the device buffer from the source.
    bool Fill(std::uint32_t offset, std::uint32_t count);
    // The counters back to 0, the source rewound and the ring filled from
    // its start, the play cursor having been put at 0.
    bool FillFromStart();
    // The play cursor to 0 and FillFromStart: the end of a streaming sound,
    // a failed seek and a rewind. False, the ring and its cursor as they
    // were, when the file the played count is in has changed since it was
    // opened (cut short, rewritten, gone: it is reported corrupt).
    bool RewindAndRefill();
    // The source to byte `at` of its `data` bytes, the counters and the ring
    // from the chunk that holds it; a source that cannot seek rewinds and
    // refills (false). False, nothing moved, when the file the played count
    // is in has changed, as for a rewind.
    bool SeekTo(std::int64_t at, std::int64_t data);
    // Queues a follow-on file: the refill switches to it when the data ends,
    // or, when the refills have put the end of the data in the ring already,
    // the follow-on is written there at once.
    void QueueNext(const SoundName& name);
    // Forgets a queued follow-on file that has not been reached.
    void CancelNext();
    // Writes what follows the noted end of the data now (the queued file,
    // or the next pass of a loop where silence was written) into the ring,
    // when that end is still ahead of the play cursor. Under `busy`.
    void ContinueAtDataEnd();
    // The follow-on file queued in `other` (a copy of its sound).
    void CopyQueueOf(const StreamRing& other) { nextName_ = other.nextName_; }
    // A follow-on file is queued, or switched to ahead of the played count:
    // not heard yet.
    bool FollowOnPending();

    // The file the played count is in (a switch changes it when it is
    // heard), and its length as its kind times it; empty and 0 when the
    // source is no file.
    SoundName Name();
    std::uint32_t PlayedDurationMs();
    // A refill found the named source corrupt: keeps the name and posts the
    // error message, whose handler logs it on the machine's thread.
    void ReportCorrupt(const std::string& sourceName);
    // The name a report left, once (empty when none).
    std::string TakeCorruptReport();

private:
    // What the refills wrote after an end of the data.
    enum class EndFollow : std::uint8_t { Silence, Next, Loop };
    // A file of the ring: its name, its lengths, and what it held when it
    // was opened.
    struct RingFile {
        SoundName name;
        std::uint32_t bytes = 0, durationMs = 0;
        FileMark mark;
    };
    // An end of the data in the ring, not yet reached by the played count;
    // at a switch, the file switched to.
    struct DataEnd {
        std::uint32_t offset = 0;   // in the ring
        std::int64_t position = 0;  // in its data: the length of the pass
        EndFollow follow = EndFollow::Silence;
        RingFile next;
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

    // The kinds whose data has an end (and loops): not the LINEAR memory
    // buffer nor the script stream.
    bool HasDataEnd() const {
        return buffer_.kind != SourceKind::MemoryLinear && buffer_.kind != SourceKind::Script;
    }
    // A follow-on to write at the end of the data: one whose switch a seek
    // took out of the ring, or the one queued.
    bool HasFollowOn() const;
    // Takes the next of them; *announce: whether its reflex is still to be
    // called (the queued one).
    SoundName TakeFollowOn(bool* announce);
    // The switches written ahead of the played count (the first ends).
    int SwitchesAhead() const;
    // RewindAndRefill, reporting a changed file or not (the end of the
    // data, whose rewind only readies the sound to play again).
    bool Rewind(bool report);
    // Before a seek or a rewind of the current data: the file the played
    // count is in still holds what it did when it was opened. False, nothing
    // changed, when it does not (reported corrupt when `report`). Under
    // `busy`.
    bool PlayedFileHolds(bool report);
    // Posts the report of a corrupt source. Under `busy`.
    void PostCorrupt(const std::string& sourceName);
    // Before a seek or a rewind of the current data: with switches ahead,
    // the source goes back to the file the played count is in, the files
    // switched to are to be written again, and the ends are forgotten.
    // False, nothing changed, when that file cannot be opened again
    // (reported corrupt when `report`).
    bool ReturnToPlayedFile(bool report);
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
    // after a switch the follow-on's. `switched`: the ring switches to the
    // file the source reads now.
    void NoteDataEnd(const PcmRun& run, std::uint32_t at, EndFollow follow, std::int64_t position,
                     bool switched = false);
    // The file the source reads now.
    RingFile SourceFile() const;
    // Moves the played count past the ends it has reached where the ring
    // goes on (a switch, the next pass of a loop); true when it has reached
    // an end with nothing after it. *movedTo as GetPlayedBytes answers it.
    // Under `busy`.
    bool FollowPassEnds(std::int64_t* movedTo);
    // The played count has just passed the end `e` into a new pass of a
    // loop, which the refills wrote right after it: the pass is put where
    // passes start and the cursor moves to the byte of it that plays. The
    // bytes come from the ring, or, where it holds more than the pass (a pass
    // shorter than the ring) or too little of it, from the source read again
    // from the start. *movedTo: the position playing after a move. Under
    // `busy`.
    void AlignNewPass(const DataEnd& e, std::int64_t* movedTo);
    // The play cursor moved to played count `at` with nothing known of what
    // played before.
    void ForgetPlayed(std::int64_t at);

    BufferShared& buffer_;
    const std::uint32_t word_;
    // What the refills read, and where in the data. Under busy.
    RingSource source_;
    std::optional<SoundName> nextName_;  // under busy
    // Follow-ons whose switches a seek or a rewind took out of the ring, to
    // be written again in this order. Under busy.
    std::vector<SoundName> replay_;
    // The file the played count is in while switches are ahead of it.
    // Under busy.
    RingFile played_;
    std::string corruptReport_;  // under busy
    // The ends of the data in the ring ahead of the played count, first the
    // current data's: at most that and, after a switch, the follow-on's.
    // Under busy.
    DataEnd ends_[2];
    int endCount_ = 0;
    // The length of the pass before the current one; -1 when unknown.
    // Under busy.
    std::int64_t lastPassBytes_ = -1;
    CursorJump jump_;  // under busy
};
