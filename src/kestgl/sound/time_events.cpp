/*
 * Turns a list of times into byte-offset cues on a buffer's notification thread, or takes them
 * away. Both entry points first stop the thread and clear its cues, so the list changes only while
 * the thread is stopped; positions are applied before it starts again.
 */
#include "sound/time_events.h"

#include "host/host.h"
#include "host/log.h"
#include "sound/playback_notify_thread.h"
#include "sound/sound_buffer.h"

namespace {

void stopAndClear(SoundBuffer* b) {
    if (!b->notifyThread) return;
    b->notifyThread->Stop();
    b->notifyThread->ClearCues();
}

}  // namespace

void ClearTimeEvents(SoundBuffer* b) {
    stopAndClear(b);
    if (b->streaming && b->notifyThread) {
        b->notifyThread->ApplyPositions();
        b->notifyThread->Start();
    } else {
        // The thread was stopped above, and deleting null does nothing when there never was one.
        delete b->notifyThread;
        b->notifyThread = nullptr;
    }
}

void SetTimeEvents(SoundBuffer* b, std::uint32_t word, const std::vector<TimeEvent>& times) {
    stopAndClear(b);
    if (!b->notifyThread) b->notifyThread = new PlaybackNotifyThread(b->Ring());
    PlaybackNotifyThread* thread = b->notifyThread;
    thread->timeWParam = word;
    const std::int64_t data = b->dataBytes;
    for (const TimeEvent& e : times) {
        if (e.end) {
            thread->AddEndCue();
            continue;
        }
        const std::int64_t bytes = e.ms ? b->BytesFromMs(*e.ms) : -1;
        // Without data a time of 0 ms would pass the range tests and give a cue at -1.
        if (bytes < 0 || bytes > data || data == 0) {
            hostLog(kLogError, "Time Event out of AsSnd.\n");
            continue;
        }
        // The very end is the last byte: an offset of the whole length is
        // the ring's start again.
        thread->AddCue(bytes == data ? data - 1 : bytes, false);
    }
    thread->ApplyPositions();
    thread->Start();
}
