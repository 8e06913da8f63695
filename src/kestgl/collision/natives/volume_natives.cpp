#include "collision/natives/volume_natives.h"

#include <cmath>
#include <new>

#include "collision/collision_node.h"
#include "collision/volume_intersection.h"
#include "collision/volume_sweep.h"
#include "host/units.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "session/handle_table.h"
#include "session/session_args.h"
#include "session/vector_units.h"

using tark::BlockRef;
using tark::IntValue;

namespace {

// The first three fields of a tuple argument; false for nil, a value that
// is no block, a block of fewer fields, or a field that is no number (nil
// or a reference).
bool tripleArg(Machine* m, Word tuple, Word out[3]) {
    auto& h = Host();
    if (tark::IsNilOrMinusOne(tuple) || !tark::IsRef(tuple)) return false;
    const BlockHandle b = tark::HandleOf(tuple);
    if (h.HostBlockSize(m, b) < 3) return false;
    for (int i = 0; i < 3; i++) {
        out[i] = h.HostFetchField(m, b, i);
        if (out[i] == NIL_VALUE || tark::IsRef(out[i])) return false;
    }
    return true;
}

bool numberArg(Word w) { return w != NIL_VALUE && !tark::IsRef(w); }

// Builds an answer above the result slot: words pushed, tuples folded from
// the words on top; on a refusal of the machine every word pushed is taken
// back and the answer is nil.
class AnswerBuilder {
public:
    explicit AnswerBuilder(Machine* m) : m_(m) {}

    void Push(Word w) {
        if (status_ != 0) return;
        status_ = Host().HostPush(m_, w);
        if (status_ == 0) pushed_++;
    }
    void Tuple(int n) {
        Push(IntValue(n));
        if (status_ != 0) return;
        status_ = Host().HostMakeTuple(m_);
        if (status_ == 0) pushed_ -= n;
    }
    // The finished answer into the result slot; the machine's refusal, if
    // any, for the native to return.
    int Finish() {
        auto& h = Host();
        if (status_ != 0) {
            for (; pushed_ > 0; pushed_--) h.HostPop(m_);
            answerNil(m_);
            return status_;
        }
        return answerWord(m_, h.HostPop(m_));
    }

private:
    Machine* m_;
    int pushed_ = 0;
    int status_ = 0;
};

void pushVector(AnswerBuilder& b, const KVector3& v) {
    const ScriptVector s = vectorToScript(v);
    b.Push(scriptIntWord(s.x));
    b.Push(scriptIntWord(s.y));
    b.Push(scriptIntWord(s.z));
    b.Tuple(3);
}

void pushVectorF(AnswerBuilder& b, const KVector3& v) {
    const ScriptVectorF s = vectorFToScript(v);
    b.Push(floatAnswer(s.x));
    b.Push(floatAnswer(s.y));
    b.Push(floatAnswer(s.z));
    b.Tuple(3);
}

// A new scene collision node of shape sphere under the world root, with
// its handle; `below` (owned from here on) becomes its first volume.
int answerNewSphere(Machine* m, const SessionArg& s, float radius, CollisionNode* below) {
    auto* node =
        s.session->worldRoot ? new (std::nothrow) CollisionNode(s.session, kCollSphere) : nullptr;
    if (!node) {
        delete below;
        return answerNil(m);
    }
    node->radius = radius;
    node->firstVolume = below;
    node->Attach(s.session->worldRoot);
    node->transform.Update();
    s.session->treeChanged = 1;
    return answerNewHandle(m, newNodeHandle(m, node, s.nodes));
}

// Both objects of a test: positioned nodes of the session (no topology),
// and not one node twice, which names no pair.
bool testedPair(Machine* m, const SessionArg& s, Word a, Word b, SceneNode** na, SceneNode** nb) {
    *na = treeNodeArg(m, s, a);
    *nb = treeNodeArg(m, s, b);
    return *na && *nb && *na != *nb;
}

struct Motion {
    KVector3 vector;
    float gap;
};

int answerCollision(Machine* m, const SessionArg& s, SceneNode* a, SceneNode* b,
                    const Motion& motion, bool floats) {
    float time = 1.0f;
    KVector3 response;
    CollisionNode* hitA = nullptr;
    CollisionNode* hitB = nullptr;
    const int result =
        TestCollision(s.session, a, b, motion.vector, &time, &response, motion.gap, &hitA, &hitB);
    if (result == kSweepNone) return answerNil(m);
    AnswerBuilder answer(m);
    answer.Push(handleWordOf(m, s.nodes, hitA));
    answer.Push(handleWordOf(m, s.nodes, hitB));
    // A start overlap has gone no way at all.
    const KVector3 travelled =
        result == kSweepContact ? ScaleVector3(time, motion.vector) : KVector3();
    floats ? pushVectorF(answer, travelled) : pushVector(answer, travelled);
    if (result == kSweepContact) {
        floats ? pushVectorF(answer, response) : pushVector(answer, response);
    } else {
        answer.Push(NIL_VALUE);
    }
    answer.Tuple(4);
    return answer.Finish();
}

}  // namespace

int M3createSphere(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    long long radius;
    if (!sessionArg(m, args[0], &s) || !checkedIntArg(args[1], &radius)) return answerNil(m);
    // No check of the sign, as for every length.
    return answerNewSphere(m, s, lengthToEngine(static_cast<std::int32_t>(radius)), nullptr);
}

