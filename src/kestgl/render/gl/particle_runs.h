// A particle shape's faces as runs of triangles, each drawn in one state
// for all of an emitter's particles from arrays (render/gl/triangle_batch.h)
// with their corners placed in eye space, instead of one matrix and one
// list call or bracket per particle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/kuv.h"
#include "math/kvector.h"
#include "render/gl/topology_draw.h"

class Texture;
class Topology;

// A face corner in the shape's own coordinates, with its first texture
// coordinate and its colour where the run has them.
struct ShapeCorner {
    KVector3 position;
    KUV uv;
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The base layer of a shape whose base list sets one state for all its
// faces: the untextured faces, or the faces of one wrap entry of one
// opaque or alpha-tested texture group; all smooth or all flat.
struct BaseRun {
    const Texture* texture = nullptr;  // none: untextured faces
    int wrapEntry = 0;
    bool alphaTested = false;
    bool smooth = false;
    // Every corner has one colour: sent once, as the list sends it, and
    // the corners carry none.
    bool oneColour = false;
    SentColour colour{};
    std::vector<ShapeCorner> corners;  // three a face, in the list's order
    // For a small shape whose faces share corners: each corner once, and
    // the faces as indices into them; empty otherwise.
    std::vector<ShapeCorner> shared;
    std::vector<unsigned short> indices;
};

// False, with the run left as it is, when the base layer changes its state
// between faces (textured and untextured faces, more than one texture group
// or wrap entry, sphere-mapped faces, smooth and flat ones): such a shape
// is drawn particle by particle.
bool BaseRunOf(const Topology& shape, BaseRun& run);

// Blended faces of one texture with the same wrap modes, or untextured.
struct BlendedRun {
    const Texture* texture = nullptr;  // none: untextured
    std::uint8_t uInside = 1, vInside = 1;
    std::vector<ShapeCorner> corners;  // positions and first texture coordinates
};

// The shape's blended faces whose corners lie within its vertices, a run
// per state in the order the states first appear, each run's faces in
// list order: the first runs of `runs`, as many as it answers. The runs
// past them are kept with their storage for the next shape.
std::size_t BlendedRunsOf(const Topology& shape, std::vector<BlendedRun>& runs);
