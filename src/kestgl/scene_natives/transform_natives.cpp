/*
 * Places, turns, scales and sets the drawing range of scene nodes for scripts, in paired integer
 * and float forms. A native finds its node through movedNode or a variant of it, refuses before
 * writing anything, converts between script and engine units, and raises transform.dirty when it
 * changed a position, angle or scale. Scripts give angles as [about Y, about X, about Z], while
 * the engine stores them by axis X, Y, Z. The plain move and turn natives work through
 * nodeRotation in the node's own axes; the Ext ones add straight to the stored values.
 */
#include <cmath>

#include "handles/session_args.h"
#include "handles/vector_units.h"
#include "host/float_int.h"
#include "host/units.h"
#include "math/kmatrix.h"
#include "scene/scene_node.h"
#include "scene_natives/engine_rows.h"

using tark::IntValue;

namespace {

// The node of a (session, node, ...) native.
SceneNode* movedNode(const NativeArgs& a) {
    // The node is looked up through the session, so one null test in the caller covers a refused
    // session and a refused node alike.
    return a.object(1, treeNodesOf(a.object(0, kSessions)));
}

// The node of a (session, node, [near far]) native and the pair; null when
// one of them is refused.
SceneNode* movedNodeAndPair(const NativeArgs& a, Word v[2]) {
    SceneNode* node = movedNode(a);
    // The pair is not read at all when the node is refused, so v may be unset and must only be
    // used after a non-null result.
    return node && a.checkTuple(2, 2, v) ? node : nullptr;
}

// The node of a (session, node, [x y z]) native and the vector, of exactly
// three fields, ScriptVector or ScriptVectorF; null when one of them is
// refused.
template <class Vector>
SceneNode* movedNodeAndVector(const NativeArgs& a, Vector* v) {
    SceneNode* node = movedNode(a);
    // The type of v picks the integer or float reading. As with the pair, v counts only when the
    // result is not null.
    return node && a.vector(2, v) ? node : nullptr;
}

// Expects values already in script units; the callers convert first.
int answerInts(NativeArgs& a, ScriptVector v) {
    return a.answerTuple({scriptIntWord(v.x), scriptIntWord(v.y), scriptIntWord(v.z)});
}
int answerFloats(NativeArgs& a, float x, float y, float z) {
    return a.answerTuple({floatAnswer(x), floatAnswer(y), floatAnswer(z)});
}

// ---- ranges

// A stored squared range in hundredths, the product kept in double
// precision. A negative far range is infinite; a negative near range (only
// a scene file can store one) limits nothing, like 0.
double rangeOut(float stored) {
    // A stored 4 is a distance of 2 and comes out as 200 hundredths. The test for negative values
    // also keeps the square root from producing a NaN.
    return stored < 0.0f ? 0.0 : std::sqrt(static_cast<double>(stored)) * units::kToScript;
}

// Serves both range natives: the flag decides how the two words are read and which infinite mark
// counts. Both values are checked before either is stored, so a refusal leaves the old range
// whole.
int setRange(NativeArgs& a, bool floats) {
    Word v[2];
    SceneNode* node = movedNodeAndPair(a, v);
    if (!node) return a.refuse();
    // The float form counts whole hundredths only; its infinite mark is the
    // whole part of RANGE_INFINITY_F.
    const std::int32_t nearValue = floats ? TruncateToInt(rawFloat(v[0])) : rawInt(v[0]);
    // The fraction is cut toward zero: 150.9 counts as 150, and -20.7 becomes -20, which still
    // matches the infinite mark.
    const std::int32_t farValue = floats ? TruncateToInt(rawFloat(v[1])) : rawInt(v[1]);
    const std::int32_t infinite =
        floats ? static_cast<std::int32_t>(units::kRangeInfinityF) : units::kRangeInfinity;
    // Only the far value may carry the infinite mark; the same number given as near is refused
    // like any other negative. The two are not compared with each other.
    if (nearValue < 0 || (farValue < 0 && farValue != infinite)) return a.refuse();
    node->nearRangeSquared = rangeToEngine(nearValue);
    // The infinite mark is replaced by the engine's own constant instead of being squared, since a
    // square would lose the sign. The getters recognise no limit by a negative value, so that
    // constant has to stay negative.
    node->farRangeSquared =
        farValue == infinite ? units::kInfiniteRangeSquared : rangeToEngine(farValue);
    return a.answerInt(0);
}

// ---- the node's own axes

// The node's rotation alone: its local matrix without translation, divided
// by its scale. A scale of 0 (or one without a finite reciprocal) leaves no
// rotation in the matrix; the stored angles still hold it.
KMatrix nodeRotation(NodeTransform& t) {
    // The setters only raise dirty, so localMatrix may still hold an earlier orientation or scale
    // until this brings it up to date.
    t.Update();
    const float s = t.scale;
    // The last test catches scales that are finite but too small to invert: for 1e-39 the
    // reciprocal would be 1e39, beyond the range of a float.
    if (s == 0.0f || !std::isfinite(s) || !std::isfinite(1.0f / s)) {
        // Built from the stored angles, which are in degrees, while the matrix function takes
        // radians.
        return MakeRotateYXZMatrix(KVector3(scaled(t.angles.x, units::kDegreesToRadians),
                                            scaled(t.angles.y, units::kDegreesToRadians),
                                            scaled(t.angles.z, units::kDegreesToRadians)));
    }
    // A copy, so that clearing the translation does not disturb the node's own matrix.
    KMatrix r = t.localMatrix;
    r.SetTrans(0.0f, 0.0f, 0.0f);
    // With a scale of 2 the axes in the matrix have length 2 and the factor 0.5 brings them back
    // to 1. A scale of -2 gives -0.5, which cancels the sign as well.
    return MatrixProduct(r, MakeScaleMatrix(1.0f / s));
}

// The motion is turned but not scaled, so a step has the same length whatever the node's scale.
// For a node turned half way round about Y, a motion of (1, 0, 0) lowers position.x by 1.
void moveAlongOwnAxes(NodeTransform& t, const KVector3& motion) {
    t.position += RotateVector(nodeRotation(t), motion);
    t.dirty = 1;
}

// The turn (radians, engine order about X, Y, Z) after the current
// orientation; the angles become the canonical triple of the result.
void turnAboutOwnAxes(NodeTransform& t, const KVector3& radians) {
    // The order of the factors decides the axes: with the two swapped, the turn would be made
    // about the father's axes instead of the node's own.
    const KMatrix turned = MatrixProduct(nodeRotation(t), MakeRotateYXZMatrix(radians));
    // Replaces the three angles together, so whole turns gathered by M3rotateObjExt disappear
    // here: two full turns about Y with no other angle come back as 0.
    t.angles = turned.GetAnglesYXZ();
    t.dirty = 1;
}

// Goes through degrees, the unit angleToEngine gives, because the rotation matrix is built from
// radians.
float turnRadians(std::int32_t v) { return scaled(angleToEngine(v), units::kDegreesToRadians); }

int M3setObjRange(NativeArgs& a) { return setRange(a, false); }
int M3setObjRangeF(NativeArgs& a) { return setRange(a, true); }

int M3getObjRange(NativeArgs& a) {
    const SceneNode* node = movedNode(a);
    if (!node) return a.refuse();
    // The infinite case must be caught before rangeOut, which turns a negative value into 0 and
    // would report no limit as no distance.
    const std::int32_t farValue = node->farRangeSquared < 0.0f
                                      ? units::kRangeInfinity
                                      : ScriptRoundHalfUp(rangeOut(node->farRangeSquared));
    // Rounding undoes the small error of squaring in float and taking the root again: a result of
    // 29.9999 answers 30, where cutting would give 29.
    return a.answerTuple({scriptIntWord(ScriptRoundHalfUp(rangeOut(node->nearRangeSquared))),
                          scriptIntWord(farValue)});
}

int M3getObjRangeF(NativeArgs& a) {
    const SceneNode* node = movedNode(a);
    if (!node) return a.refuse();
    // Nothing is rounded in this form: a stored range that works out at 12.5 hundredths answers
    // 12.5 here and 13 from M3getObjRange.
    const float farValue = node->farRangeSquared < 0.0f
                               ? units::kRangeInfinityF
                               : static_cast<float>(rangeOut(node->farRangeSquared));
    return a.answerTuple(
        {floatAnswer(static_cast<float>(rangeOut(node->nearRangeSquared))), floatAnswer(farValue)});
}

int M3setObjVec(NativeArgs& a) {
    ScriptVector v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // Replaces the whole position; angles and scale are not touched.
    node->transform.position = vectorToEngine(v);
    // Without this flag the cached matrix would go on placing the node where it was.
    node->transform.dirty = 1;
    return a.answerInt(0);
}

int M3setObjVecF(NativeArgs& a) {
    ScriptVectorF v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // The float vector selects the conversion that keeps fractions; otherwise this works like
    // M3setObjVec.
    node->transform.position = vectorToEngine(v);
    node->transform.dirty = 1;
    return a.answerInt(0);
}

int M3getObjVec(NativeArgs& a) {
    const SceneNode* node = movedNode(a);
    if (!node) return a.refuse();
    // The answer is in whole numbers, so a fraction stored through M3setObjVecF does not show
    // here; M3getObjVecF gives it.
    return answerInts(a, vectorToScript(node->transform.position));
}

int M3getObjVecF(NativeArgs& a) {
    const SceneNode* node = movedNode(a);
    if (!node) return a.refuse();
    const ScriptVectorF v = vectorFToScript(node->transform.position);
    return answerFloats(a, v.x, v.y, v.z);
}

int M3setObjAng(NativeArgs& a) {
    ScriptVector v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // The fields are named x, y, z but hold script order: v.x is the turn about Y and v.y the one
    // about X. The conversion moves them to the engine's axes.
    node->transform.angles = anglesToEngine(v.x, v.y, v.z);
    node->transform.dirty = 1;
    return a.answerInt(0);
}

int M3setObjAngF(NativeArgs& a) {
    ScriptVectorF v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // Takes radians in script order and yields the same stored form as the integer native, so
    // either getter can read the result.
    node->transform.angles = anglesFToEngine(v.x, v.y, v.z);
    node->transform.dirty = 1;
    return a.answerInt(0);
}

int M3getObjAng(NativeArgs& a) {
    const SceneNode* node = movedNode(a);
    if (!node) return a.refuse();
    const ScriptAngles angles = anglesToScript(node->transform.angles);
    // Filled in script order, so the x field of the answer carries the angle about Y. The stored
    // angles are converted as they are, not worked out from the matrix.
    return answerInts(a, {angles.aboutY, angles.aboutX, angles.aboutZ});
}

int M3getObjAngF(NativeArgs& a) {
    const SceneNode* node = movedNode(a);
    if (!node) return a.refuse();
    const ScriptAnglesF angles = anglesFToScript(node->transform.angles);
    // Same field order as the integer form, so a triple read here can be handed back to
    // M3setObjAngF unchanged.
    return answerFloats(a, angles.aboutY, angles.aboutX, angles.aboutZ);
}

int M3setObjScale(NativeArgs& a) {
    SceneNode* node = movedNode(a);
    // An integer -1 reads as nil.
    std::int32_t v = 0;
    // The scale -1 therefore cannot be set through this native, while 0, -2 and other negative
    // values can.
    if (!node || !a.checkIntNotMinusOne(2, &v)) return a.refuse();
    node->transform.scale = scaleToEngine(v);
    node->transform.dirty = 1;
    return a.answerInt(0);
}

int M3setObjScaleF(NativeArgs& a) {
    SceneNode* node = movedNode(a);
    // Read raw: only nil and the word of -1 are refused.
    if (!node || a.isNilOrMinusOne(2)) return a.refuse();
    // The value is not limited in any way, so a scale that cannot be inverted may be stored;
    // nodeRotation tests for that before it divides.
    node->transform.scale = scaleFToEngine(a.rawFloat(2));
    node->transform.dirty = 1;
    return a.answerInt(0);
}

int M3getObjScale(NativeArgs& a) {
    const SceneNode* node = movedNode(a);
    if (!node) return a.refuse();
    // Answers an integer, so a finer scale set through M3setObjScaleF is only seen whole here.
    return a.answerInt(scaleToScript(node->transform.scale));
}

int M3getObjScaleF(NativeArgs& a) {
    const SceneNode* node = movedNode(a);
    if (!node) return a.refuse();
    return a.answer(floatAnswer(scaleFToScript(node->transform.scale)));
}

int M3movObj(NativeArgs& a) {
    ScriptVector v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // Converted to engine units first, because the turned motion is added to a position kept in
    // those units.
    moveAlongOwnAxes(node->transform, vectorToEngine(v));
    return a.answerInt(0);
}

int M3movObjF(NativeArgs& a) {
    ScriptVectorF v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // The float motion joins the same path as the integer one, so both turn with the node in the
    // same way.
    moveAlongOwnAxes(node->transform, vectorToEngine(v));
    return a.answerInt(0);
}

int M3rotateObj(NativeArgs& a) {
    ScriptVector v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // Script order [about Y, about X, about Z].
    turnAboutOwnAxes(node->transform,
                     KVector3(turnRadians(v.y), turnRadians(v.x), turnRadians(v.z)));
    return a.answerInt(0);
}

int M3rotateObjF(NativeArgs& a) {
    ScriptVectorF v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // The values are radians already and need no turnRadians. The first two fields trade places:
    // [r 0 0] becomes (0, r, 0), a turn about the engine's Y axis.
    turnAboutOwnAxes(node->transform, KVector3(v.y, v.x, v.z));
    return a.answerInt(0);
}

int M3movObjExt(NativeArgs& a) {
    ScriptVector v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // The position is already in the father's frame, so a plain sum is enough; the node's rotation
    // is not needed and its matrix need not be current.
    node->transform.position += vectorToEngine(v);
    node->transform.dirty = 1;
    return a.answerInt(0);
}

int M3movObjExtF(NativeArgs& a) {
    ScriptVectorF v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // Adds with fractions kept, so repeated small steps add up instead of being lost to whole
    // hundredths.
    node->transform.position += vectorToEngine(v);
    node->transform.dirty = 1;
    return a.answerInt(0);
}

int M3rotateObjExt(NativeArgs& a) {
    ScriptVector v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // Each angle on its own, never brought into a range.
    node->transform.angles += anglesToEngine(v.x, v.y, v.z);
    node->transform.dirty = 1;
    return a.answerInt(0);
}

int M3rotateObjExtF(NativeArgs& a) {
    ScriptVectorF v;
    SceneNode* node = movedNodeAndVector(a, &v);
    if (!node) return a.refuse();
    // Converted to the stored unit before the sum; adding raw radians would mix two units in one
    // angle.
    node->transform.angles += anglesFToEngine(v.x, v.y, v.z);
    node->transform.dirty = 1;
    return a.answerInt(0);
}

// The argument counts include the session and the node, so getters have 2 and setters 3. The range
// constants come from the same units values that setRange and the getters use, which keeps the
// script's marks and the engine's checks in step.
const NativeRow kTransformNativeRows[] = {
    constant("RANGE_INFINITY", tark::IntValue(units::kRangeInfinity), "I",
             "Far range of M3setObjRange and M3getObjRange: no far limit."),
    constant("RANGE_INFINITY_F", tark::FloatValue(units::kRangeInfinityF), "F",
             "Far range of M3setObjRangeF and M3getObjRangeF: no far limit (-20.0)."),
    native<M3setObjRange, 3>("M3setObjRange", "fun [S3d H3d [I I]] I",
                             "Sets the distances from the eye between which the node is drawn, as "
                             "[near far] in hundredths; far RANGE_INFINITY is no limit (a new node "
                             "has [0 RANGE_INFINITY]). Answers 0; nil, and nothing changes, for a "
                             "negative near or a negative far other than RANGE_INFINITY."),
    native<M3getObjRange, 2>("M3getObjRange", "fun [S3d H3d] [I I]",
                             "Answers the node's drawing distances as [near far] in hundredths, "
                             "far RANGE_INFINITY when it has no limit."),
    native<M3setObjRangeF, 3>(
        "M3setObjRangeF", "fun [S3d H3d [F F]] I",
        "M3setObjRange from floats, also in hundredths: each distance is cut to whole hundredths "
        "first, and a far of RANGE_INFINITY_F (-20.0 to -20.99) is no limit. Answers 0; nil for a "
        "negative near or another negative far."),
    native<M3getObjRangeF, 2>("M3getObjRangeF", "fun [S3d H3d] [F F]",
                              "Answers the node's drawing distances as [near far] floats in "
                              "hundredths, far RANGE_INFINITY_F when it has no limit."),
    native<M3setObjVec, 3>("M3setObjVec", "fun [S3d H3d [I I I]] I",
                           "Places the node at [x y z] in its father's frame. Answers 0."),
    native<M3setObjVecF, 3>("M3setObjVecF", "fun [S3d H3d [F F F]] I",
                            "Places the node at [x y z] in its father's frame, floats in "
                            "hundredths as M3setObjVec takes them (fractions kept). Answers 0."),
    native<M3getObjVec, 2>("M3getObjVec", "fun [S3d H3d] [I I I]",
                           "Answers the node's position [x y z] in its father's frame."),
    native<M3getObjVecF, 2>(
        "M3getObjVecF", "fun [S3d H3d] [F F F]",
        "Answers the node's position [x y z] in its father's frame, floats in hundredths."),
    native<M3setObjAng, 3>(
        "M3setObjAng", "fun [S3d H3d [I I I]] I",
        "Sets the node's orientation in its father's frame from the angles [about Y, about X, "
        "about Z] (turned in that order), kept as given. Answers 0."),
    native<M3setObjAngF, 3>(
        "M3setObjAngF", "fun [S3d H3d [F F F]] I",
        "Sets the node's orientation in its father's frame from the angles [about Y, about X, "
        "about Z] in radians (turned in that order), kept as given. Answers 0."),
    native<M3getObjAng, 2>(
        "M3getObjAng", "fun [S3d H3d] [I I I]",
        "Answers the node's angles [about Y, about X, about Z] as they were set or left by the "
        "last turn (an angle set beyond a turn reads back as set)."),
    native<M3getObjAngF, 2>("M3getObjAngF", "fun [S3d H3d] [F F F]",
                            "Answers the node's angles [about Y, about X, about Z] in radians, as "
                            "they were set or left by the last turn."),
    native<M3setObjScale, 3>(
        "M3setObjScale", "fun [S3d H3d I] I",
        "Sets the node's uniform scale in hundredths (100 is natural size; 0 and negative scales "
        "are kept). Answers 0; nil for -1, which reads as nil."),
    native<M3setObjScaleF, 3>("M3setObjScaleF", "fun [S3d H3d F] I",
                              "Sets the node's uniform scale from a float in hundredths (100.0 is "
                              "natural size). Answers 0."),
    native<M3getObjScale, 2>(
        "M3getObjScale", "fun [S3d H3d] I",
        "Answers the node's uniform scale in hundredths (100 is natural size)."),
    native<M3getObjScaleF, 2>(
        "M3getObjScaleF", "fun [S3d H3d] F",
        "Answers the node's uniform scale as a float in hundredths (100.0 is natural size)."),
    native<M3movObj, 3>("M3movObj", "fun [S3d H3d [I I I]] I",
                        "Moves the node by [x y z] along its own axes, as it is turned now "
                        "(M3movObjExt moves along its father's axes). Answers 0."),
    native<M3movObjF, 3>("M3movObjF", "fun [S3d H3d [F F F]] I",
                         "Moves the node by [x y z], floats in hundredths, along its own axes as "
                         "it is turned now. Answers 0."),
    native<M3rotateObj, 3>(
        "M3rotateObj", "fun [S3d H3d [I I I]] I",
        "Turns the node about its own axes by [about Y, about X, about Z], after its present "
        "orientation; its angles become the plain form of the new orientation (about X within a "
        "quarter turn either way, the others within a half turn). Answers 0."),
    native<M3rotateObjF, 3>(
        "M3rotateObjF", "fun [S3d H3d [F F F]] I",
        "Turns the node about its own axes by [about Y, about X, about Z] in radians, after its "
        "present orientation; its angles become the plain form of the new orientation. Answers 0."),
    native<M3movObjExt, 3>("M3movObjExt", "fun [S3d H3d [I I I]] I",
                           "Moves the node by [x y z] along its father's axes, whatever its own "
                           "orientation. Answers 0."),
    native<M3movObjExtF, 3>(
        "M3movObjExtF", "fun [S3d H3d [F F F]] I",
        "Moves the node by [x y z], floats in hundredths, along its father's axes. Answers 0."),
    native<M3rotateObjExt, 3>(
        "M3rotateObjExt", "fun [S3d H3d [I I I]] I",
        "Adds [about Y, about X, about Z] to the node's angles, each on its own (four quarter "
        "turns about Y leave a whole turn there). Answers 0."),
    native<M3rotateObjExtF, 3>("M3rotateObjExtF", "fun [S3d H3d [F F F]] I",
                               "Adds [about Y, about X, about Z] in radians to the node's angles, "
                               "each on its own. Answers 0."),
};

}  // namespace

// The table is local to this file, so this function is how other code reaches it.
NativeRows transformNativeRows() { return kTransformNativeRows; }
