/*
 * Turns scene data into input for the exact collision code and its results into yes or no answers.
 * A topology's faces become a triangle tree that the topology then owns through exactModel, with
 * hasExactModel set alongside it. Placements must pass the same scale check when they are made and
 * again when they are tested. Both tests read their answer from the shared gExactCollision, using
 * the returned code only to detect an unbuilt model.
 */
#include "collision/exact_scene.h"

#include <cmath>
#include <new>

#include "collision/exact_collide.h"
#include "collision/exact_state.h"
#include "scene/scene_hooks.h"
#include "scene/scene_state.h"
#include "scene/topology.h"

namespace {

// A NaN scale passes the comparison with zero, so isfinite is what rejects it; negative scales are
// accepted.
bool placeable(float scale) { return scale != 0.0f && std::isfinite(scale); }

const CollisionHooks kCollisionHooks = {DeleteExactModel};

}  // namespace

bool ExactPlacementFromWorld(const KMatrix& world, const KVector3& position, float scale,
                             ExactPlacement* out) {
    if (!out || !placeable(scale)) return false;
    // With scale 2, a world entry of 1.0 is stored as 0.5, and scale · rotation gives 1.0 back.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) out->rotation(r, c) = world(r, c) / scale;
    out->translation = ToExactVector(position);
    out->scale = scale;
    return true;
}

void InstallCollisionHooks() { gCollisionHooks = &kCollisionHooks; }

// Clearing the pointer makes a repeated call harmless, since deleting null is ignored.
void DestroyTopologyExactModel(Topology& topology) {
    DeleteExactModel(topology.exactModel);
    topology.exactModel = nullptr;
    topology.hasExactModel = 0;
}

bool BuildTopologyExactModel(Topology& topology) {
    DestroyTopologyExactModel(topology);
    ExactModel* model = new (std::nothrow) ExactModel;
    if (!model) return false;

    const int vertexCount = topology.UsableVertexCount();
    const int faceCount = topology.UsableFaceCount();
    // Counted with the same filter as the adding loop, so one Reserve covers every AddTriangle.
    int usable = 0;
    for (int i = 0; i < faceCount; i++)
        if (topology.faces[i].CornersWithin(vertexCount)) usable++;

    bool ok =
        model->StartBuild() == kExactOk && (usable == 0 || model->Reserve(usable) == kExactOk);
    for (int i = 0; ok && i < faceCount; i++) {
        const Face& face = topology.faces[i];
        if (!face.CornersWithin(vertexCount)) continue;
        // The id is the face index, not a running count: if face 1 is skipped, the ids are 0 and
        // 2.
        ok = model->AddTriangle(ToExactVector(topology.vertices[face.indices[0]].position),
                                ToExactVector(topology.vertices[face.indices[1]].position),
                                ToExactVector(topology.vertices[face.indices[2]].position),
                                i) == kExactOk;
    }
    // Without faces the model stays unbuilt, which the tests take as no
    // contact; only a shortage of memory loses it.
    if (ok && usable > 0) ok = model->FinishBuild() == kExactOk;
    if (!ok) {
        DeleteExactModel(model);
        return false;
    }
    topology.exactModel = model;
    topology.hasExactModel = 1;
    return true;
}

bool TestExactIntersection(const ExactModel* a, const ExactPlacement& pa, const ExactModel* b,
                           const ExactPlacement& pb) {
    if (!placeable(pa.scale) || !placeable(pb.scale)) return false;
    const ExactResult r = ExactCollide(pb.rotation, pb.translation, pb.scale, b, pa.rotation,
                                       pa.translation, pa.scale, a, kExactFirstContact);
    if (r == kExactErrNotBuilt) return false;
    return gExactCollision.contactCount > 0;
}

bool TestExactCollision(const ExactModel* a, const ExactPlacement& pa, const ExactModel* b,
                        const ExactPlacement& pb, ExactVector& motion) {
    if (!placeable(pa.scale) || !placeable(pb.scale)) return false;
    const ExactVector still = MakeVector(0.0f, 0.0f, 0.0f);
    // All contacts are needed because each hit can lower earliestTime; stopping at the first could
    // miss an earlier impact.
    const int r = ExactCollideSwept(pa.rotation, pa.translation, pa.scale, motion, a, pb.rotation,
                                    pb.translation, pb.scale, still, b, kExactAllContacts);
    if (r == kExactErrNotBuilt) return false;
    // A motion of (4, 0, 0) with an earliest time of 0.25 becomes (1, 0, 0).
    motion = Scale(gExactCollision.earliestTime, motion);
    return gExactCollision.contactCount > 0;
}
