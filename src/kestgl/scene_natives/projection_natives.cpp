#include <cmath>

#include "handles/session_args.h"
#include "host/float_int.h"
#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "math/kmatrix.h"
#include "math/kvector.h"
#include "render/shared/picking.h"
#include "render/shared/refresh.h"
#include "scene/camera_node.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/world_matrix.h"
#include "scene_natives/engine_rows.h"

namespace {

KVector3 translationOf(const KMatrix& m) { return KVector3(m.m[12], m.m[13], m.m[14]); }

// Animation nodes have no place of their own to project.
bool projectable(int type) { return IsPositionedType(type) && type != kObjAnim; }

struct Projection {
    double sx = 0.0;  // pixels right of the viewport's centre
    double sy = 0.0;  // pixels above it
    float depth = 0.0f;
    bool hasRadius = true;
    double radius = 0.0;  // pixels
};

// Projects eye-space point e. False when it lies outside the camera's depth
// range, when one of the divisors is 0 or a value is not finite.
bool project(const CameraNode& c, const KVector3& e, const SceneNode& node, Projection* out) {
    const float d = -e.z;
    const float n = c.nearDistance;
    // NaN fails as well.
    if (!(d >= n && d <= c.farDistance)) return false;
    const int w = c.viewportWidth;
    const int h = c.viewportHeight;
    if (d == 0.0f || c.focalY == 0 || h == 0) return false;
    const double k = static_cast<double>(n) / d;
    const double halfNear = static_cast<double>(h / 2) * n / c.focalY;
    const double nearWidth = 2.0 * halfNear * (static_cast<float>(w) / static_cast<float>(h));
    const double nearHeight = 2.0 * halfNear;
    if (nearWidth == 0.0 || nearHeight == 0.0) return false;
    out->sx = w * static_cast<double>(e.x) * k / nearWidth;
    out->sy = h * static_cast<double>(e.y) * k / nearHeight;
    out->depth = scaled(d, units::kToScript);
    if (node.type == kObjMesh) {
        const Topology* t = static_cast<const MeshNode&>(node).activeTopology;
        out->hasRadius = t != nullptr;
        if (t) {
            const double dx = static_cast<double>(t->maxX) - t->minX;
            const double dy = static_cast<double>(t->maxY) - t->minY;
            const double dz = static_cast<double>(t->maxZ) - t->minZ;
            const double r = 0.5 * k * std::sqrt(dx * dx + dy * dy + dz * dz);
            const double rx = w * r / nearWidth;
            const double ry = h * r / nearHeight;
            out->radius = rx > ry ? rx : ry;
        }
    }
    // Every value must also hold as a 32-bit float.
    for (double v : {out->sx, out->sy, static_cast<double>(out->depth), out->radius}) {
        if (!std::isfinite(static_cast<float>(v))) return false;
    }
    return true;
}

int calcProj(NativeArgs& a, bool floats) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* cameraNode = a.object(1, treeNodesOf(s));
    SceneNode* node = a.object(2, treeNodesOf(s));
    if (!cameraNode || !node || !projectable(node->type) || cameraNode->type != kObjCamera) {
        return a.refuse();
    }
    auto* camera = static_cast<CameraNode*>(cameraNode);
    const KVector3 p = translationOf(NodeWorldMatrix(node));
    // The camera keeps its true world placement and the projection derived
    // from it, whatever the answer.
    camera->worldMatrix = NodeWorldMatrix(camera);
    camera->worldPosition = translationOf(camera->worldMatrix);
    camera->UpdatePerspective();
    if (node->type == kObjMesh) {
        // The radius needs the box the next frame will compute.
        if (Topology* t = static_cast<MeshNode*>(node)->activeTopology) RefreshDueBoundingBox(*t);
    }
    Projection pr;
    if (!project(*camera, TransformPoint(camera->view, p), *node, &pr)) return a.answerNil();
    const auto answerOf = [floats](double v) {
        return floats ? floatAnswer(static_cast<float>(v)) : scriptIntWord(ScriptRoundHalfUp(v));
    };
    const Word fields[4] = {
        scriptIntWord(ScriptRoundHalfUp(pr.sx)),
        scriptIntWord(ScriptRoundHalfUp(pr.sy)),
        answerOf(pr.depth),
        pr.hasRadius ? answerOf(pr.radius) : NIL_VALUE,
    };
    return a.answerTuple(fields, 4);
}

