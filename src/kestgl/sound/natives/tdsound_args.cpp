#include "sound/natives/tdsound_args.h"

#include <cmath>

#include "host/args.h"
#include "sound/natives/sound_args.h"
#include "sound/sound_buffer.h"
#include "sound/sound_object.h"

SoundBuffer* deviceSoundBufferOf(Machine* m, Word value) {
    SoundObject* o = soundObjectOf(m, value);
    if (!o || !o->soundBuffer || !o->soundBuffer->dsBuffer) return nullptr;
    return o->soundBuffer;
}

bool floatArgOf(Word w, float* out) {
    if (w == NIL_VALUE || !std::isfinite(floatArg(w))) return false;
    *out = floatArg(w);
    return true;
}
