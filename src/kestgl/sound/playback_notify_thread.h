// The thread that watches one sound buffer through position notifications:
// for a streaming buffer it refills each chunk of the ring after it has
// played and sees the end of the data; for any buffer it turns time cues
// into time messages. It knows the buffer only as its ring
// (sound/stream_ring.h) and the shared state under it. Cues change only
// while the thread is stopped; the thread shares the buffer with the
// natives (BufferShared, under the buffer's busy flag where it says so) and
// never calls the machine.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/sync.h"
#include "sound/sound_thread.h"
#include "sound/stream_ring.h"

// One wait watches at most this many events beside the thread's queue.
inline constexpr unsigned kMaxWatchedEntries = kern::MAX_WAIT_OBJECTS - 1;

struct NotifyEntry {
    std::uint32_t position = 0;      // offset in the device buffer
    std::vector<std::int64_t> cues;  // data positions, in order of addition
    int endIndex = -1;               // the end cue in `cues`, or -1
    kern::Handle event = 0;          // auto-reset, owned
};

class PlaybackNotifyThread : public SoundThread {
public:
    explicit PlaybackNotifyThread(StreamRing& ring);
    ~PlaybackNotifyThread() override;

    void AddCue(std::int64_t dataPos, bool isEnd);
    // Asks for an end-of-data message (wParam timeWParam).
    void AddEndCue();
    // False on an error. Logs, and watches only the first
    // kMaxWatchedEntries, when there are more entries.
    bool ApplyPositions();
    void ClearCues();
    // Moves the end cue to data position dataPos and to the entry of its
    // buffer position. Call while the thread is stopped: entries may go.
    void SetEndCuePosition(std::int64_t dataPos);
    void OnCue(unsigned i);
    // Posts the time cues of data positions before dataPos: they played
    // where the ring held a new pass before it was put in its place. Reads
    // the entries only, so the machine's thread may call it too.
    void PostCuesBefore(std::int64_t dataPos) const;

    const std::vector<NotifyEntry>& Entries() const { return entries; }

    std::uint32_t timeWParam = 0;  // the SoundObject word of time messages

protected:
    std::uint32_t Run() override;

private:
    void AddEntry(std::uint32_t position, std::int64_t cue, bool isEnd);
    // The ring's played count followed, and the cues a new pass's move
    // passed over posted.
    void FollowPlayed();

    StreamRing& ring;
    BufferShared* buffer;
    std::vector<NotifyEntry> entries;
};
