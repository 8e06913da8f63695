/*
 * Answers script questions about how nodes and points lie to one another: a node's frame seen from
 * another node, angles from rotation rows or from an aim, a direction in world axes, and a mesh's
 * radius. Helpers check the arguments and compute in engine floats; a pair of natives then turns
 * each result into script integers or script floats. A helper that returns false makes its native
 * refuse the call, and its output is written just before it returns true. No state is kept between
 * calls, and nodes and topologies are only read.
 */
#include <cmath>
#include <type_traits>

#include "handles/session_args.h"
#include "handles/vector_units.h"
#include "host/float_int.h"
#include "host/native_table.h"
#include "host/units.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/topology.h"
#include "scene/world_matrix.h"
#include "scene_natives/engine_rows.h"

using tark::IntValue;

namespace {

// 65536ths of a turn per radian (32768 over pi in single precision), and
// back.
constexpr double kTurnPerRadian = 10430.386767514745;
// Applied to an angle already in 65536ths of a turn: a quarter turn of 16384 comes back as about
// 1.5708 radians.
constexpr double kRadianPerTurn = 9.58738019107841e-05;

// A vector of three numbers, none of them nil, as floats: an integer vector's
// converted, a float vector's as they are; `scale` turns each integer into
// its engine value.
template <class Vector>
bool numbersIn(Machine* m, Word w, float (*scale)(std::int32_t), float out[3]) {
    // Filled by checkVector; when that fails, `out` is left as the caller had it.
    Vector v;
    if (!checkVector(m, w, &v, VectorFields::Numbers)) return false;
    // Only the integer branch calls `scale`. With matrixToEngine an integer 65536 becomes 1.0,
    // while a float element of 1.0 is taken as it stands.
    if constexpr (std::is_same_v<Vector, ScriptVector>) {
        out[0] = scale(v.x);
        out[1] = scale(v.y);
        out[2] = scale(v.z);
    } else {
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    }
    return true;
}

// The default scale, which keeps the caller's unit. Integers beyond 24 bits lose their lowest bits
// here: 16777217 becomes 16777216.
float asFloat(std::int32_t v) { return static_cast<float>(v); }

// Turns the run-time choice between integer and float natives into the matching template, so the
// helpers below are written once. `scale` has no effect when `floats` is true.
bool numbersArg(Machine* m, Word w, bool floats, float out[3],
                float (*scale)(std::int32_t) = asFloat) {
    return floats ? numbersIn<ScriptVectorF>(m, w, scale, out)
                  : numbersIn<ScriptVector>(m, w, scale, out);
}

// M3calcPosRef: the node in the reference's frame. False for a refused
// argument or a reference frame without an inverse.
bool placeInReference(const NativeArgs& a, KMatrix* out) {
    // The session comes first because the kind that resolves both node handles is built from it.
    const SessionArg s = a.object(0, kSessions);
    SceneNode* node = a.object(1, treeNodesOf(s));
    SceneNode* reference = a.object(2, treeNodesOf(s));
    if (!node || !reference) return false;
    // Starts as the reference's world matrix and is inverted in place, so the product below needs
    // no second matrix for the reference. Naming the same node twice gives the identity, up to
    // rounding: position 0 and a diagonal of 1.0.
    KMatrix inverse = NodeWorldMatrix(reference);
    if (!InvertWorldMatrix(inverse)) return false;
    *out = MatrixProduct(inverse, NodeWorldMatrix(node));
    return true;
}

// [[position] [rows]]: the position with z reversed, the rows in engine axes.
template <class Position, class Element>
int answerPlacement(NativeArgs& a, const KMatrix& p, Position position, Element element) {
    // The answer is built like a stack: Add puts a word on top and Close(n) folds the top n into
    // one tuple. The position folds to one word and each row to one word; Close(3) then joins the
    // three rows, and Close(2) joins position and rows. Each Close must match the words added
    // before it.
    TupleAnswer t(a.machine());
    // Elements 12 to 14 hold the translation, apart from the 3 by 3 part read through p(r, c)
    // below.
    position(t, KVector3(p.m[12], p.m[13], p.m[14]));
    t.Close(3);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) t.Add(element(p(r, c)));
        t.Close(3);
    }
    t.Close(3);
    t.Close(2);
    return a.answer(t);
}

