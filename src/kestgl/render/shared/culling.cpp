// Frustum culling of the listed meshes by their topology's box.
#include <cmath>

#include "render/shared/refresh.h"
#include "scene/topology.h"

bool BoxInFrustum(const KMatrix& matrix, float k, float kt, float c, float s, float nearDistance,
                  float farDistance, float minX, float maxX, float minY, float maxY, float minZ,
                  float maxZ) {
    KVector3 corners[8];
    int n = 0;
    for (float x : {minX, maxX}) {
        for (float y : {minY, maxY}) {
            for (float z : {minZ, maxZ}) corners[n++] = TransformPoint(matrix, KVector3(x, y, z));
        }
    }
    // A corner exactly on a plane is outside it.
    auto someInside = [&](auto inside) {
        for (const KVector3& p : corners) {
            if (inside(p)) return true;
        }
        return false;
    };
    return someInside([&](const KVector3& p) { return p.x * k - p.z * kt > 0.0f; }) &&
           someInside([&](const KVector3& p) { return p.x * k + p.z * kt < 0.0f; }) &&
           someInside([&](const KVector3& p) { return p.y * c - p.z * s > 0.0f; }) &&
           someInside([&](const KVector3& p) { return p.y * c + p.z * s < 0.0f; }) &&
           someInside([&](const KVector3& p) { return p.z + farDistance > 0.0f; }) &&
           someInside([&](const KVector3& p) { return p.z + nearDistance < 0.0f; });
}

void CullMeshes(WorldRoot& world, const CameraNode* camera, float viewportWidth,
                float viewportHeight, bool orthographic) {
    float k = 0.0f, kt = 0.0f, c = 0.0f, s = 0.0f;
    if (!orthographic && camera) {
        const float a = camera->halfFov * 0.017453292f;
        c = std::cos(a);
        s = std::sin(a);
        // Tangent of the horizontal half angle, then its cosine and sine.
        const float t = (s / c) * (viewportWidth / viewportHeight);
        k = std::sqrt(1.0f / (t * t + 1.0f));
        kt = t * k;
    }
    for (SceneNode* node : world.renderLists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        const Topology* t = mesh->activeTopology;
        bool visible = mesh->inRange && t;
        // Faces linked into a father's vertices reach outside the box of
        // the mesh's own vertices: such a mesh is never culled.
        if (visible && !orthographic && !t->parentLinked) {
            visible = camera && BoxInFrustum(mesh->worldMatrix, k, kt, c, s, camera->nearDistance,
                                             camera->farDistance, t->minX, t->maxX, t->minY,
                                             t->maxY, t->minZ, t->maxZ);
        }
        mesh->visible = visible ? 1 : 0;
    }
}

void CullFrameMeshes(Session& session, bool orthographic) {
    if (!session.worldRoot) return;
    CullMeshes(*session.worldRoot, session.camera, static_cast<float>(session.viewportWidth),
               static_cast<float>(session.viewportHeight), orthographic);
}
