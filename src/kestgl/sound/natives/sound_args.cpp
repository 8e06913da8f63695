#include "sound/natives/sound_args.h"

#include <algorithm>

#include "host/args.h"

SoundObject* soundObjectOf(Machine* m, Word value) {
    if (SoundObject* o = kAsSndObjects.Of(m, value)) return o;
    return kDsBufferObjects.Of(m, value);
}

bool soundIntArg(Word w, std::int64_t* out) {
    long long v = 0;
    if (!checkedIntArg(w, &v)) return false;
    *out = v;
    return true;
}

bool soundIntArgNotMinusOne(Word w, std::int64_t* out) {
    return !tark::IsNilOrMinusOne(w) && soundIntArg(w, out);
}

std::int32_t msAnswer(std::int64_t ms) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, 0x3FFFFFFF));
}
