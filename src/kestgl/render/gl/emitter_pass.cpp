// Drawing an emitter's particles, each one an instance of its type's shape
// placed by its particle matrix: the opaque faces in the base pass, the
// blended faces additively inside the sorted transparent pass. A shape's
// faces of one state are drawn for all the particles of a link at once,
// from arrays of eye-space corners (the frame's cost was one matrix and one
// list call or bracket per particle). The corners are placed here rather
// than by OpenGL's transform, whose rounding differs: a corner may move by
// a fraction of a pixel's rounding, and so an edge pixel now and then.
#include <GL/gl.h>

#include "particles/emitter_node.h"
#include "particles/particle_matrix.h"
#include "particles/particle_type.h"
#include "render/gl/display_lists.h"
#include "render/gl/frame_scratch.h"
#include "render/gl/gl_frame.h"
#include "render/gl/texture_binding.h"
#include "render/gl/texture_objects.h"
#include "render/gl/topology_draw.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/texture.h"
#include "scene/topology.h"

namespace {

GLint wrapMode(std::uint8_t inside) { return inside ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

// The texture and wrap modes of the faces drawn so far. Wrap modes belong
// to a texture object, so binding another one forgets them.
class FaceState {
public:
    void Textured(const Texture* t, std::uint8_t uInside, std::uint8_t vInside) {
        glEnable(GL_TEXTURE_2D);
        if (t != bound_) {
            BindTextureGL(*t);
            bound_ = t;
            known_ = false;
        }
        if (!known_ || uInside != wrapS_) {
            wrapS_ = uInside;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode(wrapS_));
        }
        if (!known_ || vInside != wrapT_) {
            wrapT_ = vInside;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode(wrapT_));
        }
        known_ = true;
    }

private:
    const Texture* bound_ = nullptr;
    bool known_ = false;
    std::uint8_t wrapS_ = 1;
    std::uint8_t wrapT_ = 1;
};

// The corners of every particle of the link, placed by its matrix, with the
// corners' texture coordinates and colours when asked for, or the
// particle's colour. The modelview matrix must be the identity.
void drawCorners(const ParticleLink& link, const ParticleMatrices& matrices,
                 const std::vector<ShapeCorner>& corners, bool texCoords, bool cornerColours,
                 bool particleColours, TriangleBatch& batch) {
    const int flags = link.type->flags;
    const std::size_t n = corners.size() / 3 * 3;
    if (n == 0) return;
    batch.Begin(texCoords, cornerColours || particleColours);
    for (const Particle& p : link.particles) {
        const KMatrix m = matrices.Of(flags, p);
        for (std::size_t i = 0; i < n; i += 3) {
            batch.NextTriangle();
            for (std::size_t k = i; k < i + 3; k++) {
                const ShapeCorner& c = corners[k];
                const KVector3 e = TransformPoint(m, c.position);
                if (!texCoords && !cornerColours && !particleColours) {
                    batch.Corner(e);
                    continue;
                }
                const float position[3] = {e.x, e.y, e.z};
                batch.Corner(position, texCoords ? &c.uv : nullptr,
                             particleColours ? p.colour
                             : cornerColours ? c.rgba
                                             : nullptr);
            }
        }
    }
    batch.End();
}

// The same, each particle's copy of the shape sent as its shared corners
// and the faces' indices into them.
void drawSharedCorners(const ParticleLink& link, const ParticleMatrices& matrices,
                       const BaseRun& run, bool texCoords, bool colours, TriangleBatch& batch) {
    const int flags = link.type->flags;
    const int corners = static_cast<int>(run.shared.size());
    const int indices = static_cast<int>(run.indices.size());
    batch.Begin(texCoords, colours, true);
    for (const Particle& p : link.particles) {
        const KMatrix m = matrices.Of(flags, p);
        batch.NextShape(corners, indices);
        for (const ShapeCorner& c : run.shared) {
            const KVector3 e = TransformPoint(m, c.position);
            if (!texCoords && !colours) {
                batch.Corner(e);
                continue;
            }
            const float position[3] = {e.x, e.y, e.z};
            batch.Corner(position, texCoords ? &c.uv : nullptr, colours ? c.rgba : nullptr);
        }
        for (const unsigned short i : run.indices) batch.Index(i);
    }
    batch.End();
}

// The base run of a link's shape, with the state its base list sets around
// its faces.
void drawBaseRun(const ParticleLink& link, const ParticleMatrices& matrices, const BaseRun& run,
                 TextureBinding& binding, TriangleBatch& batch) {
    const bool textured = run.texture != nullptr;
    if (!textured) glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        binding.Bind(run.texture);
        binding.Wrap(run.wrapEntry);
        if (run.alphaTested) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.7f);
        }
    }
    glShadeModel(run.smooth ? GL_SMOOTH : GL_FLAT);
    if (run.oneColour) run.colour.Send();
    glLoadIdentity();
    if (!run.indices.empty())
        drawSharedCorners(link, matrices, run, textured, !run.oneColour, batch);
    else
        drawCorners(link, matrices, run.corners, textured, !run.oneColour, false, batch);
    if (run.alphaTested) glDisable(GL_ALPHA_TEST);
    if (!textured) glEnable(GL_TEXTURE_2D);
}

