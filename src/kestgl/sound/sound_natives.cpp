/*
 * Backs the sound natives with one shared body: each takes its own arguments and answers nil,
 * without reaching a sound object. The group is registered with an empty list.
 */
#include "sound/sound_natives.h"

#include "host/args.h"
#include "host/native_table.h"
#include "sound/sound_groups.h"

namespace {
int stub(Machine* m, int count) {
    // Holds two words, so count may be at most 2.
    Word args[2];
    takeArgs(m, args, count);
    return answerNil(m);
}
}  // namespace

int asSndPlay(Machine* m) { return stub(m, 2); }
int asSndStop(Machine* m) { return stub(m, 1); }
int asSndSetVolume(Machine* m) { return stub(m, 2); }
int asSndGetVolume(Machine* m) { return stub(m, 1); }
int asSndSetPan(Machine* m) { return stub(m, 2); }
int asSndGetPan(Machine* m) { return stub(m, 1); }
int asSndSetFrequency(Machine* m) { return stub(m, 2); }
int asSndGetFrequency(Machine* m) { return stub(m, 1); }

int destroyAsSnd(Machine*, Word, Word) { return 0; }

int registerSound(Machine* m) { return registerNativeGroup(m, "Sound", {}); }
