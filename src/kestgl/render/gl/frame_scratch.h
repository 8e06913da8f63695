// What the OpenGL frame keeps per root from one frame to the next: the
// sorted pass's items, particle faces, order and sort buffer, which keep
// the storage of the largest frame so far, and the arrays and runs
// particles are drawn from.
#pragma once

#include <cstddef>
#include <vector>

#include "render/gl/particle_runs.h"
#include "render/gl/transparent_item.h"
#include "render/gl/triangle_batch.h"
#include "scene/world_root.h"

struct FrameScratchGL : RendererScratch {
    std::vector<TransparentItem> items;
    std::vector<ParticleFaceItem> particleFaces;
    std::vector<TransparentEntry> order;
    std::vector<TransparentEntry> sortBuffer;
    TriangleBatch triangles;
    BaseRun baseRun;
    std::vector<BlendedRun> blendedRuns;

    // The storage of the sorted pass's vectors and of the arrays.
    std::size_t Bytes() const;
};
FrameScratchGL& FrameScratchOf(WorldRoot& world);
