/*
 * Gives scripts collision spheres and boxes, two measures, and a static and a swept test on pairs
 * of scene nodes. Creation ends in answerNewSphere, which hangs the new volume under the session's
 * world root and answers its handle; a box is wrapped in a sphere on the way. Both swept natives
 * convert their arguments to engine units and share answerCollision, differing only in whether
 * vectors come and go as integers or floats. The session has to be checked before its nodes or
 * root are used.
 */
#include <cmath>
#include <new>

#include "collision/collision_node.h"
#include "collision/collision_sweep.h"
#include "collision/natives/engine_rows.h"
#include "collision/volume_intersection.h"
#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "handles/vector_units.h"
#include "host/units.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace {

// Argument i as the first three fields of a tuple; false for a value that
// is no block, a block of fewer fields, or a field that is no number (nil
// or a reference).
template <class Vector>
bool tripleArg(const NativeArgs& a, int i, Vector* out) {
    return a.vectorAtLeast(i, out, VectorFields::Numbers);
}

void addVector(TupleAnswer& t, const KVector3& v) {
    const ScriptVector s = vectorToScript(v);
    t.Add(scriptIntWord(s.x));
    t.Add(scriptIntWord(s.y));
    t.Add(scriptIntWord(s.z));
    // Makes the three words one field, so a caller counts the whole vector as one when it closes
    // the outer tuple.
    t.Close(3);
}

// Must add the same number of fields as addVector, since answerCollision picks either one and then
// closes the same outer tuple.
void addVectorF(TupleAnswer& t, const KVector3& v) {
    const ScriptVectorF s = vectorFToScript(v);
    t.Add(floatAnswer(s.x));
    t.Add(floatAnswer(s.y));
    t.Add(floatAnswer(s.z));
    t.Close(3);
}

// A new scene collision node of shape sphere under the world root, with
// its handle; `below` (owned from here on) becomes its first volume.
int answerNewSphere(NativeArgs& a, const SessionArg& s, float radius, CollisionNode* below) {
    // A session without a world root and a failed allocation both give null, and so share one
    // exit.
    auto* node =
        s.session->worldRoot ? new (std::nothrow) CollisionNode(s.session, kCollSphere) : nullptr;
    if (!node) {
        // The box was handed over by the caller and has no owner yet, so it is deleted here; for a
        // plain sphere the pointer is null and delete does nothing.
        delete below;
        return a.answerNil();
    }
    node->radius = radius;
    // From here the box hangs below the sphere and is reached through it; only the sphere gets a
    // handle.
    node->firstVolume = below;
    node->Attach(s.session->worldRoot);
    // The transform is brought up to date once the node has its parent, before a script can use
    // the handle.
    node->transform.Update();
    s.session->treeChanged = 1;
    return answerNewHandle(a, newNodeHandle(a.machine(), node, s.nodes));
}

// Both objects of a test (arguments 1 and 2): positioned nodes of the
// session (no topology), and not one node twice, which names no pair.
bool testedPair(const NativeArgs& a, const SessionArg& s, SceneNode** na, SceneNode** nb) {
    *na = a.object(1, treeNodesOf(s));
    *nb = a.object(2, treeNodesOf(s));
    // Comparing the pointers catches two different handles that name the same node.
    return *na && *nb && *na != *nb;
}

// A requested sweep in engine units. Both natives that fill it make sure the gap is not negative.
struct Motion {
    KVector3 vector;
    float gap;
};

int answerCollision(NativeArgs& a, const SessionArg& s, SceneNode* na, SceneNode* nb,
                    const Motion& motion, bool floats) {
    // The share of the motion made before contact, from 0 to 1, which TestCollision overwrites
    // when it finds one.
    float time = 1.0f;
    KVector3 response;
    CollisionNode* hitA = nullptr;
    CollisionNode* hitB = nullptr;
    const int result =
        TestCollision(s.session, na, nb, motion.vector, &time, &response, motion.gap, &hitA, &hitB);
    // No meeting is answered as nil itself, not as a tuple of empty fields.
    if (result == kSweepNone) return a.answerNil();
    Machine* m = a.machine();
    TupleAnswer answer(m);
    answer.Add(handleWordOf(m, s.nodes, hitA));
    answer.Add(handleWordOf(m, s.nodes, hitB));
    // A start overlap has gone no way at all.
    const KVector3 travelled =
        result == kSweepContact ? ScaleVector3(time, motion.vector) : KVector3();
    // The distance made is the whole motion times the contact time: [2000 0 0] with a time of 0.4
    // gives [800 0 0].
    floats ? addVectorF(answer, travelled) : addVector(answer, travelled);
    if (result == kSweepContact) {
        floats ? addVectorF(answer, response) : addVector(answer, response);
    } else {
        // A start overlap has no response, but the field must still be filled: Close(4) expects
        // two volumes, the part made and this one.
        answer.Add(NIL_VALUE);
    }
    answer.Close(4);
    return a.answer(answer);
}

