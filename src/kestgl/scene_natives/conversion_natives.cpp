#include "handles/session_args.h"
#include "handles/vector_units.h"
#include "host/native_table.h"
#include "host/units.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/world_matrix.h"
#include "scene_natives/engine_rows.h"

namespace {

// Any object of the session's node table is a frame (a positioned node only
// of the session); one that is no positioned node (a topology) stands for
// the world frame.
using FrameHandles = SessionHandleKind<asSessionObject>;

enum class Carried { Point, Direction };

// Carries the vector argument of (session, from, to, [x y z]) from the first
// frame into the second; false for a refused argument or a target frame
// without an inverse. Every argument is checked before any matrix is
// computed, so a refused call changes nothing. The vector's fields are read
// as they are: a nil field counts as the integer -1, or as a NaN in the
// float forms.
template <class Vector>
bool convert(const NativeArgs& a, Carried what, KVector3* out) {
    const FrameHandles frames{a.object(0, kSessions)};
    NamedObject* from = a.object(1, frames);
    Vector v;
    if (!from || !a.vector(3, &v)) return false;
    NamedObject* to = a.object(2, frames);
    if (!to) return false;
    KVector4 p;
    if (what == Carried::Point) {
        // Script units to engine units; the point carries the translations.
        p = vectorToEngine(v);
        p.w = 1.0f;
    } else {
        // A direction keeps its script units: only z changes sign.
        p.SetCoord(static_cast<float>(v.x), static_cast<float>(v.y), -static_cast<float>(v.z),
                   0.0f);
    }
    TransformVector4(NodeWorldMatrix(from), p, p);
    if (what == Carried::Point) p.w = 1.0f;
    KMatrix inverse = NodeWorldMatrix(to);
    if (!InvertWorldMatrix(inverse)) return false;
    TransformVector4(inverse, p, p);
    *out = KVector3(p.x, p.y, p.z);
    return true;
}

int answerPoint(NativeArgs& a, bool floats) {
    KVector3 r;
    const bool converted = floats ? convert<ScriptVectorF>(a, Carried::Point, &r)
                                  : convert<ScriptVector>(a, Carried::Point, &r);
    if (!converted) return a.refuse();
    if (floats) {
        const ScriptVectorF f = vectorFToScript(r);
        return a.answerTuple({floatAnswer(f.x), floatAnswer(f.y), floatAnswer(f.z)});
    }
    const ScriptVector i = vectorToScript(r);
    return a.answerTuple({scriptIntWord(i.x), scriptIntWord(i.y), scriptIntWord(i.z)});
}

int answerDirection(NativeArgs& a, bool floats) {
    KVector3 r;
    const bool converted = floats ? convert<ScriptVectorF>(a, Carried::Direction, &r)
                                  : convert<ScriptVector>(a, Carried::Direction, &r);
    if (!converted) return a.refuse();
    if (floats) return a.answerTuple({floatAnswer(r.x), floatAnswer(r.y), floatAnswer(-r.z)});
    return a.answerTuple({scriptIntWord(ScriptRoundHalfUp(r.x)),
                          scriptIntWord(ScriptRoundHalfUp(r.y)),
                          scriptIntWord(ScriptRoundHalfUp(-r.z))});
}

int M3convVrt(NativeArgs& a) { return answerPoint(a, false); }
int M3convVrtF(NativeArgs& a) { return answerPoint(a, true); }
int M3convVec(NativeArgs& a) { return answerDirection(a, false); }
int M3convVecF(NativeArgs& a) { return answerDirection(a, true); }

int M3distance(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* na = a.object(1, treeNodesOf(s));
    SceneNode* nb = a.object(2, treeNodesOf(s));
    if (!na || !nb) return a.refuse();
    const KMatrix wa = NodeWorldMatrix(na);
    const KMatrix wb = NodeWorldMatrix(nb);
    const KVector3 d(wa.m[12] - wb.m[12], wa.m[13] - wb.m[13], wa.m[14] - wb.m[14]);
    return a.answerInt(lengthToScript(d.Length()));
}

const NativeRow kConversionNativeRows[] = {
    native<M3convVrt, 4>("M3convVrt", "fun [S3d H3d H3d [I I I]] [I I I]",
                         "Takes the node whose frame the point is in, then the node whose frame to "
                         "carry it into, then the point [x y z]: answers the point in the second "
                         "frame, from the nodes' places now. A topology handle stands for the "
                         "world frame. Nil when the second frame has a scale of 0."),
    native<M3convVrtF, 4>("M3convVrtF", "fun [S3d H3d H3d [F F F]] [F F F]",
                          "M3convVrt with floats in hundredths: carries the point [x y z] from the "
                          "first node's frame into the second's. A topology handle stands for the "
                          "world frame. Nil when the second frame has a scale of 0."),
    native<M3convVec, 4>(
        "M3convVec", "fun [S3d H3d H3d [I I I]] [I I I]",
        "Takes the node whose frame the direction is in, then the node whose frame to carry it "
        "into, then the direction [x y z]: answers it in the second frame, turned and scaled but "
        "not moved, in the units given. A topology handle stands for the world frame. Nil when the "
        "second frame has a scale of 0."),
    native<M3convVecF, 4>("M3convVecF", "fun [S3d H3d H3d [F F F]] [F F F]",
                          "M3convVec with floats: carries the direction [x y z] from the first "
                          "node's frame into the second's, turned and scaled but not moved, in the "
                          "units given. A topology handle stands for the world frame."),
    native<M3distance, 3>("M3distance", "fun [S3d H3d H3d] I",
                          "Answers the distance in hundredths between the places of two nodes in "
                          "the world, now; 0 for a node with itself. Nil for a topology handle."),
};

}  // namespace

NativeRows conversionNativeRows() { return kConversionNativeRows; }
