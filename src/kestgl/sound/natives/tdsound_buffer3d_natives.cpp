/*
 * Natives that set and read the 3D parameters of a DSBuffer. Each finds the buffer's 3D interface
 * through kBuffers3D and refuses when there is none. Float and vector parameters go through the
 * shared helpers of tdsound_settings.h, which take the interface method to call; integer
 * parameters are checked here. Setters pass their values on as deferred, so a script must call
 * _COMMITSoundSettings on a listener before they are heard or the getters answer them.
 */
#include <cstdint>

#include "host/native_args.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_rows.h"
#include "sound/natives/tdsound_settings.h"
#include "sound/sound_buffer.h"

using tark::IntValue;

namespace {

// The 3D interface of a DSBuffer's device buffer: a kind of
// NativeArgs::object.
struct Buffer3DKind {
    // Resolves in two steps: first the live sound with a device buffer, then its 3D interface,
    // which is null for a buffer made without 3D control. Natives therefore have one null test to
    // make for a dead value, a missing device buffer and a missing 3D interface.
    ds::Buffer3D* Of(Machine* m, Word value) const {
        SoundBuffer* b = kDeviceSoundBuffers.Of(m, value);
        return b ? b->ds3dBuffer : nullptr;
    }
};
// The kind holds no data, so one constant serves all the natives here.
constexpr Buffer3DKind kBuffers3D{};

// A non-negative integer argument.
bool countArg(const NativeArgs& a, int i, std::uint32_t* out) {
    std::int32_t v = 0;
    // The sign is tested before the cast: -1 would otherwise turn into 4294967295. On failure out
    // is not written.
    if (!a.checkInt(i, &v) || v < 0) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

int SETMinDistance(NativeArgs& a) {
    // The helper gets the kind that finds the interface and the method to call on it, so the
    // natives for minimum and maximum distance differ only in the member pointer.
    return tdsound::setFloat(a, kBuffers3D, &ds::Buffer3D::setMinDistance);
}
int SETMaxDistance(NativeArgs& a) {
    return tdsound::setFloat(a, kBuffers3D, &ds::Buffer3D::setMaxDistance);
}

int SETOperationMode(NativeArgs& a) {
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::uint32_t mode = 0;
    // Only the sign is checked here. A mode above 2 reaches the device, and its result decides
    // what answerSet answers.
    if (!b || !countArg(a, 1, &mode)) return a.refuse();
    // APPLY_DEFERRED keeps the value waiting until the listener commits, so several parameters can
    // change at the same moment.
    return tdsound::answerSet(a, b->setMode(mode, ds::APPLY_DEFERRED));
}

int SETPosition3D(NativeArgs& a) {
    // The three floats are arguments 1 to 3, after the buffer, which is why the row counts four
    // arguments.
    return tdsound::setVector(a, kBuffers3D, &ds::Buffer3D::setPosition);
}
int SETVelocity3D(NativeArgs& a) {
    return tdsound::setVector(a, kBuffers3D, &ds::Buffer3D::setVelocity);
}

int SETConeAngles(NativeArgs& a) {
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::uint32_t inside = 0, outside = 0;
    // Both angles are read before the device is called, so a bad second one does not leave the
    // first one set. Angles above 360 pass this test and are left to the device.
    if (!b || !countArg(a, 1, &inside) || !countArg(a, 2, &outside)) return a.refuse();
    // Inside goes first here, while the getter answers outside first: after (buffer, 30, 90) and a
    // commit, _GETConeAngles answers [90 30].
    return tdsound::answerSet(a, b->setConeAngles(inside, outside, ds::APPLY_DEFERRED));
}

int SETConeOrientation(NativeArgs& a) {
    return tdsound::setVector(a, kBuffers3D, &ds::Buffer3D::setConeOrientation);
}

int SETConeOutsideVolume(NativeArgs& a) {
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::int32_t volume = 0;
    // Read with checkInt and not countArg, because the values of this scale are zero or negative:
    // -600 stands for 6 decibels less outside the cone.
    if (!b || !a.checkInt(1, &volume)) return a.refuse();
    return tdsound::answerSet(a, b->setConeOutsideVolume(volume, ds::APPLY_DEFERRED));
}

int GETMinDistance(NativeArgs& a) {
    // Reads the committed value: after _SETMinDistance to 5.0 on a new buffer this still answers
    // 1.0 until _COMMITSoundSettings runs.
    return tdsound::getFloat(a, kBuffers3D, &ds::Buffer3D::getMinDistance);
}
int GETMaxDistance(NativeArgs& a) {
    return tdsound::getFloat(a, kBuffers3D, &ds::Buffer3D::getMaxDistance);
}

int GETOperationMode(NativeArgs& a) {
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::uint32_t mode = 0;
    // The null test comes first and guards the call. A failed read is refused, so the 0 that mode
    // starts with is not mistaken for the normal mode.
    if (!b || kern::failed(b->getMode(&mode))) return a.refuse();
    return a.answerInt(static_cast<std::int32_t>(mode));
}

int GETPosition3D(NativeArgs& a) {
    // Answers a tuple of three floats, in the same axes and order the setter takes, so a script
    // can hand the values straight back.
    return tdsound::getVector(a, kBuffers3D, &ds::Buffer3D::getPosition);
}
int GETVelocity3D(NativeArgs& a) {
    return tdsound::getVector(a, kBuffers3D, &ds::Buffer3D::getVelocity);
}

int GETConeAngles(NativeArgs& a) {
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::uint32_t inside = 0, outside = 0;
    // One call fills both angles, so the pair comes from a single reading of the device.
    if (!b || kern::failed(b->getConeAngles(&inside, &outside))) return a.refuse();
    // Outside first: the reverse of the setter's order.
    return a.answerTuple({IntValue(static_cast<std::int32_t>(outside)),
                          IntValue(static_cast<std::int32_t>(inside))});
}

int GETConeOrientation(NativeArgs& a) {
    return tdsound::getVector(a, kBuffers3D, &ds::Buffer3D::getConeOrientation);
}

int GETConeOutsideVolume(NativeArgs& a) {
    ds::Buffer3D* b = a.object(0, kBuffers3D);
    std::int32_t volume = 0;
    if (!b || kern::failed(b->getConeOutsideVolume(&volume))) return a.refuse();
    // Passed on in the device's scale with its sign, so the answer can be given to
    // _SETConeOutsideVolume unchanged.
    return a.answerInt(volume);
}

// The number after each function is its argument count with the buffer included: 1 for the
// getters, 2 for a single value, 3 for the two angles and 4 for a vector. It must agree with the
// highest argument index the function reads and with the script type beside it.
const NativeRow kTdsound3DRows[] = {
    native<SETMinDistance, 2>(
        "_SETMinDistance", "fun [DSBuffer F] DSBuffer",
        "Sets the 3D buffer's minimum distance, within which it plays at full volume, in the "
        "device's units (default 1.0; it must be above 0). Like every 3D setter it is heard, and "
        "read back, from the next _COMMITSoundSettings. Answers the buffer; nil for a buffer "
        "without 3D control or a value the device refuses."),
    native<SETMaxDistance, 2>(
        "_SETMaxDistance", "fun [DSBuffer F] DSBuffer",
        "Sets the maximum distance, beyond which the sound fades no more (or is muted, for a "
        "buffer made with flag 4), in the device's units (default 1e9; above 0); from the next "
        "_COMMITSoundSettings. Answers the buffer; nil as _SETMinDistance."),
    native<SETOperationMode, 2>(
        "_SETOperationMode", "fun [DSBuffer I] DSBuffer",
        "Sets the 3D mode: 0 normal (placed in the listener's world, the default), 1 head-relative "
        "(its position counts from the listener, turning with it), 2 no 3D processing (a plain "
        "sound); from the next _COMMITSoundSettings. Answers the buffer; nil for another value."),
    native<SETPosition3D, 4>(
        "_SETPosition3D", "fun [DSBuffer F F F] DSBuffer",
        "Sets the buffer's position (x, y, z) in the device's units and axes, as given (no z "
        "reversal or hundredths here); from the next _COMMITSoundSettings. Answers the buffer; nil "
        "for a value that is not finite."),
    native<SETVelocity3D, 4>(
        "_SETVelocity3D", "fun [DSBuffer F F F] DSBuffer",
        "Sets the buffer's velocity (x, y, z) in the device's units per second, which the device "
        "keeps: it moves nothing and no Doppler shift is mixed. From the next "
        "_COMMITSoundSettings; answers the buffer, nil for a value that is not finite."),
    native<SETConeAngles, 3>(
        "_SETConeAngles", "fun [DSBuffer I I] DSBuffer",
        "Sets the sound cone's inside and outside angles in degrees, 0..360 (360 and 360, no cone, "
        "by default); from the next _COMMITSoundSettings. Answers the buffer; nil for an angle "
        "outside 0..360. _GETConeAngles answers them the other way round."),
    native<SETConeOrientation, 4>(
        "_SETConeOrientation", "fun [DSBuffer F F F] DSBuffer",
        "Sets the direction (x, y, z) the sound cone points to, in the device's axes; from the "
        "next _COMMITSoundSettings. Answers the buffer."),
    native<SETConeOutsideVolume, 2>(
        "_SETConeOutsideVolume", "fun [DSBuffer I] DSBuffer",
        "Sets the attenuation outside the sound cone in hundredths of a decibel, -10000 (silent) "
        "to 0 (none, the default): the device's own scale, not the 0..100 of as3dSndSetCone. From "
        "the next _COMMITSoundSettings; answers the buffer, nil for a value outside -10000..0."),
    // Distances are floats: the types say so.
    native<GETMinDistance, 1>("_GETMinDistance", "fun [DSBuffer] F",
                              "Answers the committed minimum distance in the device's units."),
    native<GETMaxDistance, 1>(
        "_GETMaxDistance", "fun [DSBuffer] F",
        "Answers the committed maximum distance in the device's units (1e9 by default)."),
    native<GETOperationMode, 1>(
        "_GETOperationMode", "fun [DSBuffer] I",
        "Answers the committed 3D mode: 0 normal, 1 head-relative, 2 no 3D processing."),
    native<GETPosition3D, 1>(
        "_GETPosition3D", "fun [DSBuffer] [F F F]",
        "Answers the committed position [x y z] in the device's units and axes."),
    native<GETVelocity3D, 1>(
        "_GETVelocity3D", "fun [DSBuffer] [F F F]",
        "Answers the committed velocity [x y z] in the device's units per second."),
    native<GETConeAngles, 1>("_GETConeAngles", "fun [DSBuffer] [I I]",
                             "Answers the committed cone angles in degrees as [outside inside]: "
                             "the reverse of _SETConeAngles' order."),
    native<GETConeOrientation, 1>("_GETConeOrientation", "fun [DSBuffer] [F F F]",
                                  "Answers the committed direction [x y z] of the sound cone."),
    native<GETConeOutsideVolume, 1>("_GETConeOutsideVolume", "fun [DSBuffer] I",
                                    "Answers the committed attenuation outside the cone in "
                                    "hundredths of a decibel (-10000..0)."),
};

}  // namespace

NativeRows tdsoundBuffer3DRows() { return kTdsound3DRows; }
