#include "sound/natives/sound_event_natives.h"

#include <optional>
#include <vector>

#include "host/args.h"
#include "host/log.h"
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
// runs in a circle).
bool readTimes(Machine* m, Word list, std::vector<TimeEvent>* out) {
    auto& h = Host();
    Word cell = list;
    while (tark::IsRef(cell)) {
        const BlockHandle b = tark::HandleOf(cell);
        if (h.HostBlockSize(m, b) != 2) break;
        if (static_cast<int>(out->size()) >= kMaxTimeEvents) return false;
        const Word time = h.HostFetchField(m, b, 0);
        TimeEvent e;
        std::int64_t ms = 0;
        // The end's -1 reads as nil, as a nil element does.
        if (tark::IsNilOrMinusOne(time)) {
            e.end = true;
        } else if (soundIntArg(time, &ms)) {
            e.ms = ms;
        }
        out->push_back(e);
        cell = h.HostFetchField(m, b, 1);
    }
    return true;
}

}  // namespace

int asSndSetCallbackTime(Machine* m) {
    Word args[4];
    takeArgs(m, args, 4);
    SoundObject* o = kAsSndObjects.Of(m, args[0]);
    SoundBuffer* b = o ? o->soundBuffer : nullptr;
    // Cues change only while the sound is stopped.
    if (!b || !b->dsBuffer || !b->HasFormat() || b->IsPlaying() ||
        b->Kind() == SourceKind::MemoryLinear || b->Kind() == SourceKind::Script) {
        return answerNil(m);
    }
    const bool clear = args[1] == NIL_VALUE || args[3] == NIL_VALUE;
    std::vector<TimeEvent> times;
    if (!clear && !readTimes(m, args[3], &times)) return answerNil(m);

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
        return 0;
    }
    if (!b->notifyThread) b->notifyThread = new PlaybackNotifyThread(b);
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
            Host().HostLog(kLogError, "Time Event out of AsSnd.\n");
            continue;
        }
        // The very end is the last byte: an offset of the whole length is
        // the ring's start again.
        thread->AddCue(bytes == data ? data - 1 : bytes, false);
    }
    thread->ApplyPositions();
    thread->Start();
    return attachReflex(m, gAsSndType, 0, args[1], args[2]);
}

namespace {

const NativeRow kSoundEventNativeRows[] = {
    native("asSndSetCallbackTime", asSndSetCallbackTime, 4,
           "fun [AsSnd fun [AsSnd u0] u1 u0 [I r1]] AsSnd"),
};

}  // namespace

NativeRows soundEventNativeRows() { return kSoundEventNativeRows; }