// Whether a face of the occluder lies on the ray from the eye towards the
// target's position as the last frame (or M3calcMat) left it, beyond the
// near distance and before the target. The vertices and positions tested are
// the last frame's, in its eye space: the ray starts at that space's origin,
// whatever M3calcProj has since put in the camera.
bool hides(MeshNode& occluder, const MeshNode& target, float nearDistance) {
    const KVector3 eye(0.0f, 0.0f, 0.0f);
    const KVector3& p = target.worldPosition;
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const float divisor = std::fabs(length) < 1e-6f ? 1.0f : length;
    const KVector3 direction(p.x / divisor, p.y / divisor, p.z / divisor);
    float best = length;
    return IntersectRayMesh(KMatrix(), occluder, eye, direction, &best, nearDistance, nullptr,
                            nullptr, nullptr, nullptr);
}

MeshNode* meshWithTopology(SceneNode* node) {
    if (!node || node->type != kObjMesh) return nullptr;
    auto* mesh = static_cast<MeshNode*>(node);
    return mesh->activeTopology ? mesh : nullptr;
}

// (session, mesh, list): one answer per listed element, in order. With
// listedOccluders the listed meshes are tested as hiding the given one,
// else the given one as hiding each listed mesh.
int occlusion(NativeArgs& a, bool listedOccluders) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* node = a.object(1, treeNodesOf(s));
    CameraNode* camera = s ? s.session->camera : nullptr;
    if (!node || node->type != kObjMesh || a.isNilOrMinusOne(2) || !camera) return a.refuse();
    auto* given = static_cast<MeshNode*>(node);
    // An occluder without a topology has nothing to hide behind.
    if (!listedOccluders && !given->activeTopology) return a.refuse();
    // The list stays on the stack while the answers are pushed.
    if (const int status = a.hold(a.word(2))) return status;
    ScriptListBuilder answers(a.machine());
    ScriptListWalk walk = a.list(2);
    Word element;
    while (walk.Next(&element)) {
        Word answer = NIL_VALUE;
        if (MeshNode* listed = meshWithTopology(treeNodesOf(s).Of(a.machine(), element))) {
            const bool hidden = listedOccluders ? hides(*listed, *given, camera->nearDistance)
                                                : hides(*given, *listed, camera->nearDistance);
            answer = tark::IntValue(hidden ? 1 : 0);
        }
        if (const int status = answers.Push(answer)) return status;
    }
    return a.answer(answers);
}

int M3calcProj(NativeArgs& a) { return calcProj(a, false); }
int M3calcProjF(NativeArgs& a) { return calcProj(a, true); }
int M3areMeshesCulled(NativeArgs& a) { return occlusion(a, false); }
int M3isMeshCulledByOthers(NativeArgs& a) { return occlusion(a, true); }

const NativeRow kProjectionNativeRows[] = {
    native<M3calcProj, 3>(
        "M3calcProj", "fun [S3d H3d H3d] [I I I I]",
        "Takes the camera, then the node: answers where the node's place falls on the camera's "
        "viewport, now, as [x y depth radius]: pixels right of and above the viewport's centre, "
        "the depth in hundredths, and a mesh's apparent radius in pixels (0 for other kinds, nil "
        "for a mesh without a topology). Nil when the node is nearer than the camera's near "
        "distance or beyond its far one (the sides are not tested), or is an animation node."),
    native<M3calcProjF, 3>(
        "M3calcProjF", "fun [S3d H3d H3d] [I I F F]",
        "M3calcProj with the depth and radius as floats: takes the camera, then the node, and "
        "answers [x y depth radius] (pixels from the viewport's centre, hundredths, pixels)."),
    native<M3areMeshesCulled, 3, AnswerForm::Pushed>(
        "M3areMeshesCulled", "fun [S3d H3d [H3d r1]] [I r1]",
        "Takes a mesh and a list of meshes: answers a list, in the same order, of 1 where the "
        "given mesh hides the listed one from the eye of the last frame drawn, 0 where it does "
        "not, and nil for an element that is no mesh with a topology. Uses the last frame's eye "
        "space: nil before any frame, and for a nil list or a given mesh without a topology."),
    native<M3isMeshCulledByOthers, 3, AnswerForm::Pushed>(
        "M3isMeshCulledByOthers", "fun [S3d H3d [H3d r1]] [I r1]",
        "Takes a mesh and a list of meshes: answers a list, in the same order, of 1 where the "
        "listed mesh hides the given one from the eye of the last frame drawn, 0 where it does "
        "not, and nil for an element that is no mesh with a topology. Nil before any frame and for "
        "a nil list."),
};

}  // namespace

NativeRows projectionNativeRows() { return kProjectionNativeRows; }
