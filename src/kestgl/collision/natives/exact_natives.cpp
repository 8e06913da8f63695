#include "collision/natives/exact_natives.h"

#include "collision/exact_scene.h"
#include "collision/exact_state.h"
#include "host/native_table.h"
#include "scene/camera_node.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "session/session_args.h"

using tark::BlockRef;
using tark::FloatOf;
using tark::FloatValue;
using tark::HandleOf;
using tark::IsRef;

namespace {

// A mesh of the session in single-topology mode, or null.
MeshNode* singleMeshArg(Machine* m, const SessionArg& s, Word handle) {
    SceneNode* node = treeNodeArg(m, s, handle);
    if (!node || node->type != kObjMesh) return nullptr;
    auto* mesh = static_cast<MeshNode*>(node);
    return mesh->multiTopology ? nullptr : mesh;
}

// The topology a model may be built from: the mesh's own vertices only, and
// drawn from display lists (not edited since).
Topology* modelTopologyArg(Machine* m, const SessionArg& s, Word handle) {
    MeshNode* mesh = singleMeshArg(m, s, handle);
    Topology* t = mesh ? mesh->activeTopology : nullptr;
    return t && !t->parentLinked && t->isStatic == 1 ? t : nullptr;
}

// A mesh whose active topology carries a model, placed as the last frame
// (or M3calcMat) left it. False for a scale of 0 or not finite.
struct PlacedModel {
    const ExactModel* model = nullptr;
    ExactPlacement placement;
};
bool placedMeshArg(Machine* m, const SessionArg& s, Word handle, PlacedModel* out) {
    const MeshNode* mesh = singleMeshArg(m, s, handle);
    const Topology* t = mesh ? mesh->activeTopology : nullptr;
    if (!t || t->hasExactModel != 1 || !t->exactModel) return false;
    out->model = t->exactModel;
    return ExactPlacementFromWorld(mesh->worldMatrix, mesh->worldPosition, mesh->worldScale,
                                   &out->placement);
}

// The camera's view turned into a pure rotation.
KMatrix viewRotation(const CameraNode& camera) {
    KMatrix r = camera.view;
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    r.m[3] = r.m[7] = 0.0f;
    return r;
}

}  // namespace

int M3createExactModel(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = modelTopologyArg(m, s, args[1]);
    if (!t || !BuildTopologyExactModel(*t)) return answerNil(m);
    return answerInt(m, 0);
}

int M3destroyExactModel(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = modelTopologyArg(m, s, args[1]);
    if (!t) return answerNil(m);
    DestroyTopologyExactModel(*t);
    return answerInt(m, 0);
}

int M3testExactInter(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    SessionArg s;
    PlacedModel a, b;
    if (!sessionArg(m, args[0], &s) || !placedMeshArg(m, s, args[1], &a) ||
        !placedMeshArg(m, s, args[2], &b)) {
        return answerNil(m);
    }
    if (!TestExactIntersection(a.model, a.placement, b.model, b.placement)) return answerNil(m);
    return answerInt(m, 0);
}

int M3testExactColl(Machine* m) {
    auto& h = Host();
    Word args[4];
    takeArgs(m, args, 4);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    const Word motionWord = args[3];
    if (tark::IsNilOrMinusOne(motionWord) || !IsRef(motionWord) ||
        h.HostBlockSize(m, HandleOf(motionWord)) < 3) {
        return answerNil(m);
    }
    const BlockHandle mb = HandleOf(motionWord);
    const KVector3 script(FloatOf(h.HostFetchField(m, mb, 0)), FloatOf(h.HostFetchField(m, mb, 1)),
                          FloatOf(h.HostFetchField(m, mb, 2)));
    if (!s.session->camera) return answerNil(m);
    const KMatrix rotation = viewRotation(*s.session->camera);
    const KVector3 engine(script.x * 0.01f, script.y * 0.01f, script.z * -0.01f);
    ExactVector motion = ToExactVector(TransformPoint(rotation, engine));
    PlacedModel a, b;
    if (!placedMeshArg(m, s, args[1], &a) || !placedMeshArg(m, s, args[2], &b)) {
        return answerNil(m);
    }
    if (!TestExactCollision(a.model, a.placement, b.model, b.placement, motion)) {
        return answerNil(m);
    }
    Word answer[3] = {0, 0, 0};  // touching at the start: no motion can be made
    if (gExactCollision.sweptStatus == 1) {
        KMatrix back = rotation;
        back.Inverse();
        const KVector3 made = TransformPoint(back, ScaleVector3(100.0f, ToKVector(motion)));
        answer[0] = FloatValue(made.x);
        answer[1] = FloatValue(made.y);
        answer[2] = FloatValue(-made.z);
    }
    const BlockHandle tuple = h.HostAllocBlock(m, 3, tark::BLOCK_TUPLE);
    if (tuple == -1) {
        answerNil(m);
        return -1;
    }
    for (int i = 0; i < 3; i++) h.HostStoreField(m, tuple, i, answer[i]);
    return answerWord(m, BlockRef(tuple));
}

namespace {

const NativeRow kExactNativeRows[] = {
    native("M3createExactModel", M3createExactModel, 2, "fun [S3d H3d] I"),
    native("M3destroyExactModel", M3destroyExactModel, 2, "fun [S3d H3d] I"),
    native("M3testExactInter", M3testExactInter, 3, "fun [S3d H3d H3d] I"),
    native("M3testExactColl", M3testExactColl, 4, "fun [S3d H3d H3d [F F F]] [F F F]"),
};

}  // namespace

NativeRows exactNativeRows() { return kExactNativeRows; }
