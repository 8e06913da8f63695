// Drawing an emitter's particles, each one an instance of its type's shape:
// the opaque faces from the shape's base list in the base pass, the blended
// faces additively inside the sorted transparent pass.
#include <GL/gl.h>

#include "particles/emitter_node.h"
#include "particles/particle_matrix.h"
#include "particles/particle_type.h"
#include "render/gl/display_lists.h"
#include "render/gl/gl_frame.h"
#include "render/gl/texture_binding.h"
#include "render/gl/texture_objects.h"
#include "render/gl/topology_draw.h"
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
    void Textured(Texture* t, const Face& f) {
        glEnable(GL_TEXTURE_2D);
        if (t != bound_) {
            BindTextureGL(*t);
            bound_ = t;
            known_ = false;
        }
        if (!known_ || f.u1Inside != wrapS_) {
            wrapS_ = f.u1Inside;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode(wrapS_));
        }
        if (!known_ || f.v1Inside != wrapT_) {
            wrapT_ = f.v1Inside;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode(wrapT_));
        }
        known_ = true;
    }

private:
    Texture* bound_ = nullptr;
    bool known_ = false;
    std::uint8_t wrapS_ = 1;
    std::uint8_t wrapT_ = 1;
};

bool textured(const Material* m) {
    return m && (m->flags & kMatTextured) && m->texture && m->texture->loaded;
}

}  // namespace

void DrawEmitter(const EmitterNode& emitter, const KVector3& cameraAngles, const KMatrix& view) {
    if (!emitter.Live()) return;
    const ParticleMatrices matrices(cameraAngles, view);
    TextureBinding binding;
    binding.Query();
    bool skipped = false;
    for (const ParticleLink& link : emitter.links) {
        const ParticleType* t = link.type;
        if (!t || !t->shape) continue;
        Topology& shape = *t->shape;
        // A shape of blended faces only has nothing in its base layer.
        if (!BaseLayerDraws(shape)) {
            skipped = skipped || !link.particles.empty();
            continue;
        }
        if (link.particles.empty()) continue;
        // The static flag chooses the shape's display lists or its faces
        // sent one by one; both draw the same.
        const bool lists = shape.isStatic && !shape.parentLinked && shape.baseList != -1 &&
                           !shape.baseCalls.empty();
        // A shape without textured faces: the state its base layer sets is
        // set once around all the particles, which send the faces alone.
        // Switching texturing off and on for each one made every particle
        // validate the whole state again.
        if (UntexturedBase(shape)) {
            const std::int32_t faces = lists ? ParticleBaseList(shape) : -1;
            const OwnVertices source(shape);
            const TopologyDrawer<OwnVertices, TextureBinding> drawer(shape, source, binding);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_BLEND);
            glDisable(GL_ALPHA_TEST);
            for (const Particle& p : link.particles) {
                const KMatrix m = matrices.Of(t->flags, p);
                glLoadMatrixf(m.m);
                if (faces != -1)
                    glCallList(static_cast<GLuint>(faces));
                else
                    drawer.UntexturedFaces();
            }
            glEnable(GL_TEXTURE_2D);
            continue;
        }
        const OwnVertices source(shape);
        const TopologyDrawer<OwnVertices, TextureBinding> drawer(shape, source, binding);
        for (const Particle& p : link.particles) {
            const KMatrix m = matrices.Of(t->flags, p);
            glLoadMatrixf(m.m);
            if (lists)
                binding.Call(shape.baseCalls);
            else
                drawer.Base();
        }
    }
    // What every base list leaves, also one without faces.
    if (skipped) glDisable(GL_ALPHA_TEST);
}

void DrawEmitterBlended(const EmitterNode& emitter, const KVector3& cameraAngles,
                        const KMatrix& view) {
    if (!emitter.Live()) return;
    const ParticleMatrices matrices(cameraAngles, view);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    FaceState state;
    for (const ParticleLink& link : emitter.links) {
        const ParticleType* t = link.type;
        if (!t || !t->shape) continue;
        const Topology& shape = *t->shape;
        const int vertices = shape.UsableVertexCount();
        for (const Particle& p : link.particles) {
            const KMatrix m = matrices.Of(t->flags, p);
            glLoadMatrixf(m.m);
            for (const Face* f : shape.blendedFaces) {
                // The positions are the shape's own: a corner outside them
                // has nothing to draw.
                if (!f || !f->CornersWithin(vertices)) continue;
                const bool withTexture = textured(f->material);
                if (withTexture)
                    state.Textured(f->material->texture, *f);
                else
                    glDisable(GL_TEXTURE_2D);
                glBegin(GL_TRIANGLES);
                glColor4fv(p.colour);
                for (int k = 0; k < 3; k++) {
                    if (withTexture) glTexCoord2fv(&f->uv1[k].u);
                    glVertex3fv(
                        &shape.vertices[static_cast<std::size_t>(f->indices[k])].position.x);
                }
                glEnd();
            }
        }
    }
}
