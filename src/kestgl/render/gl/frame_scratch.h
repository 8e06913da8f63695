// What the OpenGL frame keeps per root from one frame to the next, one
// struct for all its passes, which each take what they use from it and
// nothing from one another: the sorted pass's items, particle faces, order
// and sort buffer, which keep the storage of the largest frame so far; the
// runs the emitter pass draws particles from; and the arrays both draw
// from, one after the other.
#pragma once

#include <cstddef>
#include <vector>

#include "render/gl/particle_runs.h"
#include "render/gl/transparent_item.h"
#include "render/gl/triangle_batch.h"
#include "scene/world_root.h"

struct FrameScratchGL : RendererScratch {
    // The sorted pass's (render/gl/transparent_pass.cpp), from its sort to
    // its last group.
    std::vector<TransparentItem> items;
    std::vector<ParticleFaceItem> particleFaces;
    std::vector<TransparentEntry> order;
    std::vector<TransparentEntry> sortBuffer;
    // Both passes'; neither leaves triangles in it for the other.
    TriangleBatch triangles;
    // The emitter pass's (render/gl/emitter_pass.cpp), for one shape at a
    // time.
    BaseRun baseRun;
    std::vector<BlendedRun> blendedRuns;

    // The storage of the sorted pass's vectors and of the arrays.
    std::size_t Bytes() const;
};
// The root's scratch, made at its first frame; the world root keeps it.
FrameScratchGL& FrameScratchOf(WorldRoot& world);
