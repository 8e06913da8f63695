/*
 * Blends two triples by a factor, either component by component or as orientations, each in an
 * integer and a float form. All four natives read their arguments through readBlend into a Blend
 * of floats and refuse when it fails. The vector pair then applies lerp, while the angle pair goes
 * through interpolatedAngles, which works in degrees, and converts the result back to the script's
 * unit.
 */
#include "host/float_int.h"
#include "host/native_args.h"
#include "host/native_table.h"
#include "host/units.h"
#include "math/kquat.h"
#include "scene_natives/engine_rows.h"

namespace {

// The three values of the two triples and the blend factor. Only the
// triples are tested: a nil field reads as the integer -1 (a NaN in the
// float forms), a nil integer factor as -1, so 1.0.
struct Blend {
    // Left unset until readBlend answers true, so a caller must return on false before using any
    // of them.
    float a[3], b[3];
    float f;
};

template <class Vector>
bool readTriples(const NativeArgs& a, Blend* out) {
    Vector va, vb;
    // Both triples are read before anything is stored: when either is missing, out stays
    // untouched.
    if (!a.vector(0, &va) || !a.vector(1, &vb)) return false;
    const Vector* from[2] = {&va, &vb};
    float* to[2] = {out->a, out->b};
    for (int k = 0; k < 2; k++) {
        to[k][0] = static_cast<float>(from[k]->x);
        to[k][1] = static_cast<float>(from[k]->y);
        to[k][2] = static_cast<float>(from[k]->z);
    }
    return true;
}

bool readBlend(const NativeArgs& a, bool floats, Blend* out) {
    // The flag picks the vector type here and the factor's reading below; the two must agree,
    // since integer and float words are read differently.
    if (floats ? !readTriples<ScriptVectorF>(a, out) : !readTriples<ScriptVector>(a, out))
        return false;
    // The integer factor counts its low eight bits: 255 is 1.0, 256 is 0.0.
    out->f = floats ? a.rawFloat(2) : blendToEngine(a.rawInt(2));
    return true;
}

// Weighting both ends gives exactly a at 0 and exactly b at 1 for finite values. From 10 to 20, a
// factor of 0.25 gives 7.5 + 5 = 12.5, and 1.5 gives -5 + 30 = 25, past the second value.
float lerp(float a, float b, float f) { return (1.0f - f) * a + f * b; }

// Triples of (about X, about Y, about Z), unlike the node angle natives.
KVector3 interpolatedAngles(const Blend& t, bool floats) {
    // Both forms become degrees before blending, so one rotation routine serves integers and
    // radians alike; the caller must convert the result back with the matching inverse.
    auto degrees = [floats](float v) {
        return floats ? angleFToEngine(v) : scaled(v, units::kTurnToDegrees);
    };
    const KVector3 from(degrees(t.a[0]), degrees(t.a[1]), degrees(t.a[2]));
    const KVector3 to(degrees(t.b[0]), degrees(t.b[1]), degrees(t.b[2]));
    return InterpolateAnglesYXZ(from, to, t.f);
}

int M3interpVec(NativeArgs& a) {
    Blend t;
    if (!readBlend(a, false, &t)) return a.refuse();
    // The blend runs in floats and is rounded only at the end: 10 to 20 at factor 0 answers 10, at
    // 255 answers 20.
    return a.answerTuple({scriptIntWord(ScriptRoundHalfUp(lerp(t.a[0], t.b[0], t.f))),
                          scriptIntWord(ScriptRoundHalfUp(lerp(t.a[1], t.b[1], t.f))),
                          scriptIntWord(ScriptRoundHalfUp(lerp(t.a[2], t.b[2], t.f)))});
}

int M3interpVecF(NativeArgs& a) {
    Blend t;
    if (!readBlend(a, true, &t)) return a.refuse();
    return a.answerTuple({floatAnswer(lerp(t.a[0], t.b[0], t.f)),
                          floatAnswer(lerp(t.a[1], t.b[1], t.f)),
                          floatAnswer(lerp(t.a[2], t.b[2], t.f))});
}

int M3interpAng(NativeArgs& a) {
    Blend t;
    if (!readBlend(a, false, &t)) return a.refuse();
    // The flag must match the one given to readBlend, or the triples would be scaled from the
    // wrong unit.
    const KVector3 r = interpolatedAngles(t, false);
    return a.answerTuple({scriptIntWord(angleToScript(r.x)), scriptIntWord(angleToScript(r.y)),
                          scriptIntWord(angleToScript(r.z))});
}

int M3interpAngF(NativeArgs& a) {
    Blend t;
    if (!readBlend(a, true, &t)) return a.refuse();
    const KVector3 r = interpolatedAngles(t, true);
    return a.answerTuple({floatAnswer(angleFToScript(r.x)), floatAnswer(angleFToScript(r.y)),
                          floatAnswer(angleFToScript(r.z))});
}

const NativeRow kInterpolationNativeRows[] = {
    native<M3interpVec, 3, AnswerForm::Pushed>(
        "M3interpVec", "fun [[I I I] [I I I] I] [I I I]",
        "Takes no session: answers the triple blended from the first (factor 0) to the second "
        "(factor 255), each component separately, rounded. Only the factor's low eight bits count: "
        "256 is 0 again."),
    native<M3interpVecF, 3, AnswerForm::Pushed>(
        "M3interpVecF", "fun [[F F F] [F F F] F] [F F F]",
        "Takes no session: answers the triple blended from the first (factor 0.0) to the second "
        "(1.0), each component separately; a factor beyond 0.0 to 1.0 extrapolates."),
    native<M3interpAng, 3, AnswerForm::Pushed>(
        "M3interpAng", "fun [[I I I] [I I I] I] [I I I]",
        "Takes no session: answers the orientation blended along the shortest turn from the first "
        "(factor 0) to the second (factor 255, low eight bits only). The triples are in the order "
        "[about X, about Y, about Z], unlike M3getObjAng's [about Y, about X, about Z]: swap the "
        "first two."),
    native<M3interpAngF, 3, AnswerForm::Pushed>(
        "M3interpAngF", "fun [[F F F] [F F F] F] [F F F]",
        "Takes no session: answers the orientation blended along the shortest turn from the first "
        "(factor 0.0) to the second (1.0), triples in radians in the order [about X, about Y, "
        "about Z], unlike M3getObjAngF's: swap the first two."),
};

}  // namespace

NativeRows interpolationNativeRows() { return kInterpolationNativeRows; }