int M3createSphere(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    std::int32_t radius = 0;
    if (!s || !a.checkInt(1, &radius)) return a.refuse();
    // No check of the sign, as for every length.
    return answerNewSphere(a, s, lengthToEngine(radius), nullptr);
}

int M3createObb(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    ScriptVector half;
    // The session is checked before the box is made, because the node's constructor is given
    // s.session.
    if (!s || !tripleArg(a, 1, &half)) return a.refuse();
    const float hx = lengthToEngine(half.x);
    const float hy = lengthToEngine(half.y);
    const float hz = lengthToEngine(half.z);
    // The box, axis-aligned in the node's frame (z as given), below a
    // sphere around it that makes the cheap first test.
    auto* box = new (std::nothrow) CollisionNode(s.session, kCollObb);
    if (!box) return a.answerNil();
    // Each half axis is a vector whose direction is the box's axis and whose length is its half
    // size; these three start along the node's own x, y and z.
    box->halfAxes[0].SetCoord(hx, 0.0f, 0.0f);
    box->halfAxes[1].SetCoord(0.0f, hy, 0.0f);
    box->halfAxes[2].SetCoord(0.0f, 0.0f, hz);
    // The radius is half the box's diagonal, the smallest that reaches the corners: half sizes 3,
    // 4 and 12 give 13. The box now belongs to answerNewSphere, which also deletes it on failure.
    return answerNewSphere(a, s, std::sqrt(hx * hx + hy * hy + hz * hz), box);
}

