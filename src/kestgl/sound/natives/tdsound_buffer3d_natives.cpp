#include "sound/natives/tdsound_buffer3d_natives.h"

#include <cstdint>

#include "host/args.h"
#include "host/tuple_args.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_settings.h"
#include "sound/sound_buffer.h"

using tark::FloatValue;
using tark::IntValue;

namespace {

ds::Buffer3D* buffer3DOf(Machine* m, Word value) {
    SoundBuffer* b = deviceSoundBufferOf(m, value);
    return b ? b->ds3dBuffer : nullptr;
}

// A non-negative integer argument.
bool countArg(Word w, std::uint32_t* out) {
    long long v = 0;
    if (!checkedIntArg(w, &v) || v < 0) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

int SETMinDistance(Machine* m) {
    return tdsound::setFloat<buffer3DOf>(m, &ds::Buffer3D::setMinDistance);
}
int SETMaxDistance(Machine* m) {
    return tdsound::setFloat<buffer3DOf>(m, &ds::Buffer3D::setMaxDistance);
}

int SETOperationMode(Machine* m) {
    Word a[2];
    takeArgs(m, a, 2);
    ds::Buffer3D* b = buffer3DOf(m, a[0]);
    std::uint32_t mode = 0;
    if (!b || !countArg(a[1], &mode)) return answerNil(m);
    return tdsound::answerSet(m, b->setMode(mode, ds::APPLY_DEFERRED));
}

int SETPosition3D(Machine* m) {
    return tdsound::setVector<buffer3DOf>(m, &ds::Buffer3D::setPosition);
}
int SETVelocity3D(Machine* m) {
    return tdsound::setVector<buffer3DOf>(m, &ds::Buffer3D::setVelocity);
}

int SETConeAngles(Machine* m) {
    Word a[3];
    takeArgs(m, a, 3);
    ds::Buffer3D* b = buffer3DOf(m, a[0]);
    std::uint32_t inside = 0, outside = 0;
    if (!b || !countArg(a[1], &inside) || !countArg(a[2], &outside)) return answerNil(m);
    return tdsound::answerSet(m, b->setConeAngles(inside, outside, ds::APPLY_DEFERRED));
}

int SETConeOrientation(Machine* m) {
    return tdsound::setVector<buffer3DOf>(m, &ds::Buffer3D::setConeOrientation);
}

int SETConeOutsideVolume(Machine* m) {
    Word a[2];
    takeArgs(m, a, 2);
    ds::Buffer3D* b = buffer3DOf(m, a[0]);
    long long volume = 0;
    if (!b || !checkedIntArg(a[1], &volume)) return answerNil(m);
    return tdsound::answerSet(
        m, b->setConeOutsideVolume(static_cast<std::int32_t>(volume), ds::APPLY_DEFERRED));
}

int GETMinDistance(Machine* m) {
    return tdsound::getFloat<buffer3DOf>(m, &ds::Buffer3D::getMinDistance);
}
int GETMaxDistance(Machine* m) {
    return tdsound::getFloat<buffer3DOf>(m, &ds::Buffer3D::getMaxDistance);
}

int GETOperationMode(Machine* m) {
    ds::Buffer3D* b = buffer3DOf(m, Host().HostGetStack(m, 0));
    std::uint32_t mode = 0;
    if (!b || kern::failed(b->getMode(&mode))) return answerNil(m);
    return answerInt(m, static_cast<std::int32_t>(mode));
}

int GETPosition3D(Machine* m) {
    return tdsound::getVector<buffer3DOf>(m, &ds::Buffer3D::getPosition);
}
int GETVelocity3D(Machine* m) {
    return tdsound::getVector<buffer3DOf>(m, &ds::Buffer3D::getVelocity);
}

int GETConeAngles(Machine* m) {
    ds::Buffer3D* b = buffer3DOf(m, Host().HostGetStack(m, 0));
    std::uint32_t inside = 0, outside = 0;
    if (!b || kern::failed(b->getConeAngles(&inside, &outside))) return answerNil(m);
    // Outside first: the reverse of the setter's order.
    return answerTuple(m, {IntValue(static_cast<std::int32_t>(outside)),
                           IntValue(static_cast<std::int32_t>(inside))});
}

int GETConeOrientation(Machine* m) {
    return tdsound::getVector<buffer3DOf>(m, &ds::Buffer3D::getConeOrientation);
}

int GETConeOutsideVolume(Machine* m) {
    ds::Buffer3D* b = buffer3DOf(m, Host().HostGetStack(m, 0));
    std::int32_t volume = 0;
    if (!b || kern::failed(b->getConeOutsideVolume(&volume))) return answerNil(m);
    return answerInt(m, volume);
}

namespace {

const NativeRow kTdsound3DRows[] = {
    native("_SETMinDistance", SETMinDistance, 2, "fun [DSBuffer F] DSBuffer"),
    native("_SETMaxDistance", SETMaxDistance, 2, "fun [DSBuffer F] DSBuffer"),
    native("_SETOperationMode", SETOperationMode, 2, "fun [DSBuffer I] DSBuffer"),
    native("_SETPosition3D", SETPosition3D, 4, "fun [DSBuffer F F F] DSBuffer"),
    native("_SETVelocity3D", SETVelocity3D, 4, "fun [DSBuffer F F F] DSBuffer"),
    native("_SETConeAngles", SETConeAngles, 3, "fun [DSBuffer I I] DSBuffer"),
    native("_SETConeOrientation", SETConeOrientation, 4, "fun [DSBuffer F F F] DSBuffer"),
    native("_SETConeOutsideVolume", SETConeOutsideVolume, 2, "fun [DSBuffer I] DSBuffer"),
    // Distances are floats: the types say so.
    native("_GETMinDistance", GETMinDistance, 1, "fun [DSBuffer] F"),
    native("_GETMaxDistance", GETMaxDistance, 1, "fun [DSBuffer] F"),
    native("_GETOperationMode", GETOperationMode, 1, "fun [DSBuffer] I"),
    native("_GETPosition3D", GETPosition3D, 1, "fun [DSBuffer] [F F F]"),
    native("_GETVelocity3D", GETVelocity3D, 1, "fun [DSBuffer] [F F F]"),
    native("_GETConeAngles", GETConeAngles, 1, "fun [DSBuffer] [I I]"),
    native("_GETConeOrientation", GETConeOrientation, 1, "fun [DSBuffer] [F F F]"),
    native("_GETConeOutsideVolume", GETConeOutsideVolume, 1, "fun [DSBuffer] I"),
};

}  // namespace

NativeRows tdsoundBuffer3DRows() { return kTdsound3DRows; }