// M3angularFromMatrix: the YXZ angles (degrees) of three rows, or false.
bool rowsAngles(const NativeArgs& a, bool floats, KVector3* out) {
    Word rows[3];
    // The outer tuple is opened first, then each of its three words is checked as a row of
    // numbers. One bad row refuses the whole matrix.
    if (!a.checkTuple(0, 3, rows)) return false;
    KMatrix rotation;
    for (int r = 0; r < 3; r++) {
        float e[3];
        // Integer rows are scaled from 16.16, so [65536 0 0] is read as [1 0 0]; float rows are
        // used unscaled.
        if (!numbersArg(a.machine(), rows[r], floats, e, matrixToEngine)) return false;
        for (int c = 0; c < 3; c++) rotation(r, c) = e[c];
    }
    *out = rotation.GetAnglesYXZ();
    return true;
}

// Kept unrounded in double, so that the integer native can round to whole units and the float
// native can convert to radians from the same value.
struct Aim {
    double heading, pitch;  // 65536ths of a turn
};

// The heading and pitch that turn a node's engine -z (the script's +z) from
// one point toward another, both in the same script coordinates.
Aim directionAngles(const float* from, const float* to) {
    // The x difference is taken backwards and the z difference forwards, which sets the sign of
    // the heading. From the origin, a target at (0, 0, 100) gives heading 0 and one at (100, 0, 0)
    // gives atan2(-100, 0), about -16384. The operands are widened first so that the subtraction
    // is not rounded to single precision.
    const double dxh = static_cast<double>(from[0]) - to[0];
    const double dzh = static_cast<double>(to[2]) - from[2];
    // The horizontal distance. It divides the height difference below, so the early return also
    // keeps two equal points from dividing by zero.
    const double g = std::sqrt(dxh * dxh + dzh * dzh);
    // Straight above or below: no heading to speak of.
    if (g <= 0.001) return {0.0, 0.0};
    // The heading covers the full turn, about -32768 to 32768, while the pitch stays within a
    // quarter turn either way. From (0, 0, 0) to (0, 100, 100), g is 100 and the quotient 1, so
    // the pitch is about 8192.
    return {std::atan2(dxh, dzh) * kTurnPerRadian,
            std::atan((static_cast<double>(to[1]) - from[1]) / g) * kTurnPerRadian};
}

// Reads both points with the default scale. The angles come from ratios of differences, so the
// unit cancels out, except in the small-distance test of directionAngles.
bool aimArgs(const NativeArgs& a, bool floats, Aim* out) {
    float from[3], to[3];
    if (!numbersArg(a.machine(), a.word(0), floats, from) ||
        !numbersArg(a.machine(), a.word(1), floats, to)) {
        return false;
    }
    *out = directionAngles(from, to);
    return true;
}

// M3getGlobalVec: a direction of the node's frame in world axes, in the
// units it was given (script z reversed on the way in and out).
bool globalDirection(const NativeArgs& a, bool floats, KVector3* out) {
    SceneNode* node = a.object(1, treeNodesOf(a.object(0, kSessions)));
    float v[3];
    if (!node || !numbersArg(a.machine(), a.word(2), floats, v)) return false;
    // The z is reversed here and again on the result. With an unturned, unscaled node, (1, 2, 3)
    // becomes (1, 2, -3) and returns as (1, 2, 3); dropping either reversal would mirror the
    // answer.
    const KVector3 direction(v[0], v[1], -v[2]);
    const KVector3 r = RotateVector(NodeWorldMatrix(node), direction);
    *out = KVector3(r.x, r.y, -r.z);
    return true;
}

// M3getRadius: the farthest vertex from the topology's own origin, in engine
// units; false for a refused argument, a kind without geometry or a mesh
// without an active topology.
bool radiusOf(const NativeArgs& a, float* out) {
    NamedObject* object = a.object(1, nodesOrTopologiesOf(a.object(0, kSessions)));
    if (!object) return false;
    const Topology* t = nullptr;
    // The type tag decides which downcast is valid. Any other kind leaves `t` null and is refused
    // below.
    if (object->type == kObjMesh) {
        t = static_cast<MeshNode*>(object)->activeTopology;
    } else if (object->type == kObjTopology) {
        t = static_cast<Topology*>(object);
    }
    if (!t) return false;
    float r = 0.0f;
    // With no usable vertices the loop does not run and the radius is 0 with a true result, which
    // the script can tell from a refusal.
    const int n = t->UsableVertexCount();
    for (int i = 0; i < n; i++) {
        const KVector3& p = t->vertices[i].position;
        // Squares are summed in double, where the square of any finite float fits. A vertex at (3,
        // 4, 0) gives 5.
        const float l = static_cast<float>(std::sqrt(static_cast<double>(p.x) * p.x +
                                                     static_cast<double>(p.y) * p.y +
                                                     static_cast<double>(p.z) * p.z));
        // A NaN length fails this comparison, so such a vertex is passed over.
        if (l > r) r = l;
    }
    *out = r;
    return true;
}

