// Ray picking over what the last frame left in the nodes: world matrices,
// render lists, visible flags and each mesh's transformed vertex positions.
// After an OpenGL or software frame these are in eye space; after a pick
// without a frame, in world space.
#pragma once

#include "math/kmatrix.h"
#include "math/kvector.h"

class MeshNode;
class Session;
class WorldRoot;

// The distance a pick starts from, and still holds when nothing was hit.
inline constexpr float kPickFarDistance = 100000000.0f;

// What one pick found. Outputs of IntersectRayMesh and PickMesh are written
// only for a hit; the caller's previous values stay otherwise.
struct PickHit {
    MeshNode* mesh = nullptr;
    int face = 0;    // in the mesh's active topology
    float u = 0.0f;  // first texture-coordinate set at the hit point
    float v = 0.0f;
    float depth = 0.0f;  // z in the camera's frame, negative in front of it
    float distance = kPickFarDistance;
};

// One-sided ray-triangle test: triangles seen clockwise from the origin,
// edge-on and degenerate ones miss. t may be negative. bu and bv weigh b and
// c: the hit point is a + bu (b - a) + bv (c - a). Out pointers may be null.
bool RayTriangle(const KVector3& origin, const KVector3& direction, const KVector3& a,
                 const KVector3& b, const KVector3& c, float* t, float* bu, float* bv);

// Whether the ray hits a face of the mesh's active topology nearer than
// *distance and beyond nearDistance; *distance then falls to that hit. The
// box of the topology, placed by the mesh's world matrix, must meet the
// ray's line first, unless the topology has faces linked into a father's
// vertices. eye maps the ray's space to the camera's frame and serves the
// depth only. Null outputs are not written.
bool IntersectRayMesh(const KMatrix& eye, MeshNode& mesh, const KVector3& origin,
                      const KVector3& direction, float* distance, float nearDistance, float* u,
                      float* v, float* depth, int* face);

// The nearest visible, clickable mesh of the root's mesh list the ray hits,
// or null; *distance falls to its hit.
MeshNode* PickMesh(const WorldRoot& root, const KMatrix& eye, const KVector3& origin,
                   const KVector3& direction, float* distance, float nearDistance, float* u,
                   float* v, float* depth, int* face);

// Picks through pixel (x, y) of the viewport, counted from its top-left
// corner, from the session's current camera; perspective or orthographic as
// the session's last frame was drawn. The hit mesh, or null.
MeshNode* PickScreenPoint(Session& session, int x, int y, PickHit* hit);
