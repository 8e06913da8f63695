/*
 * Computes relative placements, angles, directions and radii from node transforms and script
 * tuples. For each question one helper takes the arguments, does the arithmetic and returns false
 * for a refusal. A thin integer native and a thin float native then convert its result for the
 * script or answer nil. The helper is told which form it serves only where numbers come in from
 * the script; otherwise the two forms part at the answer. Script z runs against engine z, so
 * vectors that cross between the two have it reversed.
 */
#include "scene/natives/relative_natives.h"

#include <cmath>

#include "host/float_int.h"
#include "host/tuple_args.h"
#include "host/units.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/topology.h"
#include "scene/world_matrix.h"
#include "session/session_args.h"
#include "session/vector_units.h"

using tark::IntValue;
using tark::NIL_VALUE;

namespace {

// 65536ths of a turn per radian (32768 over pi in single precision), and
// back.
constexpr double kTurnPerRadian = 10430.386767514745;
// Radians per 65536th of a turn. It is not the exact reciprocal of kTurnPerRadian: their product
// is about 1.0000008, and the float aim angles carry that factor.
constexpr double kRadianPerTurn = 9.58738019107841e-05;

// The fields of a tuple of n numbers, none of them nil.
bool numbersArg(Machine* m, Word w, int n, Word* fields) {
    if (!tupleArg(m, w, n, fields)) return false;
    for (int i = 0; i < n; i++) {
        // References are refused along with nil, so callers can convert the fields without another
        // check.
        if (fields[i] == NIL_VALUE || tark::IsRef(fields[i])) return false;
    }
    return true;
}

// An integer is only cast, not scaled to engine units. That suits its callers, which need either
// the angles between two points or an answer in the unit they were given.
float numberOf(Word w, bool floats) { return floats ? floatArg(w) : static_cast<float>(intArg(w)); }

// M3calcPosRef: the node in the reference's frame. False for a refused
// argument or a reference frame without an inverse.
bool placeInReference(Machine* m, KMatrix* out) {
    Word args[3];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 3, &s, &node)) return false;
    SceneNode* reference = treeNodeArg(m, s, args[2]);
    if (!reference) return false;
    // This is a copy because the inversion works in place. When node and reference are the same,
    // the product is the identity up to rounding and the position is 0 0 0.
    KMatrix inverse = NodeWorldMatrix(reference);
    if (!InvertWorldMatrix(inverse)) return false;
    *out = MatrixProduct(inverse, NodeWorldMatrix(node));
    return true;
}

// [[position] [rows]]: the position with z reversed, the rows in engine axes.
template <class Position, class Element>
int answerPlacement(Machine* m, const KMatrix& p, Position position, Element element) {
    // The answer is folded from the inside out. The position becomes a tuple first, then each row
    // of three, then the three rows together, and Close(2) pairs these with the position. Changing
    // the order of the calls changes the shape the script receives.
    TupleAnswer t(m);
    position(t, KVector3(p.m[12], p.m[13], p.m[14]));
    t.Close(3);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) t.Add(element(p(r, c)));
        t.Close(3);
    }
    t.Close(3);
    t.Close(2);
    return t.AnswerInSlot();
}

// M3angularFromMatrix: the YXZ angles (degrees) of three rows, or false.
bool rowsAngles(Machine* m, bool floats, KVector3* out) {
    Word args[1];
    takeArgs(m, args, 1);
    Word rows[3];
    if (!tupleArg(m, args[0], 3, rows)) return false;
    KMatrix rotation;
    for (int r = 0; r < 3; r++) {
        Word e[3];
        if (!numbersArg(m, rows[r], 3, e)) return false;
        // Float elements are used as they come, integer ones go through matrixToEngine. Whether
        // the rows have unit length or stand at right angles is not checked here.
        for (int c = 0; c < 3; c++) {
            rotation(r, c) = floats ? floatArg(e[c]) : matrixToEngine(intArg(e[c]));
        }
    }
    *out = rotation.GetAnglesYXZ();
    return true;
}

// Both angles stay unrounded in double. The integer native rounds them, the float native turns
// them into radians.
struct Aim {
    double heading, pitch;  // 65536ths of a turn
};

