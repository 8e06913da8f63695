#include "sound/sound_native_args.h"

#include <algorithm>

#include "host/args.h"
#include "sound/sound_args.h"
#include "sound/sound_buffer.h"
#include "sound/sound_object.h"

using tark::BlockRef;
using tark::IntValue;

SoundObject* asSndArg(Machine* m, Word value) {
    SoundObject* o = soundObjectOf(m, value);
    if (!o || asSndType <= 0) return nullptr;
    // soundObjectOf also takes the older DSBuffer objects: only an AsSnd
    // carries the reflexes and the node link these natives use.
    const BlockHandle record = Host().HostFindObject(m, asSndType, PostWord(o));
    if (record == -1 || Host().HostFetchField(m, record, 0) != value) return nullptr;
    return o;
}

int answerNewAsSnd(Machine* m, SoundObject* object) {
    auto& h = Host();
    const BlockHandle block = h.HostAllocBlock(m, 2, tark::BLOCK_TUPLE);
    if (block == -1) {
        delete object;
        answerNil(m);
        return -1;
    }
    // The address is even, so the collector reads the field as an integer.
    h.HostStoreField(m, block, AS_SND_OBJECT, PostWord(object));
    h.HostStoreField(m, block, AS_SND_NODE_TABLE, IntValue(0));
    if (h.HostPush(m, BlockRef(block)) != 0) {
        delete object;
        answerNil(m);
        return -1;
    }
    const int made = h.HostCreateObject(m, asSndType, PostWord(object), -1, static_cast<Word>(-1));
    if (made != 0) {
        h.HostPop(m);
        delete object;
        answerNil(m);
        return made;
    }
    return 0;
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
