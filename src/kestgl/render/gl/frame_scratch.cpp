/*
 * Creates a root's scratch on first request, hands back the same one afterwards, and totals its
 * storage.
 */
#include "render/gl/frame_scratch.h"

#include <memory>

FrameScratchGL& FrameScratchOf(WorldRoot& world) {
    if (!world.openGLScratch) world.openGLScratch = std::make_unique<FrameScratchGL>();
    // The cast is unchecked: openGLScratch must hold nothing but a FrameScratchGL.
    return static_cast<FrameScratchGL&>(*world.openGLScratch);
}

std::size_t FrameScratchGL::Bytes() const {
    // Capacity rather than size, since cleared vectors keep their storage.
    return items.capacity() * sizeof(TransparentItem) +
           particleFaces.capacity() * sizeof(ParticleFaceItem) +
           (order.capacity() + sortBuffer.capacity()) * sizeof(TransparentEntry) +
           TriangleBatch::kBytes;
}
