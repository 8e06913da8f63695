/*
 * Turns a screen pixel into a ray and finds the nearest mesh face that the ray meets. Each
 * visible, clickable mesh in the render list is tried by its box first, where that box can be
 * relied on, and then face by face. One triangle test serves both the box sides and the faces. A
 * single distance value is passed by pointer through the mesh and face loops and shrinks with
 * every hit, so it is both the result and the limit that later hits must beat.
 */
#include "render/shared/picking.h"

#include "render/shared/refresh.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/world_root.h"

namespace {

// Whether the ray's line meets the box of the topology placed by `world`:
// its twelve triangles in both windings, whatever t.
bool lineMeetsBox(const KMatrix& world, const Topology& t, const KVector3& origin,
                  const KVector3& direction) {
    KVector3 c[8];
    for (int i = 0; i < 8; i++) {
        const KVector3 corner((i & 1) ? t.maxX : t.minX, (i & 2) ? t.maxY : t.minY,
                              (i & 4) ? t.maxZ : t.minZ);
        TransformPointInto(world, corner, c[i]);
    }
    // Corner i has bit 0 for x, bit 1 for y, bit 2 for z at the maximum.
    static const int kSides[6][4] = {
        {0, 2, 3, 1}, {4, 5, 7, 6},  // z min, z max
        {0, 1, 5, 4}, {2, 6, 7, 3},  // y min, y max
        {0, 4, 6, 2}, {1, 3, 7, 5},  // x min, x max
    };
    // The four corners run around the side's edge, so a-b-d and a-d-e share the diagonal a-d and
    // cover it. Each is tried in both windings because RayTriangle is one-sided and the ray may
    // start inside the box.
    for (const auto& s : kSides) {
        const KVector3& a = c[s[0]];
        const KVector3& b = c[s[1]];
        const KVector3& d = c[s[2]];
        const KVector3& e = c[s[3]];
        if (RayTriangle(origin, direction, a, b, d, nullptr, nullptr, nullptr) ||
            RayTriangle(origin, direction, a, d, b, nullptr, nullptr, nullptr) ||
            RayTriangle(origin, direction, a, d, e, nullptr, nullptr, nullptr) ||
            RayTriangle(origin, direction, a, e, d, nullptr, nullptr, nullptr)) {
            return true;
        }
    }
    return false;
}

// This frame's position of corner k of a face, or null when the index
// leads to none (negative, past the vertices, or past the ancestors).
const KVector3* cornerPosition(MeshNode& mesh, const Face& f, int k) {
    const int i = f.indices[k];
    // An index of a linked face may lead to an ancestor's vertex, so it has to be resolved to a
    // mesh and that mesh's own index first.
    if (!f.linked) return mesh.PositionAt(i);
    const LinkedVertex v = ResolveLinkedVertex(&mesh, i);
    return v.mesh ? v.mesh->PositionAt(v.index) : nullptr;
}

}  // namespace

// With a = (0,0,0), b = (2,0,0), c = (0,2,0), origin (0.5,1,5) and direction (0,0,-1): det = 4, u
// = 1, v = 2, so t = 20/4 = 5, bu = 0.25, bv = 0.5. Swapping b and c makes det -4, a miss.
bool RayTriangle(const KVector3& origin, const KVector3& direction, const KVector3& a,
                 const KVector3& b, const KVector3& c, float* t, float* bu, float* bv) {
    const KVector3 e1 = SubVector3(b, a);
    const KVector3 e2 = SubVector3(c, a);
    const KVector3 p = CrossVector3(direction, e2);
    const float det = DotVector3(e1, p);
    // NaN fails every test below as well.
    if (!(det >= 1e-6f)) return false;
    const KVector3 s = SubVector3(origin, a);
    // u and v are still multiplied by det, hence the comparison with det instead of 1; the
    // division waits until the hit is certain.
    const float u = DotVector3(s, p);
    if (!(u >= 0.0f && u <= det)) return false;
    const KVector3 q = CrossVector3(s, e1);
    const float v = DotVector3(direction, q);
    if (!(v >= 0.0f && u + v <= det)) return false;
    const float inv = 1.0f / det;
    if (t) *t = DotVector3(e2, q) * inv;
    if (bu) *bu = u * inv;
    if (bv) *bv = v * inv;
    return true;
}