int M3calcPosRef(NativeArgs& a) {
    KMatrix p;
    if (!placeInReference(a, &p)) return a.refuse();
    // The two converters are all that differs from the float variant: position through
    // vectorToScript, row elements through matrixToScript.
    return answerPlacement(
        a, p,
        [](TupleAnswer& t, const KVector3& v) {
            const ScriptVector s = vectorToScript(v);
            t.Add(scriptIntWord(s.x));
            t.Add(scriptIntWord(s.y));
            t.Add(scriptIntWord(s.z));
        },
        [](float e) { return scriptIntWord(matrixToScript(e)); });
}

int M3calcPosRefF(NativeArgs& a) {
    KMatrix p;
    if (!placeInReference(a, &p)) return a.refuse();
    // Row elements go out unscaled here, so 1.0 stays 1.0; the position still passes through
    // vectorFToScript.
    return answerPlacement(
        a, p,
        [](TupleAnswer& t, const KVector3& v) {
            const ScriptVectorF s = vectorFToScript(v);
            t.Add(floatAnswer(s.x));
            t.Add(floatAnswer(s.y));
            t.Add(floatAnswer(s.z));
        },
        [](float e) { return floatAnswer(e); });
}

int M3angularFromMatrix(NativeArgs& a) {
    KVector3 degrees;
    if (!rowsAngles(a, false, &degrees)) return a.refuse();
    const ScriptAngles r = anglesToScript(degrees);
    // The order is Y, X, Z, not X, Y, Z. M3angularFromMatrixF answers in the same order.
    return a.answerTuple(
        {scriptIntWord(r.aboutY), scriptIntWord(r.aboutX), scriptIntWord(r.aboutZ)});
}

int M3angularFromMatrixF(NativeArgs& a) {
    KVector3 degrees;
    if (!rowsAngles(a, true, &degrees)) return a.refuse();
    const ScriptAnglesF r = anglesFToScript(degrees);
    return a.answerTuple({floatAnswer(r.aboutY), floatAnswer(r.aboutX), floatAnswer(r.aboutZ)});
}

int M3angularTarget(NativeArgs& a) {
    Aim aim;
    if (!aimArgs(a, false, &aim)) return a.refuse();
    // Two points fix no roll, so the third angle is a constant 0. A target straight behind, such
    // as (0, 0, -100) from the origin, answers a heading of 32768, which is not wrapped to -32768.
    return a.answerTuple(
        {IntValue(RoundHalfUp(aim.heading)), IntValue(RoundHalfUp(aim.pitch)), IntValue(0)});
}

int M3angularTargetF(NativeArgs& a) {
    Aim aim;
    if (!aimArgs(a, true, &aim)) return a.refuse();
    // The conversion to radians is done in double and narrowed once at the end.
    return a.answerTuple({floatAnswer(static_cast<float>(aim.heading * kRadianPerTurn)),
                          floatAnswer(static_cast<float>(aim.pitch * kRadianPerTurn)),
                          floatAnswer(0.0f)});
}

int M3getGlobalVec(NativeArgs& a) {
    KVector3 r;
    if (!globalDirection(a, false, &r)) return a.refuse();
    // Rounds to whole units of whatever the caller passed, so short directions lose detail: a
    // component of 0.4 becomes 0. A longer input vector keeps more of the direction.
    return a.answerTuple({scriptIntWord(ScriptRoundHalfUp(r.x)),
                          scriptIntWord(ScriptRoundHalfUp(r.y)),
                          scriptIntWord(ScriptRoundHalfUp(r.z))});
}

int M3getGlobalVecF(NativeArgs& a) {
    KVector3 r;
    if (!globalDirection(a, true, &r)) return a.refuse();
    return a.answerTuple({floatAnswer(r.x), floatAnswer(r.y), floatAnswer(r.z)});
}

