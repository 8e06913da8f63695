// The frame draws a shape's faces for all of an emitter's particles from
// arrays of corners it places itself; the picture is the one each
// particle's matrix and lists (or face brackets) gave, but for edge pixels
// that the transform's other rounding may move: at most 16 of the 3,072,
// each on an edge of one picture or the other. Read back from OSMesa.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <random>

#include "kestgl/render/gl/frame_support.h"
#include "particles/emitter_node.h"
#include "particles/particle_matrix.h"
#include "particles/particle_session.h"
#include "particles/particle_type.h"
#include "render/gl/texture_binding.h"
#include "render/gl/texture_objects.h"
#include "scene/face.h"

namespace {

using frame_test::GLFrameFixture;

// Pixels that differ, and of those the ones not on an edge of either
// picture (no 4-neighbour of another colour in it).
struct EdgeDifference {
    int pixels = 0;
    int inside = 0;
};

class ParticlePictures : public GLFrameFixture {
protected:
    static constexpr float kBackground = 0.1f;

    void SetUp() override {
        GLFrameFixture::SetUp();
        InstallParticleHooks();  // as the module's load would
    }

    // An emitter at rest holding n particles of the type, strewn over the
    // view with random sizes, spins, jitter angles and colours.
    EmitterNode* strewn(ParticleType* t, int n, int flags) {
        EmitterParams params;
        params.session = session_.get();
        params.flags = flags;
        auto* e = new EmitterNode(params);
        e->Attach(scene_);
        session_->treeChanged = 1;
        e->LinkParticleType(t);
        std::mt19937 random(5);
        auto uniform = [&random](float lo, float hi) {
            return lo + (hi - lo) * static_cast<float>(random() % 10001) / 10000.0f;
        };
        for (int i = 0; i < n; i++) {
            Particle p;
            p.position.SetCoord(uniform(-12, 12), uniform(-9, 9), uniform(-12, -6));
            p.size = uniform(1.5f, 4.0f);
            p.spinAngle = uniform(0, 6.28f);
            for (float& a : p.jitterAngles) a = uniform(0, 6.28f);
            p.colour[0] = uniform(0.2f, 1);
            p.colour[1] = uniform(0.2f, 1);
            p.colour[2] = uniform(0.2f, 1);
            p.colour[3] = uniform(0.3f, 1);
            e->links[0].particles.push_back(p);
        }
        return e;
    }

    // A type that keeps its particles as they are: they live long, and
    // neither colour, size nor spin follows a track.
    ParticleType* type(Topology* shape, int flags) {
        auto* t = new ParticleType(shape, flags, 1e6f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        EXPECT_TRUE(AddParticleType(*session_, t));
        t->colourKeys.resize(1);
        return t;
    }

    // The emitter's particles drawn as the frame drew them before, over a
    // cleared picture and in the state of the pass that draws them: each
    // particle's matrix loaded, then its shape's base lists called, or its
    // blended faces sent in its colour and added to the picture.
    void drawEachParticle(const EmitterNode& e, bool blended) {
        glClearColor(kBackground, kBackground, kBackground, 1.0f);
        glClearDepth(0.5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(blended ? GL_FALSE : GL_TRUE);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        if (blended) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_NOTEQUAL, 0.0f);
            glShadeModel(GL_FLAT);
        } else {
            glDisable(GL_BLEND);
        }
        glMatrixMode(GL_MODELVIEW);
        const ParticleMatrices matrices(camera_->angles, camera_->view);
        TextureBinding binding;
        binding.Query();
        for (const ParticleLink& link : e.links) {
            const Topology& shape = *link.type->shape;
            for (const Particle& p : link.particles) {
                glLoadMatrixf(matrices.Of(link.type->flags, p).m);
                if (!blended) {
                    binding.Call(shape.baseCalls);
                    continue;
                }
                for (const Face* f : shape.blendedFaces) {
                    const Material* m = f->material;
                    const bool textured = (m->flags & kMatTextured) && m->texture;
                    if (textured) {
                        glEnable(GL_TEXTURE_2D);
                        BindTextureGL(*m->texture);
                    } else {
                        glDisable(GL_TEXTURE_2D);
                    }
                    glBegin(GL_TRIANGLES);
                    glColor4fv(p.colour);
                    for (int k = 0; k < 3; k++) {
                        if (textured) glTexCoord2fv(&f->uv1[k].u);
                        glVertex3fv(&shape.vertices[f->indices[k]].position.x);
                    }
                    glEnd();
                }
            }
        }
        glLoadIdentity();
        glFinish();
    }

