/*
 * Checks the words scripts hand over before natives use them: a resolver answers null or false for
 * a word it refuses, and its out parameter is then left unwritten. Mesh lookups compare the type
 * tag before casting, and the index readers check the range on a wide integer before narrowing it.
 * StackWork counts the words it has pushed; Push, Pop and the folds keep that count exact, because
 * the two Fail methods pop by it alone.
 */
#include "scene/natives/topology_args.h"

#include "scene/face.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"

using tark::BlockRef;
using tark::FloatOf;
using tark::HandleOf;
using tark::IntOf;
using tark::IsRef;

Topology* topologyArg(Machine* m, const SessionArg& s, Word handle) {
    return topologiesOf(s).Of(m, handle);
}

MeshNode* meshArg(Machine* m, const SessionArg& s, Word handle) {
    SceneNode* node = treeNodeArg(m, s, handle);
    return node && node->type == kObjMesh ? static_cast<MeshNode*>(node) : nullptr;
}

Topology* topologyOrMeshArg(Machine* m, const SessionArg& s, Word handle) {
    NamedObject* object = nodeArg(m, s, handle, NodeKind::NodeOrTopology);
    if (!object) return nullptr;
    if (object->type == kObjMesh) return static_cast<MeshNode*>(object)->activeTopology;
    if (object->type != kObjTopology) return nullptr;
    auto* t = static_cast<Topology*>(object);
    // The session test keeps out a topology that was resolved but belongs to another session.
    return t->session == s.session ? t : nullptr;
}

bool vertexIndexArg(const Topology& t, Word w, int* out) {
    long long i;
    if (!checkedIntArg(w, &i) || i < 0 || i >= t.UsableVertexCount()) return false;
    *out = static_cast<int>(i);
    return true;
}

// The pointer goes into the faces vector, so it holds only until that vector is resized or
// replaced.
Face* faceArg(Topology& t, Word w) {
    long long i;
    if (!checkedIntArg(w, &i) || i < 0 || i >= t.UsableFaceCount()) return nullptr;
    return &t.faces[static_cast<std::size_t>(i)];
}

bool setNumberArg(Word w, int* out) {
    long long n;
    if (!checkedIntArg(w, &n) || n < 1 || n > 3) return false;
    *out = n == 1 ? 1 : 2;
    return true;
}

bool tupleArg(Machine* m, Word w, int fields, BlockHandle* out) {
    if (!IsRef(w) || Host().HostBlockSize(m, HandleOf(w)) < fields) return false;
    *out = HandleOf(w);
    return true;
}

Word field(Machine* m, BlockHandle tuple, int i) { return Host().HostFetchField(m, tuple, i); }

bool intTripleArg(Machine* m, Word w, std::int32_t out[3]) {
    BlockHandle b;
    if (!tupleArg(m, w, 3, &b)) return false;
    for (int i = 0; i < 3; i++) out[i] = IntOf(field(m, b, i));
    return true;
}

bool floatTripleArg(Machine* m, Word w, float out[3]) {
    BlockHandle b;
    if (!tupleArg(m, w, 3, &b)) return false;
    for (int i = 0; i < 3; i++) out[i] = FloatOf(field(m, b, i));
    return true;
}

void markEdited(Session* session, Topology* t, unsigned flags) {
    if (flags & kEditGeometry) t->geometryDirty = 1;
    if (flags & kEditGroups) t->groupingDirty = 1;
    if (flags & kEditNotStatic) t->isStatic = 0;
    if (flags & kEditSession) session->topologiesChanged = 1;
}

int StackWork::Push(Word w) {
    const int status = Host().HostPush(m_, w);
    if (status == 0) pushed_++;
    return status;
}

// With S on top, the push gives S, w and the two writes turn that into w, S. One word must already
// be on the stack.
int StackWork::PushBelowTop(Word w) {
    auto& h = Host();
    const int status = Push(w);
    if (status != 0) return status;
    const Word top = h.HostGetStack(m_, 1);
    h.HostSetStack(m_, 1, w);
    h.HostSetStack(m_, 0, top);
    return 0;
}

Word StackWork::Pop() {
    pushed_--;
    return Host().HostPop(m_);
}

int StackWork::MakeTuple(int n) {
    int status = Push(tark::IntValue(n));
    if (status != 0) return status;
    // A failed fold leaves the values and the count where they were.
    status = Host().HostMakeTuple(m_);
    // The fold replaced the n values and the count with one word: for n = 2, pushed_ goes from 3
    // to 1.
    if (status == 0) pushed_ -= n;
    return status;
}

// Builds from the tail: with a, b, c pushed, nil becomes [c nil], then [b [c nil]], then [a [b [c
// nil]]]. An n of 0 leaves nil alone.
int StackWork::MakeList(int n) {
    int status = Push(NIL_VALUE);
    for (int i = 0; status == 0 && i < n; i++) status = MakeTuple(2);
    return status;
}

int StackWork::FailPushed(int status) {
    auto& h = Host();
    while (pushed_ > 0) Pop();
    h.HostPush(m_, NIL_VALUE);
    return status;
}

int StackWork::FailInPlace(int status) {
    while (pushed_ > 0) Pop();
    answerNil(m_);
    return status;
}