int M3getRadius(NativeArgs& a) {
    float r = 0.0f;
    if (!radiusOf(a, &r)) return a.refuse();
    return a.answerInt(lengthToScript(r));
}

int M3getRadiusF(NativeArgs& a) {
    float r = 0.0f;
    if (!radiusOf(a, &r)) return a.refuse();
    return a.answer(floatAnswer(lengthFToScript(r)));
}

// The number in each entry is the count of script arguments; it must agree with the "fun"
// signature beside it and with the argument indexes the native reads.
const NativeRow kRelativeNativeRows[] = {
    native<M3calcPosRef, 3>(
        "M3calcPosRef", "fun [S3d H3d H3d] [[I I I] [[I I I] [I I I] [I I I]]]",
        "Takes the node, then the reference node: answers the node's placement in the reference's "
        "frame, now, as [[x y z] [[m00 m01 m02] [m10 m11 m12] [m20 m21 m22]]]: the position, and "
        "the rotation rows (with the node's scale relative to the reference) in 16.16 fixed point "
        "(65536 = 1.0), in engine axes. Nil also when the reference's frame has a scale of 0."),
    native<M3calcPosRefF, 3>(
        "M3calcPosRefF", "fun [S3d H3d H3d] [[F F F] [[F F F] [F F F] [F F F]]]",
        "Takes the node, then the reference node: answers the node's placement in the reference's "
        "frame as [[x y z] [rows]], the position floats in hundredths and the three rotation rows "
        "as floats (1.0 = 1.0). Nil also when the reference's frame has a scale of 0."),
    native<M3angularFromMatrix, 1>(
        "M3angularFromMatrix", "fun [[[I I I] [I I I] [I I I]]] [I I I]",
        "Takes no session: answers the angles [about Y, about X, about Z] of the rotation given as "
        "three rows in 16.16 fixed point (as M3getObjMatrixRender and M3calcPosRef answer them); "
        "M3setObjAng takes them back. Nil for a nil row or element."),
    native<M3angularFromMatrixF, 1>(
        "M3angularFromMatrixF", "fun [[[F F F] [F F F] [F F F]]] [F F F]",
        "Takes no session: answers the angles [about Y, about X, about Z] in radians of the "
        "rotation given as three rows of floats. Nil for a nil row or element."),
    native<M3getRadius, 2>(
        "M3getRadius", "fun [S3d H3d] I",
        "Answers the radius of the geometry of a mesh (its topology now in use) or of a topology: "
        "the farthest vertex from the topology's own origin, in hundredths, without any node's "
        "scale; 0 without vertices. Nil for other kinds and a mesh without a topology."),
    native<M3getRadiusF, 2>(
        "M3getRadiusF", "fun [S3d H3d] F",
        "Answers the radius of a mesh's or topology's geometry as a float in hundredths, as "
        "M3getRadius measures it. Nil for other kinds and a mesh without a topology."),
    native<M3angularTarget, 2>(
        "M3angularTarget", "fun [[I I I] [I I I]] [I I I]",
        "Takes no session: answers the angles [about Y, about X, 0] that, set with M3setObjAng on "
        "a node whose father's frame holds both points, aim its looking axis (a camera's) from the "
        "first point at the second. The points are in one frame and unit (script z). Straight "
        "above or below answers [0 0 0]."),
    native<M3angularTargetF, 2>(
        "M3angularTargetF", "fun [[F F F] [F F F]] [F F F]",
        "Takes no session: answers the angles [about Y, about X, 0.0] in radians that aim a node's "
        "looking axis from the first point at the second (as M3angularTarget, from floats)."),
    native<M3getGlobalVec, 3>("M3getGlobalVec", "fun [S3d H3d [I I I]] [I I I]",
                              "Answers the direction [x y z], given in the node's frame, in world "
                              "axes: turned by the node's and its fathers' rotations and scaled by "
                              "their scales, never moved. The units are the ones given."),
    native<M3getGlobalVecF, 3>(
        "M3getGlobalVecF", "fun [S3d H3d [F F F]] [F F F]",
        "Answers the direction [x y z], given as floats in the node's frame, in world axes (turned "
        "and scaled, never moved), in the units given."),
};

}  // namespace

NativeRows relativeNativeRows() { return kRelativeNativeRows; }