    static EdgeDifference compare(const std::vector<unsigned char>& a,
                                  const std::vector<unsigned char>& b) {
        auto at = [](const std::vector<unsigned char>& p, int x, int y) {
            return &p[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        };
        auto edge = [&](const std::vector<unsigned char>& p, int x, int y) {
            const int near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : near) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= kWidth || n[1] >= kHeight) continue;
                if (std::memcmp(at(p, x, y), at(p, n[0], n[1]), 3) != 0) return true;
            }
            return false;
        };
        EdgeDifference d;
        for (int y = 0; y < kHeight; y++) {
            for (int x = 0; x < kWidth; x++) {
                if (std::memcmp(at(a, x, y), at(b, x, y), 3) == 0) continue;
                d.pixels++;
                if (!edge(a, x, y) && !edge(b, x, y)) d.inside++;
            }
        }
        return d;
    }
};

TEST_F(ParticlePictures, AreWhatEachParticlesMatrixAndListsDrewButForEdgePixels) {
    Texture* checks = build().texture([](int i, int j) {
        const std::uint8_t c = (i / 4 + j / 4) % 2 ? 230 : 30;
        return std::array<std::uint8_t, 4>{c, 200, static_cast<std::uint8_t>(255 - c),
                                           static_cast<std::uint8_t>(i < 8 ? 255 : 120)};
    });
    struct Case {
        const char* what;
        std::uint32_t material;
        int typeFlags, emitterFlags;
        bool vertexColours;
    } cases[] = {
        {"flat, billboards", kMatColor1, kPclBillboard, kPclInfinit, false},
        {"vertex colours, jittered", kMatColor1 | kMatColorVertex, kPclJitter, kPclInfinit, true},
        {"textured, on the world's axes", kMatTextured, 0, kPclInfinit, false},
        {"textured and alpha-tested, billboards", kMatTextured | kMatTransp, kPclBillboard,
         kPclInfinit, false},
        {"blended, added", kMatTextured | kMatTransp, kPclBillboard, kPclInfinit | kPclAdditive,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Topology* square = build().square(0.5f);
        const float shades[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
        for (int k = 0; k < 4; k++) {
            if (c.vertexColours)
                square->vertices[k].colour1.SetCoord(shades[k][0], shades[k][1], shades[k][2]);
        }
        Material* m = build().material(c.material, 0xFF8040);
        m->SetTexture(checks);
        const bool blended = c.emitterFlags & kPclAdditive;
        // Transparency 0 tests alpha; the blended case's is the default.
        if (!blended) m->SetTransparency(0);
        frame_test::SceneBuilder::paint(square, m);
        for (Face& f : square->faces) {
            // The square's texture once and a half across: clamped in u,
            // repeated in v.
            for (int k = 0; k < 3; k++) f.uv1[k].v *= 1.5f;
            f.UpdateInside1();
        }
        EmitterNode* e = strewn(type(square, c.typeFlags), 150, c.emitterFlags);
        render(kBackground, kBackground, kBackground);
        const std::vector<unsigned char> arrays = frame();
        drawEachParticle(*e, blended);
        const EdgeDifference d = compare(arrays, frame());
        // With Mesa's llvmpipe none differs: it rounds the transform as the
        // frame does.
        EXPECT_EQ(d.inside, 0);
        EXPECT_LE(d.pixels, 16) << "of " << kWidth * kHeight;
        e->Unlink();
        delete e;
        session_->treeChanged = 1;
    }
}

}  // namespace