// The heading and pitch that turn a node's engine -z (the script's +z) from
// one point toward another, both in the same script coordinates.
Aim directionAngles(const float* from, const float* to) {
    // The x difference is taken backwards and the z difference forwards, so a target straight
    // along +z has heading 0 and one toward +x a negative heading. From 0 0 0 to 100 0 100, dxh is
    // -100 and dzh is 100, which gives -45 degrees or about -8192.
    const double dxh = static_cast<double>(from[0]) - to[0];
    const double dzh = static_cast<double>(to[2]) - from[2];
    // This is the horizontal distance in the caller's own unit. Between integer points it is 0 or
    // at least 1, so the limit below catches only equal x and z; between float points it also
    // catches very small offsets.
    const double g = std::sqrt(dxh * dxh + dzh * dzh);
    // Straight above or below: no heading to speak of.
    if (g <= 0.001) return {0.0, 0.0};
    // The heading can span the full circle. The pitch stays within a quarter turn either way and
    // is positive when the target's y is larger: with g = 100 and a target 100 higher it is about
    // 8192.
    return {std::atan2(dxh, dzh) * kTurnPerRadian,
            std::atan((static_cast<double>(to[1]) - from[1]) / g) * kTurnPerRadian};
}

bool aimArgs(Machine* m, bool floats, Aim* out) {
    Word args[2];
    takeArgs(m, args, 2);
    Word a[3], b[3];
    if (!numbersArg(m, args[0], 3, a) || !numbersArg(m, args[1], 3, b)) return false;
    float from[3], to[3];
    for (int i = 0; i < 3; i++) {
        from[i] = numberOf(a[i], floats);
        to[i] = numberOf(b[i], floats);
    }
    *out = directionAngles(from, to);
    return true;
}

// M3getGlobalVec: a direction of the node's frame in world axes, in the
// units it was given (script z reversed on the way in and out).
bool globalDirection(Machine* m, bool floats, KVector3* out) {
    Word args[3];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 3, &s, &node)) return false;
    Word v[3];
    if (!numbersArg(m, args[2], 3, v)) return false;
    // With an identity matrix the two z reversals cancel: 1 2 3 goes in as 1 2 -3 and is answered
    // as 1 2 3.
    const KVector3 direction(numberOf(v[0], floats), numberOf(v[1], floats),
                             -numberOf(v[2], floats));
    const KVector3 r = RotateVector(NodeWorldMatrix(node), direction);
    *out = KVector3(r.x, r.y, -r.z);
    return true;
}

// M3getRadius: the farthest vertex from the topology's own origin, in engine
// units; false for a refused argument, a kind without geometry or a mesh
// without an active topology.
bool radiusOf(Machine* m, float* out) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return false;
    NamedObject* object = nodeArg(m, s, args[1], NodeKind::NodeOrTopology);
    if (!object) return false;
    const Topology* t = nullptr;
    // The type test is what makes each cast valid. Any other kind leaves t null and is refused
    // below.
    if (object->type == kObjMesh) {
        t = static_cast<MeshNode*>(object)->activeTopology;
    } else if (object->type == kObjTopology) {
        t = static_cast<Topology*>(object);
    }
    if (!t) return false;
    // Starting at 0 means a topology without usable vertices answers 0, not nil.
    float r = 0.0f;
    const int n = t->UsableVertexCount();
    for (int i = 0; i < n; i++) {
        // Positions are taken in the topology's own frame, so the node's transform and scale do
        // not enter. A vertex at 3 0 -4 gives 5. The squares are summed in double and narrowed
        // once.
        const KVector3& p = t->vertices[i].position;
        const float l = static_cast<float>(std::sqrt(static_cast<double>(p.x) * p.x +
                                                     static_cast<double>(p.y) * p.y +
                                                     static_cast<double>(p.z) * p.z));
        if (l > r) r = l;
    }
    *out = r;
    return true;
}

}  // namespace

int M3calcPosRef(Machine* m) {
    KMatrix p;
    if (!placeInReference(m, &p)) return answerNil(m);
    return answerPlacement(
        m, p,
        [](TupleAnswer& t, const KVector3& v) {
            const ScriptVector s = vectorToScript(v);
            t.Add(scriptIntWord(s.x));
            t.Add(scriptIntWord(s.y));
            t.Add(scriptIntWord(s.z));
        },
        [](float e) { return scriptIntWord(matrixToScript(e)); });
}

int M3calcPosRefF(Machine* m) {
    KMatrix p;
    if (!placeInReference(m, &p)) return answerNil(m);
    // Only the position is converted here; the row elements are answered just as the matrix holds
    // them.
    return answerPlacement(
        m, p,
        [](TupleAnswer& t, const KVector3& v) {
            const ScriptVectorF s = vectorFToScript(v);
            t.Add(floatAnswer(s.x));
            t.Add(floatAnswer(s.y));
            t.Add(floatAnswer(s.z));
        },
        [](float e) { return floatAnswer(e); });
}