int M3calcObb(NativeArgs& a) {
    SceneNode* node = a.object(1, treeNodesOf(a.object(0, kSessions)));
    if (!node) return a.refuse();
    // These keep their initial zeros for a node that is no mesh or a mesh without a live topology,
    // and that is what is then answered.
    KVector3 centre, half;
    const Topology* t =
        node->type == kObjMesh ? static_cast<MeshNode*>(node)->activeTopology : nullptr;
    if (t && NamedObject::IsLive(t)) {
        const int n = t->UsableVertexCount();
        // Refused before vertices[0] is read below, which needs at least one vertex.
        if (n <= 0) return a.refuse();
        // Both corners start at the first vertex and not at the origin, so the box stays tight
        // around a mesh that lies away from it.
        KVector3 lo = t->vertices[0].position;
        KVector3 hi = lo;
        for (int i = 1; i < n; i++) {
            const KVector3& p = t->vertices[static_cast<std::size_t>(i)].position;
            if (p.x < lo.x) lo.x = p.x;
            if (p.y < lo.y) lo.y = p.y;
            if (p.z < lo.z) lo.z = p.z;
            if (p.x > hi.x) hi.x = p.x;
            if (p.y > hi.y) hi.y = p.y;
            if (p.z > hi.z) hi.z = p.z;
        }
        // The middle and half the extent on each axis: vertices from x = 2 to x = 6 give a centre
        // of 4 and a half size of 2.
        centre.SetCoord((hi.x + lo.x) / 2, (hi.y + lo.y) / 2, (hi.z + lo.z) / 2);
        half.SetCoord((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2);
    }
    TupleAnswer answer(a.machine());
    addVector(answer, centre);
    // Half sizes are converted one by one as lengths and not as a vector, because they are extents
    // without a direction.
    answer.Add(scriptIntWord(lengthToScript(half.x)));
    answer.Add(scriptIntWord(lengthToScript(half.y)));
    answer.Add(scriptIntWord(lengthToScript(half.z)));
    answer.Close(3);
    // The first Close made the half sizes one field; this one joins them with the centre into the
    // outer pair.
    answer.Close(2);
    return a.answer(answer);
}

int M3firstRadius(NativeArgs& a) {
    SceneNode* node = a.object(1, treeNodesOf(a.object(0, kSessions)));
    // The node's type must be known before the cast below, and the shape before the radius is
    // read, since a box is described by its half axes.
    if (!node || node->type != kObjCollision) return a.refuse();
    const auto* volume = static_cast<const CollisionNode*>(node);
    if (volume->shape != kCollSphere) return a.refuse();
    // Read straight from the node, so any scale on it or its parents is left out of the answer.
    return a.answerInt(lengthToScript(volume->radius));
}

int M3testInter(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* na = nullptr;
    SceneNode* nb = nullptr;
    if (!s || !testedPair(a, s, &na, &nb)) return a.refuse();
    CollisionNode* hitA = nullptr;
    CollisionNode* hitB = nullptr;
    // Only a result of 1 counts as touching, and only then are hitA and hitB used.
    if (TestIntersection(s.session, na, nb, &hitA, &hitB) != 1) return a.refuse();
    return a.answerTuple(
        {handleWordOf(a.machine(), s.nodes, hitA), handleWordOf(a.machine(), s.nodes, hitB)});
}

int M3testColl(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* na = nullptr;
    SceneNode* nb = nullptr;
    ScriptVector v;
    std::int32_t gap = 0;
    // The checks run from left to right and stop at the first failure, so the session is known to
    // be valid before testedPair looks up nodes in it.
    if (!s || !testedPair(a, s, &na, &nb) || !tripleArg(a, 3, &v) || !a.checkInt(4, &gap))
        return a.refuse();
    Motion motion;
    motion.vector = vectorToEngine(v);
    // A gap of -50 becomes 0, so the sweep then stops at plain contact.
    motion.gap = std::fmax(lengthToEngine(gap), 0.0f);
    return answerCollision(a, s, na, nb, motion, false);
}

int M3testCollF(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* na = nullptr;
    SceneNode* nb = nullptr;
    ScriptVectorF v;
    float gapScript = 0.0f;
    if (!s || !testedPair(a, s, &na, &nb) || !tripleArg(a, 3, &v) || !a.checkFloat(4, &gapScript))
        return a.refuse();
    Motion motion;
    motion.vector = vectorToEngine(v);
    // A negative gap, or one that is no number, keeps no distance.
    const float gap = lengthFToEngine(gapScript);
    // Any comparison with NaN is false, so such a gap also takes the 0 branch.
    motion.gap = gap > 0.0f ? gap : 0.0f;
    // The last argument selects float vectors in the answer, the counterpart of the false passed
    // by M3testColl.
    return answerCollision(a, s, na, nb, motion, true);
}

// Each row's count includes the session as argument 0. The swept tests have 5, which puts the
// motion at index 3 and the gap at index 4, as their functions read them.
const NativeRow kVolumeNativeRows[] = {
    native<M3createSphere, 2>(
        "M3createSphere", "fun [S3d I] H3d",
        "Makes a collision sphere of the radius (hundredths) below the session's root and "
        "answers its handle. Place it with the node natives, or link it under a mesh to give "
        "that mesh a volume for M3testInter and M3testColl."),
    native<M3createObb, 2>(
        "M3createObb", "fun [S3d [I I I]] H3d",
        "Makes a collision box of the half sizes [x y z] (hundredths), along the node's axes, "
        "below the session's root, and answers its handle: a sphere around the box (the first "
        "test), with the box below it that has no handle."),
    native<M3calcObb, 2>(
        "M3calcObb", "fun [S3d H3d] [[I I I] [I I I]]",
        "Answers the box around a mesh's vertices in the mesh's own frame as [[centre x y z] "
        "[half sizes x y z]] in hundredths; [[0 0 0] [0 0 0]] for another node or a mesh "
        "without a topology, nil for a mesh whose topology has no vertices."),
    native<M3firstRadius, 2>("M3firstRadius", "fun [S3d H3d] I",
                             "Answers the radius, in hundredths, of a collision sphere (one "
                             "M3createSphere or M3createObb made, or a sphere of a coll block), "
                             "unscaled; nil for any other node."),
    native<M3testInter, 3>(
        "M3testInter", "fun [S3d H3d H3d] [H3d H3d]",
        "Tests whether two objects touch now, by the collision volumes in each one's subtree "
        "(an object may be a volume itself). Answers [volume of the first, volume of the "
        "second] of the first touching pair; nil when nothing touches or both are one node."),
    native<M3testColl, 5>(
        "M3testColl", "fun [S3d H3d H3d [I I I] I] [H3d H3d [I I I] [I I I]]",
        "Sweeps the first object by the motion [x y z] against the second, which stands "
        "still, with a gap (hundredths; negative counts as 0). Answers nil when they do not "
        "meet, else [volume of the first, volume of the second, the part of the motion made "
        "up to the contact, the response]; objects touching at the start answer [volume "
        "volume [0 0 0] nil]. Nothing is moved. The part reaches the contact itself: the gap "
        "is not taken off it but kept in the response, which, added to the whole motion, "
        "takes away what goes into the face met and holds the object the gap off it, so it "
        "slides along the face ([2000 0 0] meeting a box's face after 800 with the gap 50 "
        "answers [800 0 0] and [-1250 0 0]). Where the volumes that meet are two spheres "
        "there is no face: the response is [0 0 0], without the gap, so move by the part "
        "only."),
    native<M3testCollF, 5>(
        "M3testCollF", "fun [S3d H3d H3d [F F F] F] [H3d H3d [F F F] [F F F]]",
        "As M3testColl, with the motion, gap and answered vectors as floats in hundredths: "
        "the part stops at the contact, the response keeps the gap, and two spheres that meet "
        "answer the response [0 0 0]."),
};

}  // namespace

NativeRows volumeNativeRows() { return kVolumeNativeRows; }
