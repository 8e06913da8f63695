#include "sound/natives/tdsound_buffer3d_natives.h"

#include <cstdint>

#include "host/native_args.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_settings.h"
#include "sound/sound_buffer.h"

using tark::IntValue;

namespace {

// The 3D interface of a DSBuffer's device buffer: a kind of
// NativeArgs::object.
struct Buffer3DKind {
    ds::Buffer3D* Of(Machine* m, Word value) const {
        SoundBuffer* b = kDeviceSoundBuffers.Of(m, value);
        return b ? b->ds3dBuffer : nullptr;
    }
};
constexpr Buffer3DKind kBuffers3D{};

// A non-negative integer argument.
bool countArg(const NativeArgs& a, int i, std::uint32_t* out) {
    std::int32_t v = 0;
    if (!a.checkInt(i, &v) || v < 0) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

int SETMinDistance(Machine* m) {
    return tdsound::setFloat(m, kBuffers3D, &ds::Buffer3D::setMinDistance);
}
int SETMaxDistance(Machine* m) {
    return tdsound::setFloat(m, kBuffers3D, &ds::Buffer3D::setMaxDistance);
}

int SETOperationMode(Machine* m) {
    NativeArgs a(m, 2);
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::uint32_t mode = 0;
    if (!b || !countArg(a, 1, &mode)) return a.refuse();
    return tdsound::answerSet(a, b->setMode(mode, ds::APPLY_DEFERRED));
}

int SETPosition3D(Machine* m) {
    return tdsound::setVector(m, kBuffers3D, &ds::Buffer3D::setPosition);
}
int SETVelocity3D(Machine* m) {
    return tdsound::setVector(m, kBuffers3D, &ds::Buffer3D::setVelocity);
}

int SETConeAngles(Machine* m) {
    NativeArgs a(m, 3);
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::uint32_t inside = 0, outside = 0;
    if (!b || !countArg(a, 1, &inside) || !countArg(a, 2, &outside)) return a.refuse();
    return tdsound::answerSet(a, b->setConeAngles(inside, outside, ds::APPLY_DEFERRED));
}

int SETConeOrientation(Machine* m) {
    return tdsound::setVector(m, kBuffers3D, &ds::Buffer3D::setConeOrientation);
}

int SETConeOutsideVolume(Machine* m) {
    NativeArgs a(m, 2);
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::int32_t volume = 0;
    if (!b || !a.checkInt(1, &volume)) return a.refuse();
    return tdsound::answerSet(a, b->setConeOutsideVolume(volume, ds::APPLY_DEFERRED));
}

int GETMinDistance(Machine* m) {
    return tdsound::getFloat(m, kBuffers3D, &ds::Buffer3D::getMinDistance);
}
int GETMaxDistance(Machine* m) {
    return tdsound::getFloat(m, kBuffers3D, &ds::Buffer3D::getMaxDistance);
}

int GETOperationMode(Machine* m) {
    NativeArgs a(m, 1);
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::uint32_t mode = 0;
    if (!b || kern::failed(b->getMode(&mode))) return a.refuse();
    return a.answerInt(static_cast<std::int32_t>(mode));
}

int GETPosition3D(Machine* m) {
    return tdsound::getVector(m, kBuffers3D, &ds::Buffer3D::getPosition);
}
int GETVelocity3D(Machine* m) {
    return tdsound::getVector(m, kBuffers3D, &ds::Buffer3D::getVelocity);
}

int GETConeAngles(Machine* m) {
    NativeArgs a(m, 1);
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::uint32_t inside = 0, outside = 0;
    if (!b || kern::failed(b->getConeAngles(&inside, &outside))) return a.refuse();
    // Outside first: the reverse of the setter's order.
    return a.answerTuple({IntValue(static_cast<std::int32_t>(outside)),
                          IntValue(static_cast<std::int32_t>(inside))});
}

int GETConeOrientation(Machine* m) {
    return tdsound::getVector(m, kBuffers3D, &ds::Buffer3D::getConeOrientation);
}

int GETConeOutsideVolume(Machine* m) {
    NativeArgs a(m, 1);
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::int32_t volume = 0;
    if (!b || kern::failed(b->getConeOutsideVolume(&volume))) return a.refuse();
    return a.answerInt(volume);
}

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
