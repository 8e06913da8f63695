#include "scene/natives/interpolation_natives.h"

#include "host/args.h"
#include "host/float_int.h"
#include "host/tuple_args.h"
#include "host/units.h"
#include "math/kquat.h"

using tark::IntValue;

namespace {

// The three values of the two triples and the blend factor, all taken off
// the stack. Only the triples are tested: a nil field reads as the integer
// -1 (a NaN in the float forms), a nil integer factor as -1, so 1.0.
struct Blend {
    float a[3], b[3];
    float f;
};

bool takeBlend(Machine* m, bool floats, Blend* out) {
    Word args[3];
    takeAllArgs(m, args, 3);
    Word a[3], b[3];
    if (!tupleArg(m, args[0], 3, a) || !tupleArg(m, args[1], 3, b)) return false;
    for (int i = 0; i < 3; i++) {
        out->a[i] = floats ? floatArg(a[i]) : static_cast<float>(intArg(a[i]));
        out->b[i] = floats ? floatArg(b[i]) : static_cast<float>(intArg(b[i]));
    }
    // The integer factor counts its low eight bits: 255 is 1.0, 256 is 0.0.
    out->f = floats ? floatArg(args[2]) : blendToEngine(intArg(args[2]));
    return true;
}

float lerp(float a, float b, float f) { return (1.0f - f) * a + f * b; }

// Triples of (about X, about Y, about Z), unlike the node angle natives.
KVector3 interpolatedAngles(const Blend& t, bool floats) {
    auto degrees = [floats](float v) {
        return floats ? angleFToEngine(v) : scaled(v, units::kTurnToDegrees);
    };
    const KVector3 from(degrees(t.a[0]), degrees(t.a[1]), degrees(t.a[2]));
    const KVector3 to(degrees(t.b[0]), degrees(t.b[1]), degrees(t.b[2]));
    return InterpolateAnglesYXZ(from, to, t.f);
}

}  // namespace

int M3interpVec(Machine* m) {
    Blend t;
    if (!takeBlend(m, false, &t)) return pushAnswer(m, NIL_VALUE);
    return pushTuple(m, {scriptIntWord(ScriptRoundHalfUp(lerp(t.a[0], t.b[0], t.f))),
                         scriptIntWord(ScriptRoundHalfUp(lerp(t.a[1], t.b[1], t.f))),
                         scriptIntWord(ScriptRoundHalfUp(lerp(t.a[2], t.b[2], t.f)))});
}

int M3interpVecF(Machine* m) {
    Blend t;
    if (!takeBlend(m, true, &t)) return pushAnswer(m, NIL_VALUE);
    return pushTuple(
        m, {floatAnswer(lerp(t.a[0], t.b[0], t.f)), floatAnswer(lerp(t.a[1], t.b[1], t.f)),
            floatAnswer(lerp(t.a[2], t.b[2], t.f))});
}

int M3interpAng(Machine* m) {
    Blend t;
    if (!takeBlend(m, false, &t)) return pushAnswer(m, NIL_VALUE);
    const KVector3 r = interpolatedAngles(t, false);
    return pushTuple(m, {scriptIntWord(angleToScript(r.x)), scriptIntWord(angleToScript(r.y)),
                         scriptIntWord(angleToScript(r.z))});
}

int M3interpAngF(Machine* m) {
    Blend t;
    if (!takeBlend(m, true, &t)) return pushAnswer(m, NIL_VALUE);
    const KVector3 r = interpolatedAngles(t, true);
    return pushTuple(m, {floatAnswer(angleFToScript(r.x)), floatAnswer(angleFToScript(r.y)),
                         floatAnswer(angleFToScript(r.z))});
}

namespace {

const NativeRow kInterpolationNativeRows[] = {
    native("M3interpVec", M3interpVec, 3, "fun [[I I I] [I I I] I] [I I I]"),
    native("M3interpVecF", M3interpVecF, 3, "fun [[F F F] [F F F] F] [F F F]"),
    native("M3interpAng", M3interpAng, 3, "fun [[I I I] [I I I] I] [I I I]"),
    native("M3interpAngF", M3interpAngF, 3, "fun [[F F F] [F F F] F] [F F F]"),
};

}  // namespace

NativeRows interpolationNativeRows() { return kInterpolationNativeRows; }
