#include "sound/natives/sound_args.h"

#include <algorithm>

#include "host/native_args.h"

SoundObject* SoundObjectKind::Of(Machine* m, Word value) const {
    if (SoundObject* o = kAsSndObjects.Of(m, value)) return o;
    return kDsBufferObjects.Of(m, value);
}

SoundObject* soundObjectOf(Machine* m, Word value) { return kSoundObjects.Of(m, value); }

bool soundIntArg(Word w, std::int64_t* out) {
    std::int32_t v = 0;
    if (!checkInt(w, &v)) return false;
    *out = v;
    return true;
}

bool soundIntArgNotMinusOne(Word w, std::int64_t* out) {
    std::int32_t v = 0;
    if (!checkIntNotMinusOne(w, &v)) return false;
    *out = v;
    return true;
}

std::int32_t msAnswer(std::int64_t ms) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, 0x3FFFFFFF));
}
