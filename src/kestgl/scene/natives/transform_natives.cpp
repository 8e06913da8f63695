/*
 * Reads and writes a scene node's near and far range, position, angles and scale for scripts, in
 * integer and float forms. A setter resolves session and node, unpacks the value and converts it
 * to engine units; a refused argument is answered nil with the node unchanged, and success is
 * answered 0. Transform setters raise dirty instead of rebuilding localMatrix. Moves and turns
 * come in two kinds: the plain ones go through nodeRotation and follow the node's own axes, while
 * the Ext ones add directly to the stored position or angles.
 */
#include "scene/natives/transform_natives.h"

#include <bit>
#include <cmath>

#include "host/float_int.h"
#include "host/tuple_args.h"
#include "host/units.h"
#include "math/kmatrix.h"
#include "scene/scene_node.h"
#include "session/session_args.h"
#include "session/vector_units.h"

using tark::IntValue;

namespace {

// The far range that means "no limit", in float form: -20.0, what the float
// range natives take and answer for it. The word of its integer twin
// (0xFFFFFFEC) read as a float is a NaN, which every range native refuses.
constexpr Word kRangeInfinityF = 0xC1A00000u;
// Checks the bits: a set sign, an exponent of 131 - 127 = 4 and a mantissa of 1.25 give -(1.25 *
// 16) = -20.
static_assert(std::bit_cast<float>(kRangeInfinityF) == -20.0f);

// Takes (session, node, value); false, to be answered nil, when one of them
// is refused. A tuple value of `fields` fields is read into v.
bool takeNodeTuple(Machine* m, int fields, SessionArg* s, SceneNode** node, Word* v) {
    Word args[3];
    if (!takeSessionAndNode(m, args, 3, s, node)) return false;
    // On false v may be unset, so callers answer nil without looking at it.
    return tupleArg(m, args[2], fields, v);
}

// x, y and z merely carry three answers in tuple order; M3getObjAng sends its angles about Y, X
// and Z through them.
int answerInts(Machine* m, ScriptVector v) {
    return answerTuple(m, {scriptIntWord(v.x), scriptIntWord(v.y), scriptIntWord(v.z)});
}
int answerFloats(Machine* m, float a, float b, float c) {
    return answerTuple(m, {floatAnswer(a), floatAnswer(b), floatAnswer(c)});
}

// ---- ranges

// A stored squared range in hundredths, the product kept in double
// precision. A negative far range is infinite; a negative near range (only
// a scene file can store one) limits nothing, like 0.
double rangeOut(float stored) {
    // The sign test keeps the root from yielding NaN. A stored 4 is a range of 2 engine units,
    // answered as 2 * kToScript.
    return stored < 0.0f ? 0.0 : std::sqrt(static_cast<double>(stored)) * units::kToScript;
}

// Serves both range setters; the forms differ in how the words are read and in which far value
// means infinite. v holds near, then far.
int setRange(Machine* m, bool floats) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[2];
    if (!takeNodeTuple(m, 2, &s, &node, v)) return answerNil(m);
    // The float form counts whole hundredths only; -20 is its infinite mark.
    const std::int32_t nearValue = floats ? TruncateToInt(floatArg(v[0])) : intArg(v[0]);
    const std::int32_t farValue = floats ? TruncateToInt(floatArg(v[1])) : intArg(v[1]);
    const std::int32_t infinite = floats ? -20 : units::kRangeInfinity;
    // Both values are checked before either is stored, so a refused pair leaves the node as it
    // was. In the float form a far value of -5 is refused, while -20 passes as the infinite mark.
    if (nearValue < 0 || (farValue < 0 && farValue != infinite)) return answerNil(m);
    node->nearRangeSquared = rangeToEngine(nearValue);
    // The infinite mark must not go through rangeToEngine: squaring loses the sign, and the
    // getters know an infinite range by its negative stored value.
    node->farRangeSquared =
        farValue == infinite ? units::kInfiniteRangeSquared : rangeToEngine(farValue);
    return answerInt(m, 0);
}

// ---- the node's own axes

