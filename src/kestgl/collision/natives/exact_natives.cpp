/*
 * Lets scripts build and drop exact collision models and test two meshes that carry them.
 * Arguments pass through two filters: asModelTopology yields a topology that a model may be built
 * from, and asPlacedModel yields a finished model with its placement in the world. The tests
 * therefore need M3createExactModel to have run on both meshes first. The swept test also converts
 * its motion from script units along the camera's axes to engine units and back, and reads its
 * outcome from gExactCollision.
 */
#include "collision/exact_scene.h"
#include "collision/exact_state.h"
#include "collision/natives/engine_rows.h"
#include "handles/session_args.h"
#include "host/native_table.h"
#include "scene/camera_node.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"

using tark::FloatValue;

namespace {

// A mesh of the session in single-topology mode, or null.
MeshNode* asSingleMesh(const SessionArg& s, const HandleArg& a) {
    // The node's type is checked before the downcast, since a handle may name any kind of node in
    // the tree.
    SceneNode* node = asTreeNode(s, a);
    if (!node || node->type != kObjMesh) return nullptr;
    auto* mesh = static_cast<MeshNode*>(node);
    return mesh->multiTopology ? nullptr : mesh;
}

// The topology a model may be built from, of a mesh handle: the mesh's own
// vertices only, and drawn from display lists (not edited since).
Topology* asModelTopology(const SessionArg& s, const HandleArg& a) {
    MeshNode* mesh = asSingleMesh(s, a);
    Topology* t = mesh ? mesh->activeTopology : nullptr;
    // All the conditions must hold together: a topology exists, has no vertices linked to a
    // parent's, and is still static. Otherwise null comes back and the native refuses.
    return t && !t->parentLinked && t->isStatic == 1 ? t : nullptr;
}
using ModelTopologies = SessionHandleKind<asModelTopology>;

// A mesh whose active topology carries a model, placed as the last frame
// (or M3calcMat) left it. Refused for a scale of 0 or not finite.
struct PlacedModel {
    // Null means there is no usable model, and then placement must not be read.
    const ExactModel* model = nullptr;
    ExactPlacement placement;
    explicit operator bool() const { return model != nullptr; }
};
PlacedModel asPlacedModel(const SessionArg& s, const HandleArg& a) {
    const MeshNode* mesh = asSingleMesh(s, a);
    const Topology* t = mesh ? mesh->activeTopology : nullptr;
    // The flag and the pointer are both required, so a mesh whose model was never built or has
    // been dropped is refused.
    if (!t || t->hasExactModel != 1 || !t->exactModel) return {};
    PlacedModel out;
    // The model is filled in only after the placement succeeds, so a result that tests true has
    // both parts.
    if (!ExactPlacementFromWorld(mesh->worldMatrix, mesh->worldPosition, mesh->worldScale,
                                 &out.placement)) {
        return {};
    }
    out.model = t->exactModel;
    return out;
}
using PlacedMeshes = SessionHandleKind<asPlacedModel>;

// The camera's view turned into a pure rotation.
KMatrix viewRotation(const CameraNode& camera) {
    KMatrix r = camera.view;
    // Dropping the camera's position matters because a motion is a direction: transformed with the
    // translation left in, it would be shifted by where the camera stands.
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    r.m[3] = r.m[7] = 0.0f;
    return r;
}

int M3createExactModel(NativeArgs& a) {
    Topology* t = a.object(1, ModelTopologies{a.object(0, kSessions)});
    // A missing topology and a failed build both end in a refusal, so a script cannot tell them
    // apart.
    if (!t || !BuildTopologyExactModel(*t)) return a.refuse();
    return a.answerInt(0);
}

int M3destroyExactModel(NativeArgs& a) {
    Topology* t = a.object(1, ModelTopologies{a.object(0, kSessions)});
    if (!t) return a.refuse();
    // The topology filter is the same as for building, so a mesh edited since its model was made
    // is refused here too.
    DestroyTopologyExactModel(*t);
    return a.answerInt(0);
}

int M3testExactInter(NativeArgs& a) {
    const PlacedMeshes meshes{a.object(0, kSessions)};
    const PlacedModel p = a.object(1, meshes);
    // The second mesh is looked up only if the first one passed; otherwise q stays empty, and the
    // single check below covers both.
    const PlacedModel q = p ? a.object(2, meshes) : PlacedModel{};
    if (!q) return a.refuse();
    if (!TestExactIntersection(p.model, p.placement, q.model, q.placement)) return a.refuse();
    return a.answerInt(0);
}

int M3testExactColl(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    ScriptVectorF script;
    if (!a.vectorAtLeast(3, &script)) return a.refuse();
    // The camera is needed to read the motion's axes, so without one the test is refused before
    // any model is looked up.
    if (!s.session->camera) return a.refuse();
    const KMatrix rotation = viewRotation(*s.session->camera);
    // Hundredths become engine units and z changes sign: [100.0 200.0 300.0] turns into (1, 2,
    // -3).
    const KVector3 engine(script.x * 0.01f, script.y * 0.01f, script.z * -0.01f);
    // Not const, because after the test this same variable is read back as the part of the motion
    // that was made.
    ExactVector motion = ToExactVector(TransformPoint(rotation, engine));
    const PlacedMeshes meshes{s};
    const PlacedModel p = a.object(1, meshes);
    const PlacedModel q = p ? a.object(2, meshes) : PlacedModel{};
    if (!q) return a.refuse();
    if (!TestExactCollision(p.model, p.placement, q.model, q.placement, motion)) {
        return a.refuse();
    }
    Word answer[3] = {0, 0, 0};  // touching at the start: no motion can be made
    // The status belongs to the last test run, so it has to be read before another test overwrites
    // the shared record.
    if (gExactCollision.sweptStatus == 1) {
        KMatrix back = rotation;
        back.Inverse();
        // Undoes the conversion of the input, in reverse: back through the inverse rotation, times
        // 100, then z negated. A result of (0, 0, -0.5) along the camera's axes is answered as
        // [0.0 0.0 50.0].
        const KVector3 made = TransformPoint(back, ScaleVector3(100.0f, ToKVector(motion)));
        answer[0] = FloatValue(made.x);
        answer[1] = FloatValue(made.y);
        answer[2] = FloatValue(-made.z);
    }
    return a.answerTuple(answer, 3);
}

// The counts include the session as argument 0, so the motion of M3testExactColl is argument 3 of
// its 4.
const NativeRow kExactNativeRows[] = {
    native<M3createExactModel, 2>(
        "M3createExactModel", "fun [S3d H3d] I",
        "Builds the exact collision model of a mesh's topology from its faces as they are "
        "now (again if it has one) and answers 0. Nil unless the mesh has a single topology "
        "of its own vertices (no face linked into a parent's) that is static: no face or "
        "vertex native has edited it since, or M3meshSetType made it static again."),
    native<M3destroyExactModel, 2>("M3destroyExactModel", "fun [S3d H3d] I",
                                   "Drops the exact collision model of a mesh's topology and "
                                   "answers 0 (also when it has none); nil for a mesh that "
                                   "M3createExactModel refuses."),
    native<M3testExactInter, 3>(
        "M3testExactInter", "fun [S3d H3d H3d] I",
        "Tests the faces of two meshes with exact models against each other, the meshes "
        "placed as the last frame or M3calcMat left them. Answers 0 when they touch or cross, "
        "nil when they do not or a mesh has no model."),
    native<M3testExactColl, 4>(
        "M3testExactColl", "fun [S3d H3d H3d [F F F]] [F F F]",
        "Sweeps the first mesh by the motion [x y z] (floats, hundredths, along the current "
        "camera's axes) against the second, both with exact models, placed as the last frame "
        "left them. Answers the part of the motion made before they meet, [0.0 0.0 0.0] when "
        "they touch at the start, nil when they do not meet or no frame was drawn."),
};

}  // namespace

NativeRows exactNativeRows() { return kExactNativeRows; }