int M3createObb(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    Word half[3];
    if (!sessionArg(m, args[0], &s) || !tripleArg(m, args[1], half)) return answerNil(m);
    for (Word w : half) {
        long long v;
        if (!checkedIntArg(w, &v)) return answerNil(m);
    }
    const float hx = lengthToEngine(tark::IntOf(half[0]));
    const float hy = lengthToEngine(tark::IntOf(half[1]));
    const float hz = lengthToEngine(tark::IntOf(half[2]));
    // The box, axis-aligned in the node's frame (z as given), below a
    // sphere around it that makes the cheap first test.
    auto* box = new (std::nothrow) CollisionNode(s.session, kCollObb);
    if (!box) return answerNil(m);
    box->halfAxes[0].SetCoord(hx, 0.0f, 0.0f);
    box->halfAxes[1].SetCoord(0.0f, hy, 0.0f);
    box->halfAxes[2].SetCoord(0.0f, 0.0f, hz);
    return answerNewSphere(m, s, std::sqrt(hx * hx + hy * hy + hz * hz), box);
}

int M3calcObb(Machine* m) {
    Word args[2];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 2, &s, &node)) return answerNil(m);
    KVector3 centre, half;
    const Topology* t =
        node->type == kObjMesh ? static_cast<MeshNode*>(node)->activeTopology : nullptr;
    if (t && NamedObject::IsLive(t)) {
        const int n = t->UsableVertexCount();
        if (n <= 0) return answerNil(m);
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
        centre.SetCoord((hi.x + lo.x) / 2, (hi.y + lo.y) / 2, (hi.z + lo.z) / 2);
        half.SetCoord((hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2);
    }
    AnswerBuilder answer(m);
    pushVector(answer, centre);
    answer.Push(scriptIntWord(lengthToScript(half.x)));
    answer.Push(scriptIntWord(lengthToScript(half.y)));
    answer.Push(scriptIntWord(lengthToScript(half.z)));
    answer.Tuple(3);
    answer.Tuple(2);
    return answer.Finish();
}

int M3firstRadius(Machine* m) {
    Word args[2];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 2, &s, &node)) return answerNil(m);
    if (node->type != kObjCollision) return answerNil(m);
    const auto* volume = static_cast<const CollisionNode*>(node);
    if (volume->shape != kCollSphere) return answerNil(m);
    return answerInt(m, lengthToScript(volume->radius));
}

int M3testInter(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    SessionArg s;
    SceneNode* a = nullptr;
    SceneNode* b = nullptr;
    if (!sessionArg(m, args[0], &s) || !testedPair(m, s, args[1], args[2], &a, &b))
        return answerNil(m);
    CollisionNode* hitA = nullptr;
    CollisionNode* hitB = nullptr;
    if (TestIntersection(s.session, a, b, &hitA, &hitB) != 1) return answerNil(m);
    AnswerBuilder answer(m);
    answer.Push(handleWordOf(m, s.nodes, hitA));
    answer.Push(handleWordOf(m, s.nodes, hitB));
    answer.Tuple(2);
    return answer.Finish();
}

int M3testColl(Machine* m) {
    Word args[5];
    takeArgs(m, args, 5);
    SessionArg s;
    SceneNode* a = nullptr;
    SceneNode* b = nullptr;
    Word v[3];
    long long gap;
    if (!sessionArg(m, args[0], &s) || !testedPair(m, s, args[1], args[2], &a, &b) ||
        !tripleArg(m, args[3], v) || !checkedIntArg(args[4], &gap))
        return answerNil(m);
    for (Word w : v) {
        long long c;
        if (!checkedIntArg(w, &c)) return answerNil(m);
    }
    Motion motion;
    motion.vector = vectorToEngine(tark::IntOf(v[0]), tark::IntOf(v[1]), tark::IntOf(v[2]));
    motion.gap = std::fmax(lengthToEngine(static_cast<std::int32_t>(gap)), 0.0f);
    return answerCollision(m, s, a, b, motion, false);
}

int M3testCollF(Machine* m) {
    Word args[5];
    takeArgs(m, args, 5);
    SessionArg s;
    SceneNode* a = nullptr;
    SceneNode* b = nullptr;
    Word v[3];
    if (!sessionArg(m, args[0], &s) || !testedPair(m, s, args[1], args[2], &a, &b) ||
        !tripleArg(m, args[3], v) || !numberArg(args[4]))
        return answerNil(m);
    Motion motion;
    motion.vector = vectorFToEngine(floatArg(v[0]), floatArg(v[1]), floatArg(v[2]));
    // A negative gap, or one that is no number, keeps no distance.
    const float gap = lengthFToEngine(floatArg(args[4]));
    motion.gap = gap > 0.0f ? gap : 0.0f;
    return answerCollision(m, s, a, b, motion, true);
}

namespace {

const NativeRow kVolumeNativeRows[] = {
    native("M3createSphere", M3createSphere, 2, "fun [S3d I] H3d"),
    native("M3createObb", M3createObb, 2, "fun [S3d [I I I]] H3d"),
    native("M3calcObb", M3calcObb, 2, "fun [S3d H3d] [[I I I] [I I I]]"),
    native("M3firstRadius", M3firstRadius, 2, "fun [S3d H3d] I"),
    native("M3testInter", M3testInter, 3, "fun [S3d H3d H3d] [H3d H3d]"),
    native("M3testColl", M3testColl, 5, "fun [S3d H3d H3d [I I I] I] [H3d H3d [I I I] [I I I]]"),
    native("M3testCollF", M3testCollF, 5, "fun [S3d H3d H3d [F F F] F] [H3d H3d [F F F] [F F F]]"),
};

}  // namespace

NativeRows volumeNativeRows() { return kVolumeNativeRows; }