// The node's rotation alone: its local matrix without translation, divided
// by its scale. A scale of 0 (or one without a finite reciprocal) leaves no
// rotation in the matrix; the stored angles still hold it.
KMatrix nodeRotation(NodeTransform& t) {
    // The setters only raise dirty, so localMatrix may be out of date until Update has run.
    t.Update();
    const float s = t.scale;
    // Testing the reciprocal matters for tiny scales: 1e-39 is not 0, but its reciprocal exceeds
    // the largest float, about 3.4e38, and becomes infinite.
    if (s == 0.0f || !std::isfinite(s) || !std::isfinite(1.0f / s)) {
        // The stored angles are in degrees, while the matrix builder takes radians.
        return MakeRotateYXZMatrix(KVector3(scaled(t.angles.x, units::kDegreesToRadians),
                                            scaled(t.angles.y, units::kDegreesToRadians),
                                            scaled(t.angles.z, units::kDegreesToRadians)));
    }
    KMatrix r = t.localMatrix;
    // Without the translation only rotation and scale remain, and the factor below removes the
    // scale. At scale 2 the matrix doubles lengths and 0.5 undoes that, so a motion of 3 stays 3
    // instead of becoming 6.
    r.SetTrans(0.0f, 0.0f, 0.0f);
    return MatrixProduct(r, MakeScaleMatrix(1.0f / s));
}

// Turns the motion from the node's own frame into the one position is measured in. In a node
// turned 90 degrees about Y, an engine motion of (0, 0, 1) changes position.x and leaves
// position.z alone.
void moveAlongOwnAxes(NodeTransform& t, const KVector3& motion) {
    t.position += RotateVector(nodeRotation(t), motion);
    // Raised after nodeRotation has called Update, so that the matrix is rebuilt with the new
    // position.
    t.dirty = 1;
}

// The turn (radians, engine order about X, Y, Z) after the current
// orientation; the angles become the canonical triple of the result.
void turnAboutOwnAxes(NodeTransform& t, const KVector3& radians) {
    // Rotations do not commute: with the factors exchanged, the turn would be about the parent's
    // axes instead of the node's own.
    const KMatrix turned = MatrixProduct(nodeRotation(t), MakeRotateYXZMatrix(radians));
    // All three angles are replaced, so whole turns are lost: a stored 400 degrees about Z alone
    // comes back as 40, even after a turn of 0.
    t.angles = turned.GetAnglesYXZ();
    t.dirty = 1;
}

// Converts in two steps, from the script's integer angle to engine degrees and from there to
// radians.
float turnRadians(std::int32_t v) { return scaled(angleToEngine(v), units::kDegreesToRadians); }

}  // namespace

int M3setObjRange(Machine* m) { return setRange(m, false); }
int M3setObjRangeF(Machine* m) { return setRange(m, true); }

int M3getObjRange(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    // The sign is tested before rangeOut is called, because rangeOut answers 0 for a negative
    // value and an infinite range would then read as the shortest one.
    const std::int32_t farValue = node->farRangeSquared < 0.0f
                                      ? units::kRangeInfinity
                                      : ScriptRoundHalfUp(rangeOut(node->farRangeSquared));
    return answerTuple(m, {scriptIntWord(ScriptRoundHalfUp(rangeOut(node->nearRangeSquared))),
                           scriptIntWord(farValue)});
}

int M3getObjRangeF(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    // The units:: prefix matters: the constant of the same name above is a raw Word, which would
    // be converted here as an integer instead of being read as float bits.
    const float farValue = node->farRangeSquared < 0.0f
                               ? units::kRangeInfinityF
                               : static_cast<float>(rangeOut(node->farRangeSquared));
    return answerTuple(m, {floatAnswer(static_cast<float>(rangeOut(node->nearRangeSquared))),
                           floatAnswer(farValue)});
}

