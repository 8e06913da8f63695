#include <cmath>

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
constexpr double kRadianPerTurn = 9.58738019107841e-05;

// The fields of a tuple of n numbers, none of them nil.
bool numbersArg(Machine* m, Word w, int n, Word* fields) {
    if (!checkTuple(m, w, n, fields)) return false;
    for (int i = 0; i < n; i++) {
        if (fields[i] == NIL_VALUE || tark::IsRef(fields[i])) return false;
    }
    return true;
}

float numberOf(Word w, bool floats) { return floats ? rawFloat(w) : static_cast<float>(rawInt(w)); }

// M3calcPosRef: the node in the reference's frame. False for a refused
// argument or a reference frame without an inverse.
bool placeInReference(const NativeArgs& a, KMatrix* out) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* node = a.object(1, treeNodesOf(s));
    SceneNode* reference = a.object(2, treeNodesOf(s));
    if (!node || !reference) return false;
    KMatrix inverse = NodeWorldMatrix(reference);
    if (!InvertWorldMatrix(inverse)) return false;
    *out = MatrixProduct(inverse, NodeWorldMatrix(node));
    return true;
}

// [[position] [rows]]: the position with z reversed, the rows in engine axes.
template <class Position, class Element>
int answerPlacement(NativeArgs& a, const KMatrix& p, Position position, Element element) {
    TupleAnswer t(a.machine());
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
    if (!a.checkTuple(0, 3, rows)) return false;
    KMatrix rotation;
    for (int r = 0; r < 3; r++) {
        Word e[3];
        if (!numbersArg(a.machine(), rows[r], 3, e)) return false;
        for (int c = 0; c < 3; c++) {
            rotation(r, c) = floats ? rawFloat(e[c]) : matrixToEngine(rawInt(e[c]));
        }
    }
    *out = rotation.GetAnglesYXZ();
    return true;
}

struct Aim {
    double heading, pitch;  // 65536ths of a turn
};

// The heading and pitch that turn a node's engine -z (the script's +z) from
// one point toward another, both in the same script coordinates.
Aim directionAngles(const float* from, const float* to) {
    const double dxh = static_cast<double>(from[0]) - to[0];
    const double dzh = static_cast<double>(to[2]) - from[2];
    const double g = std::sqrt(dxh * dxh + dzh * dzh);
    // Straight above or below: no heading to speak of.
    if (g <= 0.001) return {0.0, 0.0};
    return {std::atan2(dxh, dzh) * kTurnPerRadian,
            std::atan((static_cast<double>(to[1]) - from[1]) / g) * kTurnPerRadian};
}

bool aimArgs(const NativeArgs& a, bool floats, Aim* out) {
    Word wa[3], wb[3];
    if (!numbersArg(a.machine(), a.word(0), 3, wa) || !numbersArg(a.machine(), a.word(1), 3, wb)) {
        return false;
    }
    float from[3], to[3];
    for (int i = 0; i < 3; i++) {
        from[i] = numberOf(wa[i], floats);
        to[i] = numberOf(wb[i], floats);
    }
    *out = directionAngles(from, to);
    return true;
}

// M3getGlobalVec: a direction of the node's frame in world axes, in the
// units it was given (script z reversed on the way in and out).
bool globalDirection(const NativeArgs& a, bool floats, KVector3* out) {
    SceneNode* node = a.object(1, treeNodesOf(a.object(0, kSessions)));
    Word v[3];
    if (!node || !numbersArg(a.machine(), a.word(2), 3, v)) return false;
    const KVector3 direction(numberOf(v[0], floats), numberOf(v[1], floats),
                             -numberOf(v[2], floats));
    const KVector3 r = RotateVector(NodeWorldMatrix(node), direction);
    *out = KVector3(r.x, r.y, -r.z);
    return true;
}

// M3getRadius: the farthest vertex from the topology's own origin, in engine
// units; false for a refused argument, a kind without geometry or a mesh
// without an active topology.
bool radiusOf(const NativeArgs& a, float* out) {
    NamedObject* object = a.object(1, nodesOf(a.object(0, kSessions), NodeKind::NodeOrTopology));
    if (!object) return false;
    const Topology* t = nullptr;
    if (object->type == kObjMesh) {
        t = static_cast<MeshNode*>(object)->activeTopology;
    } else if (object->type == kObjTopology) {
        t = static_cast<Topology*>(object);
    }
    if (!t) return false;
    float r = 0.0f;
    const int n = t->UsableVertexCount();
    for (int i = 0; i < n; i++) {
        const KVector3& p = t->vertices[i].position;
        const float l = static_cast<float>(std::sqrt(static_cast<double>(p.x) * p.x +
                                                     static_cast<double>(p.y) * p.y +
                                                     static_cast<double>(p.z) * p.z));
        if (l > r) r = l;
    }
    *out = r;
    return true;
}

int M3calcPosRef(NativeArgs& a) {
    KMatrix p;
    if (!placeInReference(a, &p)) return a.refuse();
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
    return a.answerTuple(
        {IntValue(RoundHalfUp(aim.heading)), IntValue(RoundHalfUp(aim.pitch)), IntValue(0)});
}

int M3angularTargetF(NativeArgs& a) {
    Aim aim;
    if (!aimArgs(a, true, &aim)) return a.refuse();
    return a.answerTuple({floatAnswer(static_cast<float>(aim.heading * kRadianPerTurn)),
                          floatAnswer(static_cast<float>(aim.pitch * kRadianPerTurn)),
                          floatAnswer(0.0f)});
}

int M3getGlobalVec(NativeArgs& a) {
    KVector3 r;
    if (!globalDirection(a, false, &r)) return a.refuse();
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

const NativeRow kRelativeNativeRows[] = {
    native<M3calcPosRef, 3>("M3calcPosRef",
                            "fun [S3d H3d H3d] [[I I I] [[I I I] [I I I] [I I I]]]"),
    native<M3calcPosRefF, 3>("M3calcPosRefF",
                             "fun [S3d H3d H3d] [[F F F] [[F F F] [F F F] [F F F]]]"),
    native<M3angularFromMatrix, 1>("M3angularFromMatrix",
                                   "fun [[[I I I] [I I I] [I I I]]] [I I I]"),
    native<M3angularFromMatrixF, 1>("M3angularFromMatrixF",
                                    "fun [[[F F F] [F F F] [F F F]]] [F F F]"),
    native<M3getRadius, 2>("M3getRadius", "fun [S3d H3d] I"),
    native<M3getRadiusF, 2>("M3getRadiusF", "fun [S3d H3d] F"),
    native<M3angularTarget, 2>("M3angularTarget", "fun [[I I I] [I I I]] [I I I]"),
    native<M3angularTargetF, 2>("M3angularTargetF", "fun [[F F F] [F F F]] [F F F]"),
    native<M3getGlobalVec, 3>("M3getGlobalVec", "fun [S3d H3d [I I I]] [I I I]"),
    native<M3getGlobalVecF, 3>("M3getGlobalVecF", "fun [S3d H3d [F F F]] [F F F]"),
};

}  // namespace

NativeRows relativeNativeRows() { return kRelativeNativeRows; }
