#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/native_args.h"
#include "sound/natives/sound_rows.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_rows.h"
#include "sound/sound_buffer.h"

namespace {

// An offset argument: nil is 0; false for a negative one or no integer.
bool offsetArg(const NativeArgs& a, int i, std::uint32_t* out) {
    std::int32_t v = 0;
    if (!a.optInt(i, 0, &v) || v < 0) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

int SETSoundBuffer(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kDeviceSoundBuffers);
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    if (!b || !a.checkByteString(1, &bytes, &length) || !offsetArg(a, 2, &offset)) {
        return a.refuse();
    }
    BusyGuard guard(b->busy);
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0, l2 = 0;
    if (kern::failed(b->dsBuffer->lock(offset, length, &p1, &l1, &p2, &l2, 0))) {
        return a.answerNil();
    }
    // Past the end of the device buffer the bytes go on at its start.
    const std::uint32_t first = std::min(l1, length);
    std::memcpy(p1, bytes, first);
    if (p2) std::memcpy(p2, bytes + first, std::min(l2, length - first));
    if (kern::failed(b->dsBuffer->unlock(p1, l1, p2, l2))) return a.answerNil();
    return a.answerFirst();
}

int GETPlayPosition(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kDeviceSoundBuffers);
    std::uint32_t play = 0;
    if (!b || kern::failed(b->dsBuffer->getCurrentPosition(&play, nullptr))) return a.refuse();
    return a.answerInt(static_cast<std::int32_t>(play));
}

int GETWritePosition(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kDeviceSoundBuffers);
    std::uint32_t write = 0;
    if (!b || kern::failed(b->dsBuffer->getCurrentPosition(nullptr, &write))) return a.refuse();
    return a.answerInt(static_cast<std::int32_t>(write));
}

int SETPlayPosition(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kDeviceSoundBuffers);
    std::int32_t position = 0;
    if (!b || !a.checkInt(1, &position) || position < 0 ||
        kern::failed(b->dsBuffer->setCurrentPosition(static_cast<std::uint32_t>(position)))) {
        return a.refuse();
    }
    return a.answerFirst();
}

}  // namespace

NativeRows tdsoundBufferRows() {
    // The Sound natives, which take a DSBuffer as they take an AsSnd, under
    // their old names.
    const NativeRows sound = soundPlayNativeRows();
    static const NativeRow rows[] = {
        aliasRow(sound, "asSndPlay", "_PLAYSoundBuffer", "fun [DSBuffer I] DSBuffer"),
        aliasRow(sound, "asSndStop", "_STOPSoundBuffer", "fun [DSBuffer] DSBuffer"),
        aliasRow(sound, "asSndSetVolume", "_SETVolume", "fun [DSBuffer I] DSBuffer"),
        aliasRow(sound, "asSndSetFrequency", "_SETFrequency", "fun [DSBuffer I] DSBuffer"),
        aliasRow(sound, "asSndSetPan", "_SETPan", "fun [DSBuffer I] DSBuffer"),
        aliasRow(sound, "asSndGetVolume", "_GETVolume", "fun [DSBuffer] I"),
        aliasRow(sound, "asSndGetFrequency", "_GETFrequency", "fun [DSBuffer] I"),
        aliasRow(sound, "asSndGetPan", "_GETPan", "fun [DSBuffer] I"),
        native<SETSoundBuffer, 3>("_SETSoundBuffer", "fun [DSBuffer S I] DSBuffer"),
        native<GETPlayPosition, 1>("_GETPlayPosition", "fun [DSBuffer] I"),
        native<GETWritePosition, 1>("_GETWritePosition", "fun [DSBuffer] I"),
        native<SETPlayPosition, 2>("_SETPlayPosition", "fun [DSBuffer I] DSBuffer"),
    };
    return rows;
}