// A shape whose base layer changes state between faces: particle by
// particle, its matrix loaded, from the shape's lists when it is static,
// else face by face.
void drawEachParticle(const ParticleLink& link, const ParticleMatrices& matrices,
                      TextureBinding& binding) {
    const int flags = link.type->flags;
    Topology& shape = *link.type->shape;
    const bool lists =
        shape.isStatic && !shape.parentLinked && shape.baseList != -1 && !shape.baseCalls.empty();
    const OwnVertices source(shape);
    const TopologyDrawer<OwnVertices, TextureBinding> drawer(shape, source, binding);
    // A shape without textured faces: the state its base layer sets is set
    // once around all the particles, which send the faces alone. Switching
    // texturing off and on for each one made every particle validate the
    // whole state again.
    if (UntexturedBase(shape)) {
        const std::int32_t faces = lists ? ParticleBaseList(shape) : -1;
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        for (const Particle& p : link.particles) {
            glLoadMatrixf(matrices.Of(flags, p).m);
            if (faces != -1)
                glCallList(static_cast<GLuint>(faces));
            else
                drawer.UntexturedFaces();
        }
        glEnable(GL_TEXTURE_2D);
        return;
    }
    for (const Particle& p : link.particles) {
        glLoadMatrixf(matrices.Of(flags, p).m);
        if (lists)
            binding.Call(shape.baseCalls);
        else
            drawer.Base();
    }
}

}  // namespace

void DrawEmittersBase(WorldRoot& world, const CameraNode& camera) {
    FrameScratchGL& scratch = FrameScratchOf(world);
    for (SceneNode* node : world.renderLists.emitters) {
        const EmitterNode* emitter = static_cast<const EmitterNode*>(node);
        if (emitter->inRange) DrawEmitter(*emitter, camera.angles, camera.view, scratch);
    }
}

void DrawEmittersAdditive(WorldRoot& world, const CameraNode& camera) {
    FrameScratchGL& scratch = FrameScratchOf(world);
    glShadeModel(GL_FLAT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (SceneNode* node : world.renderLists.emitters) {
        const EmitterNode* e = static_cast<const EmitterNode*>(node);
        if (e->inRange && e->Additive())
            DrawEmitterBlended(*e, camera.angles, camera.view, scratch);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLoadIdentity();
}

void DrawEmitter(const EmitterNode& emitter, const KVector3& cameraAngles, const KMatrix& view,
                 FrameScratchGL& scratch) {
    if (!emitter.Live()) return;
    const ParticleMatrices matrices(cameraAngles, view);
    TextureBinding binding;
    binding.Query();
    bool skipped = false;
    for (const ParticleLink& link : emitter.links) {
        const ParticleType* t = link.type;
        if (!t || !t->shape) continue;
        // A shape of blended faces only has nothing in its base layer.
        if (!BaseLayerDraws(*t->shape)) {
            skipped = skipped || !link.particles.empty();
            continue;
        }
        if (link.particles.empty()) continue;
        if (BaseRunOf(*t->shape, scratch.baseRun))
            drawBaseRun(link, matrices, scratch.baseRun, binding, scratch.triangles);
        else
            drawEachParticle(link, matrices, binding);
    }
    // What every base list leaves, also one without faces.
    if (skipped) glDisable(GL_ALPHA_TEST);
}

void DrawEmitterBlended(const EmitterNode& emitter, const KVector3& cameraAngles,
                        const KMatrix& view, FrameScratchGL& scratch) {
    if (!emitter.Live()) return;
    const ParticleMatrices matrices(cameraAngles, view);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glLoadIdentity();
    FaceState state;
    // Faces blended by adding, with depth writes off, give the same picture
    // in any order: a run of one state at a time, for all the particles.
    for (const ParticleLink& link : emitter.links) {
        const ParticleType* t = link.type;
        if (!t || !t->shape || link.particles.empty()) continue;
        const std::size_t runs = BlendedRunsOf(*t->shape, scratch.blendedRuns);
        for (std::size_t i = 0; i < runs; i++) {
            const BlendedRun& run = scratch.blendedRuns[i];
            if (run.texture)
                state.Textured(run.texture, run.uInside, run.vInside);
            else
                glDisable(GL_TEXTURE_2D);
            drawCorners(link, matrices, run.corners, run.texture != nullptr, false, true,
                        scratch.triangles);
        }
    }
}
