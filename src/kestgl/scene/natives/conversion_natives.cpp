#include "scene/natives/conversion_natives.h"

#include "host/tuple_args.h"
#include "host/units.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/world_matrix.h"
#include "session/session_args.h"
#include "session/vector_units.h"

using tark::IntValue;

namespace {

// Any object of the session's node table is a frame; one that is no
// positioned node (a topology) stands for the world frame.
NamedObject* frameArg(Machine* m, const SessionArg& s, Word handle) {
    HandleArg a;
    if (!handleArg(m, s.nodes, handle, &a)) return nullptr;
    // Positioned nodes must also belong to the session.
    if (IsPositionedType(a.object->type)) return treeNodeArg(m, s, handle);
    return a.object;
}

enum class Carried { Point, Direction };

// Carries the vector argument of (session, from, to, [x y z]) from the first
// frame into the second; false for a refused argument or a target frame
// without an inverse. Every argument is checked before any matrix is
// computed, so a refused call changes nothing. The vector's fields are read
// as they are: a nil field counts as the integer -1, or as a NaN in the
// float forms.
bool convert(Machine* m, Carried what, bool floats, KVector3* out) {
    Word args[4];
    takeArgs(m, args, 4);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return false;
    NamedObject* from = frameArg(m, s, args[1]);
    Word v[3];
    if (!from || !tupleArg(m, args[3], 3, v)) return false;
    NamedObject* to = frameArg(m, s, args[2]);
    if (!to) return false;
    KVector4 p;
    if (what == Carried::Point) {
        // Script units to engine units; the point carries the translations.
        p = floats ? vectorFToEngine(floatArg(v[0]), floatArg(v[1]), floatArg(v[2]))
                   : vectorToEngine(intArg(v[0]), intArg(v[1]), intArg(v[2]));
        p.w = 1.0f;
    } else {
        // A direction keeps its script units: only z changes sign.
        const float x = floats ? floatArg(v[0]) : static_cast<float>(intArg(v[0]));
        const float y = floats ? floatArg(v[1]) : static_cast<float>(intArg(v[1]));
        const float z = floats ? floatArg(v[2]) : static_cast<float>(intArg(v[2]));
        p.SetCoord(x, y, -z, 0.0f);
    }
    TransformVector4(NodeWorldMatrix(from), p, p);
    if (what == Carried::Point) p.w = 1.0f;
    KMatrix inverse = NodeWorldMatrix(to);
    if (!InvertWorldMatrix(inverse)) return false;
    TransformVector4(inverse, p, p);
    *out = KVector3(p.x, p.y, p.z);
    return true;
}

int answerPoint(Machine* m, bool floats) {
    KVector3 r;
    if (!convert(m, Carried::Point, floats, &r)) return answerNil(m);
    if (floats) {
        const ScriptVectorF f = vectorFToScript(r);
        return answerTuple(m, {floatAnswer(f.x), floatAnswer(f.y), floatAnswer(f.z)});
    }
    const ScriptVector i = vectorToScript(r);
    return answerTuple(m, {scriptIntWord(i.x), scriptIntWord(i.y), scriptIntWord(i.z)});
}

int answerDirection(Machine* m, bool floats) {
    KVector3 r;
    if (!convert(m, Carried::Direction, floats, &r)) return answerNil(m);
    if (floats) return answerTuple(m, {floatAnswer(r.x), floatAnswer(r.y), floatAnswer(-r.z)});
    return answerTuple(
        m, {scriptIntWord(ScriptRoundHalfUp(r.x)), scriptIntWord(ScriptRoundHalfUp(r.y)),
            scriptIntWord(ScriptRoundHalfUp(-r.z))});
}

}  // namespace

int M3convVrt(Machine* m) { return answerPoint(m, false); }
int M3convVrtF(Machine* m) { return answerPoint(m, true); }
int M3convVec(Machine* m) { return answerDirection(m, false); }
int M3convVecF(Machine* m) { return answerDirection(m, true); }

int M3distance(Machine* m) {
    Word args[3];
    SessionArg s;
    SceneNode* a = nullptr;
    if (!takeSessionAndNode(m, args, 3, &s, &a)) return answerNil(m);
    SceneNode* b = treeNodeArg(m, s, args[2]);
    if (!b) return answerNil(m);
    const KMatrix wa = NodeWorldMatrix(a);
    const KMatrix wb = NodeWorldMatrix(b);
    const KVector3 d(wa.m[12] - wb.m[12], wa.m[13] - wb.m[13], wa.m[14] - wb.m[14]);
    return answerInt(m, lengthToScript(d.Length()));
}

namespace {

const NativeRow kConversionNativeRows[] = {
    native("M3convVrt", M3convVrt, 4, "fun [S3d H3d H3d [I I I]] [I I I]"),
    native("M3convVrtF", M3convVrtF, 4, "fun [S3d H3d H3d [F F F]] [F F F]"),
    native("M3convVec", M3convVec, 4, "fun [S3d H3d H3d [I I I]] [I I I]"),
    native("M3convVecF", M3convVecF, 4, "fun [S3d H3d H3d [F F F]] [F F F]"),
    native("M3distance", M3distance, 3, "fun [S3d H3d H3d] I"),
};

}  // namespace

NativeRows conversionNativeRows() { return kConversionNativeRows; }
