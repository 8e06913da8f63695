#include "sound/natives/sound_event_natives.h"

#include <optional>
#include <vector>

#include "host/log.h"
#include "host/native_args.h"
#include "sound/natives/sound_args.h"
#include "sound/playback_notify_thread.h"
#include "sound/sound_buffer.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

namespace {

// One time of the script's list: the end of the sound, a time in
// milliseconds, or an element that is no integer.
struct TimeEvent {
    bool end = false;
    std::optional<std::int64_t> ms;
};

// The times of a script list [time rest], read before anything changes;
// false for a list longer than kMaxTimeEvents (which also ends a list that
// runs in a circle). A cell that is no pair ends the list.
bool readTimes(Machine* m, Word list, std::vector<TimeEvent>* out) {
    Word cell[2];
    for (Word rest = list; checkTuple(m, rest, 2, cell); rest = cell[1]) {
        if (static_cast<int>(out->size()) >= kMaxTimeEvents) return false;
        TimeEvent e;
        std::int32_t ms = 0;
        // The end's -1 reads as nil, as a nil element does.
        if (tark::IsNilOrMinusOne(cell[0])) {
            e.end = true;
        } else if (checkInt(cell[0], &ms)) {
            e.ms = ms;
        }
        out->push_back(e);
    }
    return true;
}

int asSndSetCallbackTime(Machine* m) {
    NativeArgs a(m, 4);
    SoundObject* o = a.object(0, kAsSndObjects);
    SoundBuffer* b = o ? o->soundBuffer : nullptr;
    // Cues change only while the sound is stopped.
    if (!b || !b->dsBuffer || !b->HasFormat() || b->IsPlaying() ||
        b->Kind() == SourceKind::MemoryLinear || b->Kind() == SourceKind::Script) {
        return a.refuse();
    }
    const bool clear = a.isNil(1) || a.isNil(3);
    std::vector<TimeEvent> times;
    if (!clear && !readTimes(m, a.word(3), &times)) return a.refuse();

    if (b->notifyThread) {
        b->notifyThread->Stop();
        b->notifyThread->ClearCues();
    }
    if (clear) {
        if (b->streaming && b->notifyThread) {
            b->notifyThread->ApplyPositions();
            b->notifyThread->Start();
        } else {
            delete b->notifyThread;
            b->notifyThread = nullptr;
        }
        return a.answerFirst();
    }
    if (!b->notifyThread) b->notifyThread = new PlaybackNotifyThread(b->Ring());
    PlaybackNotifyThread* thread = b->notifyThread;
    thread->timeWParam = PostWord(o);
    const std::int64_t data = b->dataBytes;
    for (const TimeEvent& e : times) {
        if (e.end) {
            thread->AddEndCue();
            continue;
        }
        const std::int64_t bytes = e.ms ? b->BytesFromMs(*e.ms) : -1;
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
    return a.attachReflex(gAsSndType, 0, a.word(1), a.word(2));
}

const NativeRow kSoundEventNativeRows[] = {
    native("asSndSetCallbackTime", asSndSetCallbackTime, 4,
           "fun [AsSnd fun [AsSnd u0] u1 u0 [I r1]] AsSnd"),
};

}  // namespace

NativeRows soundEventNativeRows() { return kSoundEventNativeRows; }
