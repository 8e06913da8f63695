// Particles in the OpenGL frame, read back from OSMesa: billboards facing
// the camera, spin, the shape's opaque and blended faces, additive
// blending, ranges and the frame's own step.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "kestgl/render/gl/frame_support.h"
#include "particles/emitter_node.h"
#include "particles/particle_random.h"
#include "particles/particle_session.h"
#include "particles/particle_type.h"
#include "render/gl/frame_scratch.h"
#include "render/gl/texture_objects.h"
#include "scene/scene_state.h"

namespace {

using frame_test::GLFrameFixture;

class ParticleFrame : public GLFrameFixture {
protected:
    void SetUp() override {
        GLFrameFixture::SetUp();
        InstallParticleHooks();  // as the module's load would
        SeedParticleRandom(1);
    }

    // One particle per frame at the emitter's place (a line of length 0).
    EmitterNode* emitter(frame_test::Point at, int flags = kPclInfinit) {
        EmitterParams p;
        p.session = session_.get();
        p.flags = flags;
        p.volume = kVolumeLine;
        auto* e = new EmitterNode(p);
        e->transform.position.SetCoord(at.x, at.y, at.z);
        e->transform.dirty = 1;
        e->Attach(scene_);
        e->stateFlags |= kEmitterEmitting;
        session_->treeChanged = 1;
        return e;
    }
    // A type of the shape painted with the material: one particle per
    // update, long-lived, of the given colour.
    ParticleType* type(Topology* shape, Material* m, int flags, const float rgba[4] = nullptr) {
        frame_test::SceneBuilder::paint(shape, m);
        auto* t = new ParticleType(shape, flags, 100.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        EXPECT_TRUE(AddParticleType(*session_, t));
        if (rgba) t->colourKeys = {{0, {rgba[0], rgba[1], rgba[2], rgba[3]}}};
        return t;
    }
    // Stops spawning: the particles made so far stay.
    static void stop(EmitterNode* e) {
        e->stateFlags &= ~static_cast<std::uint32_t>(kEmitterEmitting);
    }
    bool lit(int x, int y) { return pixel(x, y)[0] > 128; }
    void turnCamera(float aboutY) {
        camera_->transform.angles.SetCoord(0, aboutY, 0);
        camera_->transform.dirty = 1;
    }
};

TEST_F(ParticleFrame, ABillboardFacesTheCameraWhereverItLooks) {
    // A square in the shape's x-y plane, seen by a camera turned to look
    // along -X: edge-on unless it is a billboard.
    Topology* square = build().square(0.5f);
    Material* red = build().material(kMatColor1, 0xFF0000);
    for (int flags : {int{kPclBillboard}, 0, kPclBillboard | kPclJitter}) {
        SCOPED_TRACE(flags);
        EmitterNode* e = emitter({-5, 0, 0});
        e->LinkParticleType(type(square, red, flags));
        e->transform.angles.SetCoord(30, 60, 10);
        turnCamera(90);
        render(0, 0, 0);
        EXPECT_EQ(e->particleCount, 1);
        EXPECT_EQ(lit(kWidth / 2, kHeight / 2), (flags & kPclBillboard) != 0);
        if (flags & kPclBillboard) {
            // A square on screen: 2.4 pixels each way at depth 5.
            EXPECT_TRUE(lit(kWidth / 2 + 1, kHeight / 2 + 1));
            EXPECT_FALSE(lit(kWidth / 2 + 4, kHeight / 2));
            EXPECT_FALSE(lit(kWidth / 2, kHeight / 2 + 4));
        }
        e->Unlink();
        delete e;
        session_->treeChanged = 1;
    }
}

TEST_F(ParticleFrame, TheSpinTurnsABillboardAboutTheViewAxis) {
    Topology* bar = build().topology({{-2, -0.3f, 0}, {2, -0.3f, 0}, {2, 0.3f, 0}, {-2, 0.3f, 0}},
                                     {{0, 1, 2}, {0, 2, 3}});
    Material* red = build().material(kMatColor1, 0xFF0000);
    for (float spin : {0.0f, 1.5707964f}) {
        SCOPED_TRACE(spin);
        EmitterNode* e = emitter({0, 0, -5});
        ParticleType* t = type(bar, red, kPclBillboard);
        t->spinKeys[0].value = spin;  // the spawn angle
        e->LinkParticleType(t);
        render(0, 0, 0);
        // At depth 5 one unit is 4.8 pixels: the bar reaches 9.6 pixels out.
        const bool horizontal = spin == 0.0f;
        EXPECT_EQ(lit(kWidth / 2 + 7, kHeight / 2), horizontal);
        EXPECT_EQ(lit(kWidth / 2, kHeight / 2 + 7), !horizontal);
        e->Unlink();
        delete e;
        session_->treeChanged = 1;
    }
}

TEST_F(ParticleFrame, EachFrameStepsEveryEmitterAndDrawsThoseInRange) {
    Topology* square = build().square(0.5f);
    Material* red = build().material(kMatColor1, 0xFF0000);
    EmitterNode* e = emitter({0, 0, -5});
    e->LinkParticleType(type(square, red, kPclBillboard));
    render(0, 0, 0);
    EXPECT_EQ(e->particleCount, 1);
    EXPECT_TRUE(lit(kWidth / 2, kHeight / 2));
    // The step is the frame's own call, not a hook a load may not have
    // installed.
    const ParticleHooks* hooks = gParticleHooks;
    gParticleHooks = nullptr;
    render(0, 0, 0);
    gParticleHooks = hooks;
    EXPECT_EQ(e->particleCount, 2);
    // Out of range: still stepped, not drawn.
    e->farRangeSquared = 1.0f;
    render(0, 0, 0);
    EXPECT_EQ(e->particleCount, 3);
    EXPECT_FALSE(lit(kWidth / 2, kHeight / 2));
    // A wire frame neither steps nor draws emitters.
    e->farRangeSquared = -10.0f;
    render(0, 0, 0, true);
    EXPECT_EQ(e->particleCount, 3);
    // Without live particles nothing is drawn.
    stop(e);
    e->links[0].particles.clear();
    render(0, 0, 0);
    EXPECT_FALSE(e->Live());
    EXPECT_FALSE(lit(kWidth / 2, kHeight / 2));
}

TEST_F(ParticleFrame, BlendedFacesAreSortedOrAddedByTheEmittersFlag) {
    // Red at half alpha over a grey background of 0.2.
    Topology* square = build().square(0.5f);
    Material* glass = build().material(kMatTransp | kMatColor1, 0xFFFFFF);
    const float halfRed[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    struct Case {
        int flags;
        std::array<int, 3> want;
    };
    const Case cases[] = {
        {kPclInfinit, {153, 26, 26}},                 // 0.5 x 1 + 0.5 x 0.2, 0.5 x 0.2
        {kPclInfinit | kPclAdditive, {179, 51, 51}},  // 0.2 + 0.5 x 1, 0.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EmitterNode* e = emitter({0, 0, -5}, c.flags);
        e->LinkParticleType(type(square, glass, kPclBillboard, halfRed));
        render(0.2f, 0.2f, 0.2f);
        expectRgbNear(centre(), c.want, 3);
        // The sorted pass leaves the identity, whoever drew last.
        float modelview[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        for (int k = 0; k < 16; k++) EXPECT_EQ(modelview[k], k % 5 == 0 ? 1.0f : 0.0f) << k;
        e->Unlink();
        delete e;
        session_->treeChanged = 1;
    }
}

TEST_F(ParticleFrame, ABlendedParticleIsSortedWithTheScenesBlendedFaces) {
    // A blue pane at depth 4 and a red particle at depth 6 behind it, and
    // then in front of it at depth 3: the nearer one is blended last.
    Topology* pane = build().square(2.0f);
    build().paint(pane, build().material(kMatTransp | kMatColor1, 0x0000FF));
    build().mesh(scene_, pane, {0, 0, -4});
    Topology* square = build().square(0.5f);
    Material* glass = build().material(kMatTransp | kMatColor1, 0xFFFFFF);
    const float halfRed[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    std::array<int, 4> colours[2];
    int i = 0;
    for (float z : {-6.0f, -3.0f}) {
        EmitterNode* e = emitter({0, 0, z});
        e->LinkParticleType(type(square, glass, kPclBillboard, halfRed));
        render(0, 0, 0);
        colours[i++] = centre();
        e->Unlink();
        delete e;
        session_->treeChanged = 1;
    }
    // The pane's opacity is the material's (1 - 1/255), nearly opaque.
    EXPECT_GT(colours[0][2], 200);
    EXPECT_LT(colours[0][0], 10);
    EXPECT_NEAR(colours[1][0], 128, 3);
    EXPECT_NEAR(colours[1][2], 127, 3);
}

TEST_F(ParticleFrame, FacesAfterTheAdditivePassBindTheirOwnTextureAgain) {
    // Two panes of one red texture in transparency groups 0 and 1; between
    // the groups an additive particle binds a green texture of its own.
    Texture* red = build().flatTexture(255, 0, 0);
    Texture* green = build().flatTexture(0, 255, 0);
    for (int group = 0; group < 2; group++) {
        Material* m = build().material(kMatTransp | kMatTextured);
        m->texture = red;
        m->transparencyOrder = group;
        Topology* pane = build().square(0.5f);
        frame_test::SceneBuilder::paint(pane, m);
        build().mesh(scene_, pane, {group == 0 ? -1.5f : 1.5f, 0, -5});
    }
    Material* glow = build().material(kMatTransp | kMatTextured);
    glow->texture = green;
    const float white[4] = {1, 1, 1, 1};
    EmitterNode* e = emitter({0, 1.5f, -5}, kPclInfinit | kPclAdditive);
    e->LinkParticleType(type(build().square(0.5f), glow, kPclBillboard, white));
    render(0, 0, 0);
    const int right = kWidth / 2 + 7;  // 1.5 units at depth 5
    EXPECT_GT(pixel(right, kHeight / 2)[0], 200);
    EXPECT_LT(pixel(right, kHeight / 2)[1], 50);
    EXPECT_GT(pixel(kWidth / 2, kHeight / 2 + 7)[1], 200);
}

TEST_F(ParticleFrame, AdditiveFacesComeAfterTransparencyOrderZeroAndBeforeTheRest) {
    // A blue pane behind a red one, both at half opacity, and an additive
    // green particle in front of them: each pane blended after the particle
    // halves the green it added.
    Material* blue = build().material(kMatTransp | kMatColor1, 0x0000FF);
    Material* red = build().material(kMatTransp | kMatColor1, 0xFF0000);
    const float depths[2] = {-6.0f, -5.0f};
    Material* panes[2] = {blue, red};
    for (int i = 0; i < 2; i++) {
        panes[i]->opacity = 0.5f;
        Topology* pane = build().square(1.0f);
        frame_test::SceneBuilder::paint(pane, panes[i]);
        build().mesh(scene_, pane, {0, 0, depths[i]});
    }
    Material* glow = build().material(kMatTransp | kMatColor1, 0xFFFFFF);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    EmitterNode* e = emitter({0, 0, -4}, kPclInfinit | kPclAdditive);
    e->LinkParticleType(type(build().square(0.5f), glow, kPclBillboard, green));
    struct Case {
        int blueOrder, redOrder;
        int green;
    };
    const Case cases[] = {
        {0, 1, 128},  // blue, the particle, red
        {1, 0, 128},  // red, the particle, blue
        {0, 0, 255},  // blue and red, then the particle
        {1, 2, 64},   // the particle, then blue and red
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blueOrder << "," << c.redOrder);
        blue->transparencyOrder = c.blueOrder;
        red->transparencyOrder = c.redOrder;
        render(0, 0, 0);
        EXPECT_NEAR(centre()[1], c.green, 3);
    }
}

TEST_F(ParticleFrame, AnAdditiveEmitterDrawsItsOpaqueFacesInTheBasePass) {
    Topology* square = build().square(0.5f);
    Material* red = build().material(kMatColor1, 0xFF0000);
    EmitterNode* e = emitter({0, 0, -5}, kPclInfinit | kPclAdditive);
    e->LinkParticleType(type(square, red, kPclBillboard));
    render(0.2f, 0.2f, 0.2f);
    expectRgbNear(centre(), {255, 0, 0});
}

TEST_F(ParticleFrame, AdditiveFacesSetTheWrapModesOfEachTextureTheyBind) {
    // Two textured faces of repeating coordinates on two textures: each
    // texture gets its own wrap modes, whatever the other one had.
    Topology* square = build().square(0.5f);
    Texture* first = build().flatTexture(255, 0, 0);
    Texture* second = build().flatTexture(0, 255, 0);
    Material* a = build().material(kMatTransp | kMatTextured);
    Material* b = build().material(kMatTransp | kMatTextured);
    a->texture = first;
    b->texture = second;
    frame_test::SceneBuilder::paint(square, a);
    SetCountedRef(&square->faces[1].material, b);
    for (Face& f : square->faces) {
        for (KUV& uv : f.uv1) uv.u = 2.0f;  // outside [0, 1]: repeat
        f.UpdateInside1();
    }
    square->groupingDirty = 1;
    for (Texture* t : {first, second}) {
        BindTextureGL(*t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    }
    auto* t = new ParticleType(square, kPclBillboard, 100.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(AddParticleType(*session_, t));
    EmitterNode* e = emitter({0, 0, -5}, kPclInfinit | kPclAdditive);
    e->LinkParticleType(t);
    render(0, 0, 0);
    for (Texture* x : {first, second}) {
        BindTextureGL(*x);
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(wrap, GL_REPEAT);
    }
}

TEST_F(ParticleFrame, AShapeWithoutTexturesDrawsWhatItsWholeBaseListDraws) {
    // Particles of an untextured shape are drawn from arrays of corners the
    // frame places, in the state its base list sets; a shape with a
    // textured face too (of no area, so that it draws nothing) changes state
    // between faces and calls its whole base list for each particle. In
    // front of a textured pane, both frames must be the same.
    Topology* square = build().square(0.5f);
    const float shades[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int k = 0; k < 4; k++)
        square->vertices[k].colour1.SetCoord(shades[k][0], shades[k][1], shades[k][2]);
    Material* painted = build().material(kMatColor1 | kMatColorVertex, 0xFF0000);
    Texture* checks = build().texture([](int i, int j) {
        const std::uint8_t c = (i + j) % 2 ? 220 : 40;
        return std::array<std::uint8_t, 4>{c, c, 90, 255};
    });
    Material* textured = build().material(kMatTextured);
    textured->SetTexture(checks);
    Topology* pane = build().square(3.0f);
    frame_test::SceneBuilder::paint(pane, textured);
    pane->isStatic = 1;
    build().mesh(scene_, pane, {0, 0, -9});

    std::vector<unsigned char> pictures[2];
    for (int withTexture = 0; withTexture < 2; withTexture++) {
        SCOPED_TRACE(withTexture);
        if (withTexture) {
            Face dot = square->faces[0];
            dot.material = nullptr;
            dot.SetIndices(0, 0, 0);
            square->faces.push_back(dot);
            square->faceCount++;
        }
        SeedParticleRandom(1);
        EmitterNode* e = emitter({0, 0, -6});
        e->volume = kVolumeSphere;
        e->vectorA.SetCoord(3, 0, 0);
        e->LinkParticleType(type(square, painted, kPclBillboard));
        if (withTexture) SetCountedRef(&square->faces.back().material, textured);
        square->isStatic = 1;
        square->groupingDirty = 1;
        session_->topologiesChanged = 1;
        session_->materialsChanged = 1;
        for (int f = 0; f < 12; f++) render(0.1f, 0.1f, 0.3f);
        EXPECT_GE(e->particleCount, 10);
        EXPECT_EQ(square->opaqueGroups.empty(), withTexture == 0);
        pictures[withTexture] = frame();
        e->Unlink();
        delete e;
        session_->treeChanged = 1;
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

// Each blended face of a particle costs the sorted pass 60 bytes: its
// record (eye-space corners, face and colour) and its place in the order
// and in the sort's buffer.
static_assert(sizeof(ParticleFaceItem) + 2 * sizeof(TransparentEntry) == 60);

TEST_F(ParticleFrame, SortedParticleFacesTakeSixtyBytesEachAndTheStorageNoMore) {
    // Two emitters' 10,000 faces: storage grown face by face, or made for
    // more than the frame's count, would overshoot by far more than the
    // slack; the arrays the faces are drawn from are a fixed size besides.
    Topology* triangle = build().topology({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {{0, 1, 2}});
    Material* glass = build().material(kMatTransp | kMatColor1, 0xFFFFFF);
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    ParticleType* t = type(triangle, glass, kPclBillboard, red);
    t->life = 1e6f;  // none dies in the frame
    constexpr int kEmitters = 2;
    constexpr int kParticles = 5000;
    for (int k = 0; k < kEmitters; k++) {
        EmitterNode* e = emitter({0, 0, -8});
        stop(e);
        e->LinkParticleType(t);
        Particle p;
        p.size = 0.05f;
        for (int c = 0; c < 4; c++) p.colour[c] = red[c];
        std::vector<Particle>& particles = e->links[0].particles;
        particles.assign(kParticles, p);
        for (int i = 0; i < kParticles; i++) {
            particles[i].position.SetCoord(static_cast<float>(i % 64) * 0.1f - 3.2f,
                                           static_cast<float>(i / 64 % 48) * 0.1f - 2.4f,
                                           -5.0f - static_cast<float>(k));
        }
    }
    render(0, 0, 0);
    const std::size_t faces = std::size_t{kEmitters} * kParticles;
    const FrameScratchGL& scratch = FrameScratchOf(*session_->worldRoot);
    EXPECT_EQ(scratch.particleFaces.size(), faces);
    EXPECT_LE(scratch.Bytes(), 60 * faces + TriangleBatch::kBytes + 4096);
    EXPECT_GT(pixel(kWidth / 2, kHeight / 2)[0], 100);
}

TEST_F(ParticleFrame, ParticleFacesNoStorageCanHoldAreLeftOutAndTheRestIsDrawn) {
    // 1,000 blended faces for each of 131,072 particles: more records than
    // a vector can hold here. The blended pane of a mesh is drawn all the
    // same.
    Topology* many = Topology::New(session_.get(), 3, 1000);
    ASSERT_NE(many, nullptr);
    session_->topologies.Append(many);
    for (Face& f : many->faces) f.SetIndices(0, 1, 2);
    Material* glass = build().material(kMatTransp | kMatColor1, 0xFFFFFF);
    ParticleType* t = type(many, glass, kPclBillboard);
    t->life = 1e6f;
    EmitterNode* e = emitter({0, 0, -8});
    stop(e);
    e->LinkParticleType(t);
    e->links[0].particles.assign(kMaxEmitterParticles, Particle());
    Topology* pane = build().square(1.0f);
    build().paint(pane, build().material(kMatTransp | kMatColor1, 0x0000FF));
    build().mesh(scene_, pane, {0, 0, -4});
    render(0, 0, 0);
    const FrameScratchGL& scratch = FrameScratchOf(*session_->worldRoot);
    EXPECT_TRUE(scratch.particleFaces.empty());
    EXPECT_EQ(scratch.items.size(), 2u);
    EXPECT_GT(centre()[2], 200);
}

}  // namespace