int M3angularFromMatrix(Machine* m) {
    KVector3 degrees;
    if (!rowsAngles(m, false, &degrees)) return answerNil(m);
    const ScriptAngles a = anglesToScript(degrees);
    // The angles are answered in the order Y, X, Z, not X, Y, Z.
    return answerTuple(m,
                       {scriptIntWord(a.aboutY), scriptIntWord(a.aboutX), scriptIntWord(a.aboutZ)});
}

int M3angularFromMatrixF(Machine* m) {
    KVector3 degrees;
    if (!rowsAngles(m, true, &degrees)) return answerNil(m);
    const ScriptAnglesF a = anglesFToScript(degrees);
    return answerTuple(m, {floatAnswer(a.aboutY), floatAnswer(a.aboutX), floatAnswer(a.aboutZ)});
}

int M3angularTarget(Machine* m) {
    Aim aim;
    if (!aimArgs(m, false, &aim)) return answerNil(m);
    // The third number is a fixed 0, since an aim defines no roll.
    return answerTuple(
        m, {IntValue(RoundHalfUp(aim.heading)), IntValue(RoundHalfUp(aim.pitch)), IntValue(0)});
}

int M3angularTargetF(Machine* m) {
    Aim aim;
    if (!aimArgs(m, true, &aim)) return answerNil(m);
    // The float form answers radians: a quarter turn of 16384 becomes about 1.5708.
    return answerTuple(
        m, {floatAnswer(static_cast<float>(aim.heading * kRadianPerTurn)),
            floatAnswer(static_cast<float>(aim.pitch * kRadianPerTurn)), floatAnswer(0.0f)});
}

int M3getGlobalVec(Machine* m) {
    KVector3 r;
    if (!globalDirection(m, false, &r)) return answerNil(m);
    // Each component is rounded by itself, so short vectors lose their direction: two components
    // of 0.707 both become 1. Longer input vectors keep more of it.
    return answerTuple(
        m, {scriptIntWord(ScriptRoundHalfUp(r.x)), scriptIntWord(ScriptRoundHalfUp(r.y)),
            scriptIntWord(ScriptRoundHalfUp(r.z))});
}

int M3getGlobalVecF(Machine* m) {
    KVector3 r;
    if (!globalDirection(m, true, &r)) return answerNil(m);
    return answerTuple(m, {floatAnswer(r.x), floatAnswer(r.y), floatAnswer(r.z)});
}

int M3getRadius(Machine* m) {
    float r = 0.0f;
    if (!radiusOf(m, &r)) return answerNil(m);
    return answerInt(m, lengthToScript(r));
}

int M3getRadiusF(Machine* m) {
    float r = 0.0f;
    if (!radiusOf(m, &r)) return answerNil(m);
    return answerWord(m, floatAnswer(lengthFToScript(r)));
}

namespace {

// The angle natives work on tuples alone and take no session. The rest begin with the session and
// a handle, which their helpers check before anything else.
const NativeRow kRelativeNativeRows[] = {
    native("M3calcPosRef", M3calcPosRef, 3,
           "fun [S3d H3d H3d] [[I I I] [[I I I] [I I I] [I I I]]]"),
    native("M3calcPosRefF", M3calcPosRefF, 3,
           "fun [S3d H3d H3d] [[F F F] [[F F F] [F F F] [F F F]]]"),
    native("M3angularFromMatrix", M3angularFromMatrix, 1,
           "fun [[[I I I] [I I I] [I I I]]] [I I I]"),
    native("M3angularFromMatrixF", M3angularFromMatrixF, 1,
           "fun [[[F F F] [F F F] [F F F]]] [F F F]"),
    native("M3getRadius", M3getRadius, 2, "fun [S3d H3d] I"),
    native("M3getRadiusF", M3getRadiusF, 2, "fun [S3d H3d] F"),
    native("M3angularTarget", M3angularTarget, 2, "fun [[I I I] [I I I]] [I I I]"),
    native("M3angularTargetF", M3angularTargetF, 2, "fun [[F F F] [F F F]] [F F F]"),
    native("M3getGlobalVec", M3getGlobalVec, 3, "fun [S3d H3d [I I I]] [I I I]"),
    native("M3getGlobalVecF", M3getGlobalVecF, 3, "fun [S3d H3d [F F F]] [F F F]"),
};

}  // namespace

NativeRows relativeNativeRows() { return kRelativeNativeRows; }
