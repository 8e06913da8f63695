#include "sound/natives/tdsound_buffer_natives.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/args.h"
#include "host/byte_strings.h"
#include "sound/natives/sound_play_natives.h"
#include "sound/natives/tdsound_args.h"
#include "sound/sound_buffer.h"

namespace {

// An offset argument: nil is 0; false for a negative one or no integer.
bool offsetArg(Word w, std::uint32_t* out) {
    long long v = 0;
    if (w != NIL_VALUE && (!checkedIntArg(w, &v) || v < 0)) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

int SETSoundBuffer(Machine* m) {
    Word a[3];
    takeArgs(m, a, 3);
    SoundBuffer* b = deviceSoundBufferOf(m, a[0]);
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    if (!b || !byteStringArg(m, a[1], &bytes, &length) || !offsetArg(a[2], &offset)) {
        return answerNil(m);
    }
    BusyGuard guard(b->busy, b->BusySleep());
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0, l2 = 0;
    if (kern::failed(b->dsBuffer->lock(offset, length, &p1, &l1, &p2, &l2, 0))) {
        return answerNil(m);
    }
    // Past the end of the device buffer the bytes go on at its start.
    const std::uint32_t first = std::min(l1, length);
    std::memcpy(p1, bytes, first);
    if (p2) std::memcpy(p2, bytes + first, std::min(l2, length - first));
    if (kern::failed(b->dsBuffer->unlock(p1, l1, p2, l2))) return answerNil(m);
    return 0;
}

int GETPlayPosition(Machine* m) {
    SoundBuffer* b = deviceSoundBufferOf(m, Host().HostGetStack(m, 0));
    std::uint32_t play = 0;
    if (!b || kern::failed(b->dsBuffer->getCurrentPosition(&play, nullptr))) return answerNil(m);
    return answerInt(m, static_cast<std::int32_t>(play));
}

int GETWritePosition(Machine* m) {
    SoundBuffer* b = deviceSoundBufferOf(m, Host().HostGetStack(m, 0));
    std::uint32_t write = 0;
    if (!b || kern::failed(b->dsBuffer->getCurrentPosition(nullptr, &write))) return answerNil(m);
    return answerInt(m, static_cast<std::int32_t>(write));
}

int SETPlayPosition(Machine* m) {
    Word a[2];
    takeArgs(m, a, 2);
    SoundBuffer* b = deviceSoundBufferOf(m, a[0]);
    long long position = 0;
    if (!b || !checkedIntArg(a[1], &position) || position < 0 ||
        kern::failed(b->dsBuffer->setCurrentPosition(static_cast<std::uint32_t>(position)))) {
        return answerNil(m);
    }
    return 0;
}

namespace {

const NativeRow kTdsoundBufferRows[] = {
    native("_PLAYSoundBuffer", asSndPlay, 2, "fun [DSBuffer I] DSBuffer"),
    native("_STOPSoundBuffer", asSndStop, 1, "fun [DSBuffer] DSBuffer"),
    native("_SETVolume", asSndSetVolume, 2, "fun [DSBuffer I] DSBuffer"),
    native("_SETFrequency", asSndSetFrequency, 2, "fun [DSBuffer I] DSBuffer"),
    native("_SETPan", asSndSetPan, 2, "fun [DSBuffer I] DSBuffer"),
    native("_GETVolume", asSndGetVolume, 1, "fun [DSBuffer] I"),
    native("_GETFrequency", asSndGetFrequency, 1, "fun [DSBuffer] I"),
    native("_GETPan", asSndGetPan, 1, "fun [DSBuffer] I"),
    native("_SETSoundBuffer", SETSoundBuffer, 3, "fun [DSBuffer S I] DSBuffer"),
    native("_GETPlayPosition", GETPlayPosition, 1, "fun [DSBuffer] I"),
    native("_GETWritePosition", GETWritePosition, 1, "fun [DSBuffer] I"),
    native("_SETPlayPosition", SETPlayPosition, 2, "fun [DSBuffer I] DSBuffer"),
};

}  // namespace

NativeRows tdsoundBufferRows() { return kTdsoundBufferRows; }