// Replaces the whole position, whereas M3movObjExt adds to it.
int M3setObjVec(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    node->transform.position = vectorToEngine(intArg(v[0]), intArg(v[1]), intArg(v[2]));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

// Differs from M3setObjVec only in reading float words and in the matching conversion, so a change
// to one usually belongs in both.
int M3setObjVecF(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    node->transform.position = vectorFToEngine(floatArg(v[0]), floatArg(v[1]), floatArg(v[2]));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

// Reads the stored position and not the matrix, so a pending dirty flag makes no difference here.
int M3getObjVec(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    return answerInts(m, vectorToScript(node->transform.position));
}

int M3getObjVecF(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    const ScriptVectorF v = vectorFToScript(node->transform.position);
    return answerFloats(m, v.x, v.y, v.z);
}

// Stores the angles without going through a matrix, so they are not replaced by an equivalent
// triple as they are after M3rotateObj.
int M3setObjAng(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    node->transform.angles = anglesToEngine(intArg(v[0]), intArg(v[1]), intArg(v[2]));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

int M3setObjAngF(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    node->transform.angles = anglesFToEngine(floatArg(v[0]), floatArg(v[1]), floatArg(v[2]));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

int M3getObjAng(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    const ScriptAngles a = anglesToScript(node->transform.angles);
    // Scripts get the angles about Y, X and Z in that order, unlike the x, y, z order of the
    // stored vector.
    return answerInts(m, {a.aboutY, a.aboutX, a.aboutZ});
}

int M3getObjAngF(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    const ScriptAnglesF a = anglesFToScript(node->transform.angles);
    return answerFloats(m, a.aboutY, a.aboutX, a.aboutZ);
}

int M3setObjScale(Machine* m) {
    Word args[3];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 3, &s, &node)) return answerNil(m);
    // An integer -1 reads as nil.
    long long v = 0;
    // A refusal leaves the scale as it was. So -1 cannot be set as a scale, while 0 can, and
    // nodeRotation has its own path for that.
    if (tark::IsNilOrMinusOne(args[2]) || !checkedIntArg(args[2], &v)) return answerNil(m);
    node->transform.scale = scaleToEngine(static_cast<std::int32_t>(v));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

int M3setObjScaleF(Machine* m) {
    Word args[3];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 3, &s, &node)) return answerNil(m);
    // Tested on the raw word, before its bits are read as a float.
    if (tark::IsNilOrMinusOne(args[2])) return answerNil(m);
    node->transform.scale = scaleFToEngine(floatArg(args[2]));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

int M3getObjScale(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    return answerInt(m, scaleToScript(node->transform.scale));
}

int M3getObjScaleF(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    // floatAnswer already yields a finished word, hence answerWord; answerInt would take those
    // bits for a number.
    return answerWord(m, floatAnswer(scaleFToScript(node->transform.scale)));
}

// The direction depends on the current angles, so moving and then turning ends elsewhere than
// turning and then moving.
int M3movObj(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    moveAlongOwnAxes(node->transform, vectorToEngine(intArg(v[0]), intArg(v[1]), intArg(v[2])));
    return answerInt(m, 0);
}

int M3movObjF(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    moveAlongOwnAxes(node->transform,
                     vectorFToEngine(floatArg(v[0]), floatArg(v[1]), floatArg(v[2])));
    return answerInt(m, 0);
}

// Composes the turn with the current orientation through matrices, and so rewrites all three
// stored angles even when only one field is non-zero.
int M3rotateObj(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    // Script order [about Y, about X, about Z].
    turnAboutOwnAxes(node->transform, KVector3(turnRadians(intArg(v[1])), turnRadians(intArg(v[0])),
                                               turnRadians(intArg(v[2]))));
    return answerInt(m, 0);
}

int M3rotateObjF(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    // Float turns are taken as radians and skip turnRadians. Fields 0 and 1 change places as in
    // the integer form, because the engine order starts with X.
    turnAboutOwnAxes(node->transform, KVector3(floatArg(v[1]), floatArg(v[0]), floatArg(v[2])));
    return answerInt(m, 0);
}

// Adds along the axes position is measured in: the node's angles and scale play no part, and no
// matrix has to be brought up to date first.
int M3movObjExt(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    node->transform.position += vectorToEngine(intArg(v[0]), intArg(v[1]), intArg(v[2]));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

int M3movObjExtF(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    node->transform.position += vectorFToEngine(floatArg(v[0]), floatArg(v[1]), floatArg(v[2]));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

// Sums angle by angle instead of composing rotations: 350 degrees about Y plus 20 is stored as
// 370, where M3rotateObj would store a canonical triple.
int M3rotateObjExt(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    // Each angle on its own, never brought into a range.
    node->transform.angles += anglesToEngine(intArg(v[0]), intArg(v[1]), intArg(v[2]));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

// Unlike M3rotateObjF, which uses its radians as they stand, this passes the increments through
// anglesFToEngine, the conversion M3setObjAngF uses.
int M3rotateObjExtF(Machine* m) {
    SessionArg s;
    SceneNode* node = nullptr;
    Word v[3];
    if (!takeNodeTuple(m, 3, &s, &node, v)) return answerNil(m);
    node->transform.angles += anglesFToEngine(floatArg(v[0]), floatArg(v[1]), floatArg(v[2]));
    node->transform.dirty = 1;
    return answerInt(m, 0);
}

namespace {

// Setters and movers declare 3 arguments, matching the three words they take, and getters declare
// 2. The integer constant is wrapped by IntValue, while the float one is already a word holding
// float bits.
const NativeRow kTransformNativeRows[] = {
    constant("RANGE_INFINITY", tark::IntValue(-10), "I"),
    constant("RANGE_INFINITY_F", kRangeInfinityF, "F"),
    native("M3setObjRange", M3setObjRange, 3, "fun [S3d H3d [I I]] I"),
    native("M3getObjRange", M3getObjRange, 2, "fun [S3d H3d] [I I]"),
    native("M3setObjRangeF", M3setObjRangeF, 3, "fun [S3d H3d [F F]] I"),
    native("M3getObjRangeF", M3getObjRangeF, 2, "fun [S3d H3d] [F F]"),
    native("M3setObjVec", M3setObjVec, 3, "fun [S3d H3d [I I I]] I"),
    native("M3setObjVecF", M3setObjVecF, 3, "fun [S3d H3d [F F F]] I"),
    native("M3getObjVec", M3getObjVec, 2, "fun [S3d H3d] [I I I]"),
    native("M3getObjVecF", M3getObjVecF, 2, "fun [S3d H3d] [F F F]"),
    native("M3setObjAng", M3setObjAng, 3, "fun [S3d H3d [I I I]] I"),
    native("M3setObjAngF", M3setObjAngF, 3, "fun [S3d H3d [F F F]] I"),
    native("M3getObjAng", M3getObjAng, 2, "fun [S3d H3d] [I I I]"),
    native("M3getObjAngF", M3getObjAngF, 2, "fun [S3d H3d] [F F F]"),
    native("M3setObjScale", M3setObjScale, 3, "fun [S3d H3d I] I"),
    native("M3setObjScaleF", M3setObjScaleF, 3, "fun [S3d H3d F] I"),
    native("M3getObjScale", M3getObjScale, 2, "fun [S3d H3d] I"),
    native("M3getObjScaleF", M3getObjScaleF, 2, "fun [S3d H3d] F"),
    native("M3movObj", M3movObj, 3, "fun [S3d H3d [I I I]] I"),
    native("M3movObjF", M3movObjF, 3, "fun [S3d H3d [F F F]] I"),
    native("M3rotateObj", M3rotateObj, 3, "fun [S3d H3d [I I I]] I"),
    native("M3rotateObjF", M3rotateObjF, 3, "fun [S3d H3d [F F F]] I"),
    native("M3movObjExt", M3movObjExt, 3, "fun [S3d H3d [I I I]] I"),
    native("M3movObjExtF", M3movObjExtF, 3, "fun [S3d H3d [F F F]] I"),
    native("M3rotateObjExt", M3rotateObjExt, 3, "fun [S3d H3d [I I I]] I"),
    native("M3rotateObjExtF", M3rotateObjExtF, 3, "fun [S3d H3d [F F F]] I"),
};

}  // namespace

// The table has static storage, so its rows stay valid after the call.
NativeRows transformNativeRows() { return kTransformNativeRows; }
