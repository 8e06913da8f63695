#include <vector>

#include "host/native_args.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/sound_rows.h"
#include "sound/sound_buffer.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"
#include "sound/time_events.h"

namespace {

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

int asSndSetCallbackTime(NativeArgs& a) {
    SoundObject* o = a.object(0, kAsSndObjects);
    SoundBuffer* b = o ? o->soundBuffer : nullptr;
    // Cues change only while the sound is stopped.
    if (!b || !b->dsBuffer || !b->HasFormat() || b->IsPlaying() ||
        b->Kind() == SourceKind::MemoryLinear || b->Kind() == SourceKind::Script) {
        return a.refuse();
    }
    const bool clear = a.isNil(1) || a.isNil(3);
    std::vector<TimeEvent> times;
    if (!clear && !readTimes(a.machine(), a.word(3), &times)) return a.refuse();
    if (clear) {
        ClearTimeEvents(b);
        return a.answerFirst();
    }
    SetTimeEvents(b, PostWord(o), times);
    return a.attachReflex(gAsSndType, 0, a.word(1), a.word(2));
}

const NativeRow kSoundEventNativeRows[] = {
    native<asSndSetCallbackTime, 4>(
        "asSndSetCallbackTime", "fun [AsSnd fun [AsSnd u0] u1 u0 [I r1]] AsSnd",
        "Sets the sound's time events, replacing those it had: (sound, reflex, user value, list of "
        "times in milliseconds from the start). The reflex is called as (sound, user value) each "
        "time play passes one of the times; AS_SND_END_REFLEX (or nil) in the list stands for the "
        "end of the sound. A time outside the sound is left out, logging \"Time Event out of "
        "AsSnd.\". A nil reflex or list takes every event away. Answers the sound; nil for a sound "
        "with no data, one that is playing (stop it first), an AS_SND_LINEAR sound, or a list over "
        "1024 times."),
};

}  // namespace

NativeRows soundEventNativeRows() { return kSoundEventNativeRows; }
