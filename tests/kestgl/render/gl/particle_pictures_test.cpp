// The frame draws a shape's faces for all of an emitter's particles from
// arrays of corners it places itself; the picture is the one each
// particle's matrix and lists (or face brackets) gave, but for edge pixels
// that the transform's other rounding may move: at most 16 of the 3,072,
// each on an edge of one picture or the other. Read back from OSMesa.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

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
    // view with random sizes, spins, jitter angles and colours; at depths
    // no two share, out of their order, when `distinctDepths`.
    EmitterNode* strewn(ParticleType* t, int n, int flags, bool distinctDepths = false) {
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
            if (distinctDepths) p.position.z = -6.0f - 6.0f * static_cast<float>(i * 37 % n) / n;
            e->links[0].particles.push_back(p);
        }
        return e;
    }

    // A square of side 1 cut into n x n cells of two faces each, its
    // vertices coloured by where they lie.
    Topology* grid(int n) {
        Topology* t = Topology::New(session_.get(), (n + 1) * (n + 1), 2 * n * n);
        for (int j = 0; j <= n; j++) {
            for (int i = 0; i <= n; i++) {
                Vertex& v = t->vertices[j * (n + 1) + i];
                const float x = static_cast<float>(i) / n, y = static_cast<float>(j) / n;
                v.position.SetCoord(x - 0.5f, y - 0.5f, 0.0f);
                v.colour1.SetCoord(x, y, 1.0f - x);
            }
        }
        for (int j = 0; j < n; j++) {
            for (int i = 0; i < n; i++) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
                t->faces[2 * (j * n + i)].SetIndices(a, b, c);
                t->faces[2 * (j * n + i) + 1].SetIndices(a, c, d);
            }
        }
        session_->topologies.Append(t);
        session_->topologiesChanged = 1;
        return t;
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
    // blended faces sent in its colour and added to the picture, or, when
    // `sorted`, blended over it farthest particle first.
    void drawEachParticle(const EmitterNode& e, bool blended, bool sorted = false) {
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
            glBlendFunc(GL_SRC_ALPHA, sorted ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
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
        std::vector<std::pair<const ParticleLink*, const Particle*>> particles;
        for (const ParticleLink& link : e.links) {
            for (const Particle& p : link.particles) particles.emplace_back(&link, &p);
        }
        if (sorted) {
            auto depth = [this](const Particle* p) {
                return TransformPoint(camera_->view, p->position).z;
            };
            std::stable_sort(particles.begin(), particles.end(), [&](const auto& a, const auto& b) {
                return depth(a.second) < depth(b.second);
            });
        }
        for (const auto& [link, particle] : particles) {
            const Topology& shape = *link->type->shape;
            const Particle& p = *particle;
            glLoadMatrixf(matrices.Of(link->type->flags, p).m);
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
    // The shape: the square of the indexed arrays (corners shared), one
    // face or many (each face's corners as they are).
    enum class Form { Square, Triangle, Grid };
    // Where its faces are drawn: the base pass, added, or sorted.
    enum class Pass { Base, Added, Sorted };
    // The second material, of the square's second face, when not kSame.
    constexpr std::uint32_t kSame = ~0u;
    struct Case {
        const char* what;
        Form form;
        std::uint32_t material, second;
        int typeFlags;
        Pass pass;
        bool vertexColours;
    } cases[] = {
        {"flat, billboards", Form::Square, kMatColor1, kSame, kPclBillboard, Pass::Base, false},
        {"vertex colours, jittered", Form::Square, kMatColor1 | kMatColorVertex, kSame, kPclJitter,
         Pass::Base, true},
        {"textured, on the world's axes", Form::Square, kMatTextured, kSame, 0, Pass::Base, false},
        {"textured and alpha-tested, billboards", Form::Square, kMatTextured | kMatTransp, kSame,
         kPclBillboard, Pass::Base, false},
        {"blended, added", Form::Square, kMatTextured | kMatTransp, kSame, kPclBillboard,
         Pass::Added, false},
        {"one face", Form::Triangle, kMatColor1, kSame, kPclBillboard, Pass::Base, false},
        {"72 faces of 216 corners, vertex colours", Form::Grid, kMatColor1 | kMatColorVertex, kSame,
         kPclJitter, Pass::Base, true},
        {"flat, a tinted face and a plain one", Form::Square, kMatColor1, 0, kPclBillboard,
         Pass::Base, false},
        {"blended, sorted: textured, untextured, textured, ... in depth order", Form::Square,
         kMatTextured | kMatTransp, kMatTransp | kMatColor1, kPclBillboard, Pass::Sorted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Topology* shape =
            c.form == Form::Grid ? grid(6)
            : c.form == Form::Triangle
                ? build().topology({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}}, {{0, 1, 2}})
                : build().square(0.5f);
        const float shades[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
        for (int k = 0; k < 4; k++) {
            if (c.vertexColours && c.form == Form::Square)
                shape->vertices[k].colour1.SetCoord(shades[k][0], shades[k][1], shades[k][2]);
        }
        Material* m = build().material(c.material, 0xFF8040);
        m->SetTexture(checks);
        const bool blended = c.pass != Pass::Base;
        // Transparency 0 tests alpha; the blended cases' is the default.
        if (!blended) m->SetTransparency(0);
        frame_test::SceneBuilder::paint(shape, m);
        if (c.second != kSame)
            SetCountedRef(&shape->faces[1].material, build().material(c.second, 0x4080FF));
        for (Face& f : shape->faces) {
            // The square's texture once and a half across: clamped in u,
            // repeated in v.
            for (int k = 0; k < 3; k++) f.uv1[k].v *= 1.5f;
            f.UpdateInside1();
        }
        const int emitterFlags = kPclInfinit | (c.pass == Pass::Added ? kPclAdditive : 0);
        EmitterNode* e =
            strewn(type(shape, c.typeFlags), 150, emitterFlags, c.pass == Pass::Sorted);
        render(kBackground, kBackground, kBackground);
        const std::vector<unsigned char> arrays = frame();
        drawEachParticle(*e, blended, c.pass == Pass::Sorted);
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
