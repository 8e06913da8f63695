/*
 * Turns a topology's face lists into flat corner arrays, each of which can be drawn under one
 * OpenGL state. BaseRunOf first checks that the base layer needs a single state, then copies the
 * corners in draw order while tracking whether they share one colour, and last looks for repeated
 * corners. BlendedRunsOf accepts any mix of states and splits the blended faces by texture and
 * wrap modes instead. Both fill storage the caller owns, so its capacity can serve one shape after
 * another.
 */
#include "render/gl/particle_runs.h"

#include <cstring>

#include "scene/face.h"
#include "scene/material.h"
#include "scene/texture.h"
#include "scene/topology.h"

namespace {

// The one entry of a texture group that holds faces, or -1 when none or
// several do.
int onlyEntry(const TextureGroup& g) {
    // With faces in entries 0 and 2, found becomes 0 and the second hit answers -1.
    int found = -1;
    for (int e = 0; e < 4; e++) {
        if (g.wrapLists[e].Empty()) continue;
        if (found != -1) return -1;
        found = e;
    }
    return found;
}

// Compares exactly, texture coordinate and colour included, since an index stands for all of a
// corner's data. The colour is compared byte by byte, so 0 and -0 differ there; that costs a spare
// corner, not a wrong one.
bool sameCorner(const ShapeCorner& a, const ShapeCorner& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y &&
           a.position.z == b.position.z && a.uv.u == b.uv.u && a.uv.v == b.uv.v &&
           std::memcmp(a.rgba, b.rgba, sizeof a.rgba) == 0;
}

// The run's corners each once, when the faces share some and the shape is
// small enough to be sought through.
void shareCorners(BaseRun& run) {
    // The search is quadratic: 192 corners need at most 18336 comparisons. The limit also keeps
    // each index well within an unsigned short.
    constexpr std::size_t kMostCorners = 3 * 64;
    run.shared.clear();
    run.indices.clear();
    if (run.corners.size() > kMostCorners) return;
    for (const ShapeCorner& c : run.corners) {
        std::size_t i = 0;
        while (i < run.shared.size() && !sameCorner(run.shared[i], c)) i++;
        if (i == run.shared.size()) run.shared.push_back(c);
        // A new corner was just appended at position i, so the index is right in both cases. A
        // quad of two triangles can come out as 4 corners and the indices 0 1 2 0 2 3.
        run.indices.push_back(static_cast<unsigned short>(i));
    }
    // Nothing repeats, so indices would save nothing; empty lists send the caller back to the
    // plain corners.
    if (run.shared.size() == run.corners.size()) {
        run.shared.clear();
        run.indices.clear();
    }
}

}  // namespace

bool BaseRunOf(const Topology& shape, BaseRun& run) {
    if (AnyTextured(shape.environmentGroups)) return false;
    const bool untextured = !shape.untexturedVertexColour.empty() ||
                            !shape.untexturedColour1.empty() || !shape.untexturedFlat.empty();
    const TextureGroup* group = nullptr;
    bool alphaTested = false;
    for (const auto* groups : {&shape.opaqueGroups, &shape.alphaTestedGroups}) {
        for (const TextureGroup& g : *groups) {
            if (!g.texture) continue;
            // A second textured group is refused even if it holds no faces.
            if (group || untextured) return false;
            group = &g;
            alphaTested = groups == &shape.alphaTestedGroups;
        }
    }
    const int entry = group ? onlyEntry(*group) : 0;
    // Also refuses a textured group without any faces. A shape with neither textured groups nor
    // faces passes and yields an empty run.
    if (entry < 0) return false;
    const std::vector<Face*>* smooth = &shape.untexturedVertexColour;
    const std::vector<Face*>* tinted = &shape.untexturedColour1;
    const std::vector<Face*>* plain = &shape.untexturedFlat;
    FaceLayer layer = FaceLayer::Untextured;
    if (group) {
        const FaceColourLists& lists = group->wrapLists[entry];
        smooth = &lists.vertexColoured;
        tinted = &lists.flatColoured;
        plain = &lists.white;
        layer = FaceLayer::First;
    }
    if (!smooth->empty() && (!tinted->empty() || !plain->empty())) return false;

    // No test below can fail, so the run is first written here and a refused shape leaves it
    // untouched.
    run.texture = group ? group->texture : nullptr;
    run.wrapEntry = entry;
    run.alphaTested = alphaTested;
    run.smooth = !smooth->empty();
    run.corners.clear();
    const OwnVertices source(shape);
    Corner c[3];
    OneColour one;
    // Reads c by reference, so Resolve must have filled it for the same face.
    auto add = [&](const Face* f, int k, const SentColour& colour) {
        ShapeCorner corner;
        corner.position = *c[k].position;
        corner.uv = f->uv1[k];
        for (int i = 0; i < 4; i++) corner.rgba[i] = colour.rgba[i];
        run.corners.push_back(corner);
        one.Add(colour);
    };
    // In the list's order: the smooth bracket, or the flat one of the
    // tinted faces and then the plain ones.
    for (const Face* f : *smooth) {
        // A face that does not resolve is dropped whole, which keeps the corner count a multiple
        // of three.
        if (!source.Resolve(f, c)) continue;
        for (int k = 0; k < 3; k++) add(f, k, CornerColour(c[k], f, layer));
    }
    for (const std::vector<Face*>* faces : {tinted, plain}) {
        for (const Face* f : *faces) {
            if (!source.Resolve(f, c)) continue;
            const SentColour colour = FaceColour(f, faces == tinted, layer);
            for (int k = 0; k < 3; k++) add(f, k, colour);
        }
    }
    const SentColour* colour = one.One();
    run.oneColour = colour != nullptr;
    // When the colours differ, run.colour keeps its old value, so oneColour has to be checked
    // first.
    if (colour) run.colour = *colour;
    shareCorners(run);
    return true;
}

std::size_t BlendedRunsOf(const Topology& shape, std::vector<BlendedRun>& runs) {
    std::size_t used = 0;
    const int vertices = shape.UsableVertexCount();
    for (const Face* f : shape.blendedFaces) {
        if (!DrawnBlendedFace(f, vertices)) continue;
        const Texture* texture = nullptr;
        // Fixed values for untextured faces put them all in one run, whatever their own wrap bytes
        // say.
        std::uint8_t uInside = 1, vInside = 1;
        if (TexturedBy(f->material)) {
            texture = f->material->texture;
            uInside = f->u1Inside;
            vInside = f->v1Inside;
        }
        BlendedRun* run = nullptr;
        // Only the first `used` runs belong to this shape; later ones still hold old data. Faces
        // with states A, B, A give two runs, of 6 and 3 corners.
        for (std::size_t i = 0; i < used && !run; i++) {
            BlendedRun& r = runs[i];
            if (r.texture == texture && r.uInside == uInside && r.vInside == vInside) run = &r;
        }
        if (!run) {
            // A run kept from an earlier shape keeps its corners' storage.
            if (used == runs.size()) runs.emplace_back();
            // The pointer is taken after the vector may have grown, since growth can move the
            // runs.
            run = &runs[used++];
            run->texture = texture;
            run->uInside = uInside;
            run->vInside = vInside;
            run->corners.clear();
        }
        for (int k = 0; k < 3; k++) {
            // The colour stays at its default white, as blended runs carry positions and texture
            // coordinates only.
            ShapeCorner corner;
            corner.position = shape.vertices[f->indices[k]].position;
            corner.uv = f->uv1[k];
            run->corners.push_back(corner);
        }
    }
    return used;
}