bool IntersectRayMesh(const KMatrix& eye, MeshNode& mesh, const KVector3& origin,
                      const KVector3& direction, float* distance, float nearDistance, float* u,
                      float* v, float* depth, int* face) {
    Topology* t = mesh.activeTopology;
    if (!t || !distance) return false;
    // Before the first frame, or after an edit, the box is not yet the
    // frame's.
    RefreshDueBoundingBox(*t);
    // The box holds the mesh's own vertices only; faces linked into a
    // father's vertices are tested whatever the box.
    if (!t->parentLinked && !lineMeetsBox(mesh.worldMatrix, *t, origin, direction)) return false;
    bool hit = false;
    const int n = t->UsableFaceCount();
    for (int i = 0; i < n; i++) {
        const Face& f = t->faces[i];
        const KVector3* a = cornerPosition(mesh, f, 0);
        const KVector3* b = cornerPosition(mesh, f, 1);
        const KVector3* c = cornerPosition(mesh, f, 2);
        if (!a || !b || !c) continue;
        float tHit = 0.0f, bu = 0.0f, bv = 0.0f;
        if (!RayTriangle(origin, direction, *a, *b, *c, &tHit, &bu, &bv)) continue;
        // Both bounds are strict, so of two faces at the same distance the first one tested stays.
        if (!(tHit > nearDistance && tHit < *distance)) continue;
        hit = true;
        *distance = tHit;
        if (face) *face = i;
        // Weights bu and bv blend the corner values: 0, 1 and 0 at corners 0, 1 and 2 with bu =
        // 0.25 give 0.25.
        if (u) *u = f.uv1[0].u + (f.uv1[1].u - f.uv1[0].u) * bu + (f.uv1[2].u - f.uv1[0].u) * bv;
        if (v) *v = f.uv1[0].v + (f.uv1[1].v - f.uv1[0].v) * bu + (f.uv1[2].v - f.uv1[0].v) * bv;
        if (depth) {
            const KVector3 p = AddVector3(*a, AddVector3(ScaleVector3(bu, SubVector3(*b, *a)),
                                                         ScaleVector3(bv, SubVector3(*c, *a))));
            // Only the z row of the matrix product is needed.
            const float* m = eye.m;
            *depth = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        }
    }
    return hit;
}

MeshNode* PickMesh(const WorldRoot& root, const KMatrix& eye, const KVector3& origin,
                   const KVector3& direction, float* distance, float nearDistance, float* u,
                   float* v, float* depth, int* face) {
    MeshNode* result = nullptr;
    for (SceneNode* node : root.renderLists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        if (!mesh->visible || !mesh->clickable || !mesh->activeTopology) continue;
        if (IntersectRayMesh(eye, *mesh, origin, direction, distance, nearDistance, u, v, depth,
                             face)) {
            // No comparison is needed: after a hit at 40, a mesh at 60 fails the distance test, so
            // the last mesh to hit is the nearest.
            result = mesh;
        }
    }
    return result;
}

MeshNode* PickScreenPoint(Session& session, int x, int y, PickHit* hit) {
    CameraNode* c = session.camera;
    // Reset before the early returns, so a reused PickHit shows no old mesh; its u, v, depth and
    // face keep their old values on a miss.
    hit->mesh = nullptr;
    hit->distance = kPickFarDistance;
    if (!c || !session.worldRoot) return nullptr;
    const int w = session.viewportWidth;
    const int h = session.viewportHeight;
    // An empty viewport shows nothing to pick.
    if (w <= 0 || h <= 0) return nullptr;
    // Offsets from the viewport's centre, y upwards: in 640 x 480, pixel (0, 0) gives (-320, 240).
    // The 64-bit subtraction keeps extreme x and y from overflowing.
    const float dx = static_cast<float>(static_cast<long long>(x) - w / 2);
    const float dy = static_cast<float>(static_cast<long long>(h / 2) - y);

    KVector3 origin;
    KVector3 direction;
    if (!session.orthographic) {
        c->transform.Update();
        origin = c->worldPosition;
        KMatrix r = c->worldMatrix;
        // Taking out the scale and the translation leaves the camera's rotation to turn the
        // direction with.
        r *= 1.0f / c->worldScale;
        r.SetTrans(0.0f, 0.0f, 0.0f);
        r.m[15] = 1.0f;
        const int half = c->viewportHeight / 2;
        // b is half the near plane's height and step the size of one pixel on it. With height 480,
        // nearDistance 1 and focalY 240, b = 1, so dy = 240 lands at y = 1.
        const float b = static_cast<float>(half) * c->nearDistance / static_cast<float>(c->focalY);
        const float step = 2.0f * b / static_cast<float>(h);
        const KVector4 d(dx * step, dy * step, -c->nearDistance, 0.0f);
        KVector4 turned;
        TransformVector4(r, d, turned);
        direction.SetCoord(turned.x, turned.y, turned.z);
        // Unit length makes t a true distance, comparable with nearDistance.
        direction.Normalize();
    } else {
        // Parallel rays start at z = 1000000, and distances count from there: a face at z = -50 is
        // hit at 1000050, still below kPickFarDistance.
        origin.SetCoord(dx * 10.0f / static_cast<float>(c->focalX),
                        dy * 10.0f / static_cast<float>(c->focalY), 1000000.0f);
        direction.SetCoord(0.0f, 0.0f, -1.0f);
    }
    // Inverts a copy, so the camera's own matrix stays as it is.
    KMatrix eye = c->worldMatrix;
    eye.Inverse();
    hit->mesh = PickMesh(*session.worldRoot, eye, origin, direction, &hit->distance,
                         c->nearDistance, &hit->u, &hit->v, &hit->depth, &hit->face);
    return hit->mesh;
}
