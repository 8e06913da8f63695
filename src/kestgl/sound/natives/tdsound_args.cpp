/*
 * Helpers for the deprecated sound natives: they find the device buffer behind a script value,
 * read finite floats, and copy a row of another family under a new name.
 */
#include "sound/natives/tdsound_args.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "sound/natives/sound_args.h"
#include "sound/sound_buffer.h"
#include "sound/sound_object.h"

SoundBuffer* DeviceSoundBufferKind::Of(Machine* m, Word value) const {
    SoundObject* o = kSoundObjects.Of(m, value);
    // Each link is tested here, so callers may use dsBuffer without a check of their own.
    if (!o || !o->soundBuffer || !o->soundBuffer->dsBuffer) return nullptr;
    return o->soundBuffer;
}

bool finiteFloatArg(const NativeArgs& a, int i, float* out) {
    // On failure out keeps its old value.
    if (a.isNil(i) || !std::isfinite(a.rawFloat(i))) return false;
    *out = a.rawFloat(i);
    return true;
}

NativeRow aliasRow(NativeRows family, const char* name, const char* alias, const char* type,
                   const char* summary) {
    for (const NativeRow& row : family) {
        if (row.fn && std::strcmp(row.name, name) == 0)
            return native(alias, row.fn, row.argc, type, summary ? summary : row.summary);
    }
    assert(false && "the family has no native of that name");
    return native(alias, nullptr, 0, type, summary);
}
