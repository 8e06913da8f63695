/*
 * Resolves a script value to its sound object, trying AsSnd before DSBuffer.
 */
#include "sound/sound_args.h"

SoundObject* soundObjectOf(Machine* m, Word value) {
    if (SoundObject* o = asSndObjects.Of(m, value)) return o;
    return dsBufferObjects.Of(m, value);
}
