// OpenGL frames on OSMesa, read back: clearing, the state a frame leaves,
// fog, the two light models and the lights.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame_support.h"

namespace {

using frame_test::GLFrameFixture;

// Adds one helper to the frame fixture, which supplies the scene, the camera, the session and the
// reading of pixels.
class GLFrame : public GLFrameFixture {
protected:
    using SceneBuilder = frame_test::SceneBuilder;
    // A square filling the view at depth z, in one material.
    MeshNode* wall(Material* m, float z = -5.0f, float half = 10.0f) {
        // The camera looks along -Z, so a negative z puts the wall in front of it. The topology is
        // painted before the mesh node is made from it, and the node is returned so that a test
        // can move or remove it.
        Topology* t = build().square(half);
        SceneBuilder::paint(t, m);
        return build().mesh(scene_, t, {0, 0, z});
    }
};

// A frame uses the depth range 0 to 0.5, not 0 to 1, and clears depth to its far end. The expected
// colours are the background times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
TEST_F(GLFrame, ClearsColourAndDepthToTheFarEndOfTheRange) {
    render(0.2f, 0.4f, 0.6f);
    for (int xy : {0, 20}) expectRgbNear(pixel(xy, xy), {51, 102, 153}, 1);
    float depth = 0.0f;
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.5f, 1e-6f);
    GLfloat range[2] = {-1, -1};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 0.5f);

    // A face in front writes a depth inside [0, 0.5).
    wall(build().material(0, 0xFFFFFF));
    // The second frame clears again, so the depth read next is the wall's: nearer than the cleared
    // 0.5 and still above 0.
    render(0.2f, 0.4f, 0.6f);
    expectRgbNear(centre(), {255, 255, 255}, 1);
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_GT(depth, 0.0f);
    EXPECT_LT(depth, 0.5f);
}

TEST_F(GLFrame, WithoutClearTheBuffersStayAsTheyWere) {
    glClearColor(1, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The background asked for is green, but the red and the depth of 1.0 set by hand must
    // survive. A depth of 1.0 lies outside the frame's own range, so a clear by the frame would
    // show as 0.5. The depth range is still set, as checked at the end.
    render(0, 1, 0, false, false, false);
    expectRgbNear(centre(), {255, 0, 0}, 0);
    float depth = 0.0f;
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 1.0f, 1e-6f);
    GLfloat range[2] = {-1, -1};
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[1], 0.5f);
}

// One expected switch; the name is there so that a failure says which one was wrong.
struct Capability {
    GLenum cap;
    const char* name;
    bool on;
};

void expectCapabilities(std::initializer_list<Capability> caps) {
    for (const Capability& c : caps) EXPECT_EQ(glIsEnabled(c.cap) == GL_TRUE, c.on) << c.name;
}

// Starts at -1 because a query that OpenGL refuses writes nothing, and the failure then shows as
// -1 rather than as a plausible value.
GLint integer(GLenum what) {
    GLint v = -1;
    glGetIntegerv(what, &v);
    return v;
}

// Pins down the state that whatever draws after a frame will find. The alpha test stays on and
// passes any alpha other than 0, and the depth test accepts equal depths, so a further pass over
// the same faces is not rejected.
TEST_F(GLFrame, StateLeftByAFrame) {
    wall(build().material(kMatLight, 0x808080));
    render(0, 0, 0);
    expectCapabilities({{GL_DEPTH_TEST, "depth test", true},
                        {GL_TEXTURE_2D, "texture 2D", true},
                        {GL_BLEND, "blend", false},
                        {GL_LIGHTING, "lighting", false},
                        {GL_DITHER, "dither", false},
                        {GL_CULL_FACE, "cull face", true},
                        {GL_NORMALIZE, "normalize", true},
                        {GL_ALPHA_TEST, "alpha test", true},
                        {GL_FOG, "fog", false},
                        {GL_TEXTURE_GEN_S, "texgen S", false},
                        {GL_TEXTURE_GEN_T, "texgen T", false}});
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_NOTEQUAL);
    GLfloat ref = -1;
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(ref, 0.0f);
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(integer(GL_LIGHT_MODEL_TWO_SIDE), 0);
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK);
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    // OpenGL keeps an error until it is asked for, so this covers the frame as well as the queries
    // above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLFrame, WireFrameLeavesTheDrawingStateOff) {
    wall(build().material(kMatLight, 0x808080));
    // The filled frame runs first to switch on the depth test, texturing and the alpha test; the
    // wire frame then has to switch them off itself for the checks to hold.
    render(0, 0, 0);
    render(0, 0, 0, true);
    expectCapabilities({{GL_DEPTH_TEST, "depth test", false},
                        {GL_TEXTURE_2D, "texture 2D", false},
                        {GL_BLEND, "blend", false},
                        {GL_LIGHTING, "lighting", false},
                        {GL_DITHER, "dither", false},
                        {GL_ALPHA_TEST, "alpha test", false},
                        {GL_CULL_FACE, "cull face", true}});
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GLFog, IsWantedWhenTheFarPlaneIsAtLeastATenthPastItsStart) {
    struct Case {
        float far, start;
        bool on;
    };
    // A comparison with NaN is false, so fog must be the outcome of a comparison that holds: a NaN
    // in either distance then leaves it off.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {100, 100, false},
        {100, 101, false},
        {100, 99.8f, true},
        // 100 - 0.1 is below the single-precision 99.9.
        {100, 99.9f, false},
        {100, 0, true},
        // ... while 9.9f lies below 9.9.
        {10, 9.9f, true},
        {100, nan, false},
        {nan, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FogWanted(c.far, c.start), c.on) << c.far << " " << c.start;
    }
}

TEST_F(GLFrame, FogStateOfAFrame) {
    wall(build().material(0), -99.9f, 200.0f);  // reaches past the fog start
    // Both light models share these rules. Each round ends with fog off, so the second model has
    // to switch it on again by itself.
    for (std::uint8_t classic : {0, 1}) {
        SCOPED_TRACE(classic ? "classic" : "saturated");
        session_->lightModelClassic = classic;
        // The far plane is at 100, so 99.8 leaves 0.2 for the fog to build up in, enough for it to
        // be wanted. The 99.9 set later leaves just under a tenth, and fog is off.
        camera_->fogStart = 99.8f;
        render(0.2f, 0.4f, 0.6f);
        EXPECT_TRUE(glIsEnabled(GL_FOG));
        EXPECT_EQ(session_->fogActive, 1);
        EXPECT_EQ(integer(GL_FOG_MODE), GL_LINEAR);
        GLfloat start = 0, end = 0, colour[4] = {0, 0, 0, 0};
        glGetFloatv(GL_FOG_START, &start);
        glGetFloatv(GL_FOG_END, &end);
        EXPECT_FLOAT_EQ(start, 99.8f);
        EXPECT_FLOAT_EQ(end, 100.0f);
        // Whatever the passes used, the frame ends with the background colour.
        glGetFloatv(GL_FOG_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 0.2f);
        EXPECT_FLOAT_EQ(colour[1], 0.4f);
        EXPECT_FLOAT_EQ(colour[2], 0.6f);
        EXPECT_FLOAT_EQ(colour[3], 1.0f);

        camera_->fogStart = 99.9f;
        render(0.2f, 0.4f, 0.6f);
        EXPECT_FALSE(glIsEnabled(GL_FOG));
        EXPECT_EQ(session_->fogActive, 0);
    }
}

// Fog whose start nothing drawn reaches is switched off for the frame (it is
// still the frame's fog), and the pixels are those of the fog it replaces.
// The frame is covered by a wall nearer than the start; the meshes hidden
// behind it keep the fog on when they may reach it.
TEST_F(GLFrame, FogThatReachesNothingIsLeftOffWithTheSamePixels) {
    // Each case is drawn under every pairing of lit or unlit with the classic or saturated model.
    // In the turned case a square of half width 10 stands at depth 45: flat it would end there,
    // but turned by 80 degrees it reaches about 45 + 10 * sin 80 = 54.8, past the fog start at 50.
    struct Case {
        const char* what;
        float z;          // depth of a mesh behind the wall; 0: none
        float turn;       // its turn about Y, degrees (a turned one is larger)
        bool faceByFace;  // not static
        bool fogEnabled;  // after the frame
    };
    const Case cases[] = {
        {"nothing past the start", 0, 0, false, false},
        {"a mesh just short of the start", -49.9f, 0, false, false},
        {"a mesh past the start", -60.0f, 0, false, true},
        {"a mesh turned to reach past the start", -45.0f, 80.0f, false, true},
        {"a mesh drawn face by face, just short of the start", -49.9f, 0, true, false},
        {"a mesh drawn face by face, past the start", -60.0f, 0, true, true},
    };
    Material* m = build().material(0, 0xC08040);
    // At depth 5 this wall is far nearer than the fog start and hides whatever the cases put
    // behind it, so all of them must give the same picture.
    wall(m, -5.0f, 10.0f);
    camera_->fogStart = 50.0f;  // far 100
    for (std::uint32_t flags : {0u, static_cast<std::uint32_t>(kMatLight)}) {
        for (std::uint8_t classic : {0, 1}) {
            SCOPED_TRACE(std::string(flags ? "lit, " : "unlit, ") +
                         (classic ? "classic" : "saturated"));
            session_->lightModelClassic = classic;
            m->flags = flags;
            // The material was changed in place, so both it and the session are marked; the next
            // frame then takes up the new flags.
            m->changed = 1;
            session_->materialsChanged = 1;
            // Holds the frame of the first case, with no mesh behind the wall, as the reference
            // for the others. It is emptied for each light model and material, since those do
            // change the pixels.
            std::vector<unsigned char> alone;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                MeshNode* hidden = nullptr;
                if (c.z != 0.0f) {
                    Topology* t = build().square(c.turn != 0.0f ? 10.0f : 1.0f);
                    SceneBuilder::paint(t, m);
                    // Not being static, this topology is drawn face by face, so the reach of the
                    // fog has to be found on that path too.
                    if (c.faceByFace) t->isStatic = 0;
                    hidden = build().mesh(scene_, t, {0, 0, c.z});
                    hidden->transform.angles.SetCoord(0, c.turn, 0);
                }
                render(0.0f, 0.8f, 0.4f);
                EXPECT_EQ(glIsEnabled(GL_FOG) == GL_TRUE, c.fogEnabled);
                // Stays 1 even where GL_FOG was left off: the session records that the frame has
                // fog, not that OpenGL is applying it.
                EXPECT_EQ(session_->fogActive, 1);
                if (alone.empty()) {
                    alone = frame();
                    if (!flags) expectRgbNear(centre(), {192, 128, 64}, 1);
                } else {
                    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole
                    // frames.
                    EXPECT_TRUE(frame() == alone);
                }
                if (hidden) {
                    // The node leaves the tree before it is deleted, and treeChanged marks the
                    // change so that the next frame does not go by the old tree.
                    hidden->Unlink();
                    delete hidden;
                    session_->treeChanged = 1;
                }
            }
        }
    }
}

TEST_F(GLFrame, FarFacesFadeIntoTheBackgroundUnderBothLightModels) {
    struct Case {
        const char* what;
        std::uint8_t classic;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"saturated, unlit (fog pass)", 0, 0},
        {"saturated, lit", 0, kMatLight},
        {"classic, unlit", 1, 0},
        {"classic, lit", 1, kMatLight},
    };
    Material* m = build().material(0, 0xFF0000);
    // Almost at the far plane of 100. With fog from 1 to 100, linear fog leaves (100 - 99.8) / 99,
    // about 0.002 of the face's own colour, so the background is all that shows.
    wall(m, -99.8f, 200.0f);
    // A small face close by, around pixel (16, 11).
    MeshNode* nearWall = wall(m, -1.5f, 0.5f);
    // Moves the small face down and to the left, away from the pixel where the far wall is read.
    nearWall->transform.position.SetCoord(-1.0f, -0.8f, -1.5f);
    camera_->nearDistance = 0.5f;
    camera_->farDistance = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session_->lightModelClassic = c.classic;
        m->flags = c.flags;
        m->changed = 1;
        session_->materialsChanged = 1;

        // A start beyond the far plane means no fog is wanted, so this frame gives the unfogged
        // colour for the same flags and light model.
        camera_->fogStart = 1000.0f;  // no fog: the far face shows its colour
        render(0.0f, 0.8f, 0.4f);
        const std::array<int, 4> unfogged = pixel(kWidth / 2 + 10, kHeight / 2 + 10);
        // The bound is loose because a lit face need not show the full red of 255.
        EXPECT_GT(unfogged[0], 150);
        EXPECT_LT(unfogged[1], 5);

        camera_->fogStart = 1.0f;
        render(0.0f, 0.8f, 0.4f);
        // The background (0, 0.8, 0.4) times 255 is (0, 204, 102).
        expectRgbNear(pixel(kWidth / 2 + 10, kHeight / 2 + 10), {0, 204, 102}, 4);
        // Close by, fog hardly changes the face.
        const std::array<int, 4> close = pixel(16, 11);
        // At depth 1.5 the fog leaves (100 - 1.5) / 99, about 0.995 of the face's colour, so red
        // loses one or two steps and green gains about one.
        EXPECT_NEAR(close[0], unfogged[0], 4);
        EXPECT_LT(close[1], 6);
    }
}

TEST_F(GLFrame, SaturatedLightingIsAboutTwiceAsBrightAsClassic) {
    // Default light 0.45 head-on plus global ambient 0.25 light 0.7 of the
    // base colour 0.4 once (classic) or twice (saturated).
    for (std::uint32_t smooth : {0u, static_cast<std::uint32_t>(kMatGouraud)}) {
        SCOPED_TRACE(smooth ? "smooth" : "flat");
        Material* m = build().material(kMatLight | smooth, 0x666666);
        MeshNode* mesh = wall(m);
        session_->lightModelClassic = 1;
        render(0, 0, 0);
        const int classic = centre()[1];
        // (0.45 + 0.25) * 0.4 * 255 is about 71; the saturated model below doubles it to about
        // 143.
        EXPECT_NEAR(classic, 71, 3);
        session_->lightModelClassic = 0;
        render(0, 0, 0);
        const int saturated = centre()[1];
        EXPECT_NEAR(saturated, 143, 3);
        EXPECT_NEAR(static_cast<float>(saturated) / static_cast<float>(classic), 2.0f, 0.1f);
        // The next round puts up a wall at the same depth, so this one has to be gone by then.
        mesh->Unlink();
        delete mesh;
        session_->treeChanged = 1;
    }
}

// A light of 0 selects the global state, such as the light model's ambient, instead of one
// light's. The -9 in the array shows up if a query writes nothing.
void expectVector4(GLenum light, GLenum what, std::array<float, 4> want, float tolerance = 1e-5f) {
    GLfloat v[4] = {-9, -9, -9, -9};
    if (light)
        glGetLightfv(light, what, v);
    else
        glGetFloatv(what, v);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(v[i], want[i], tolerance) << "component " << i;
}

TEST_F(GLFrame, WithoutLightsOneGreyLightShinesFromWorldPlusZ) {
    // Turned to look along -X, world +Z is to the camera's left.
    camera_->transform.angles.SetCoord(0, 90, 0);
    // The angles were set directly, so the transform is marked for its matrix to be worked out
    // again.
    camera_->transform.dirty = 1;
    render(0, 0, 0);
    const float* v = camera_->view.m;
    // Elements 8 to 10 are the third column of the view matrix: the world's Z axis as the camera
    // sees it. The fourth component of 0 makes the light directional. The next line gives the same
    // direction in plain numbers, so that a wrong view matrix cannot pass unnoticed.
    expectVector4(GL_LIGHT0, GL_POSITION, {v[8], v[9], v[10], 0.0f});
    expectVector4(GL_LIGHT0, GL_POSITION, {-1.0f, 0.0f, 0.0f, 0.0f});
    expectVector4(GL_LIGHT0, GL_DIFFUSE, {0.45f, 0.45f, 0.45f, 1.0f});
    expectVector4(GL_LIGHT0, GL_AMBIENT, {0, 0, 0, 1});
    expectVector4(0, GL_LIGHT_MODEL_AMBIENT, {0.25f, 0.25f, 0.25f, 1.0f});
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    for (int i = 1; i < 8; i++) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i)) << i;
}

// One grey and one colour light, each with an ambient of its own. The grey one's goes into the
// global ambient, while the colour one's stays with its OpenGL light. Both still take an OpenGL
// light each.
TEST_F(GLFrame, GreyLightsAddTheirAmbientToTheGlobalAmbient) {
    LightNode* grey = build().node<LightNode>(scene_);
    grey->greyForm = 1;
    grey->kind = kLightAmbient;
    grey->ambient[0] = grey->ambient[1] = grey->ambient[2] = 0.2f;
    LightNode* colour = build().node<LightNode>(scene_);
    colour->greyForm = 0;
    colour->kind = kLightPara;
    colour->ambient[0] = colour->ambient[1] = colour->ambient[2] = 0.3f;
    // With no diffuse part, the colour light adds only its ambient, so the pixel can be worked out
    // without any angle.
    colour->diffuse[0] = colour->diffuse[1] = colour->diffuse[2] = 0.0f;

    Material* m = build().material(kMatLight, 0xFFFFFF);
    wall(m);
    // The saturated model would double the sum of 0.95 and clip it to white, hiding any error in
    // it.
    session_->lightModelClassic = 1;
    render(0, 0, 0);
    // 0.65 is a base of 0.45 plus the grey light's 0.2. The colour light's 0.3 is not in it.
    expectVector4(0, GL_LIGHT_MODEL_AMBIENT, {0.65f, 0.65f, 0.65f, 1.0f});
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    for (int i = 2; i < 8; i++) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i)) << i;
    // White lit by 0.65 global ambient and the colour light's own ambient 0.3.
    EXPECT_NEAR(centre()[0], 242, 3);
}

TEST_F(GLFrame, LightsPastTheLastOpenGLLightStillAddTheirAmbient) {
    std::vector<LightNode*> lights;
    // Ten lights are more than the eight OpenGL guarantees.
    for (int i = 0; i < 10; i++) {
        LightNode* l = build().node<LightNode>(scene_);
        l->greyForm = 1;
        l->kind = kLightAmbient;
        l->ambient[0] = l->ambient[1] = l->ambient[2] = 0.01f;
        lights.push_back(l);
    }
    render(0, 0, 0);
    // A light number past the last one OpenGL has would raise an invalid enum error here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // 0.45 + 10 * 0.01: the lights without an OpenGL light of their own are in the sum too.
    expectVector4(0, GL_LIGHT_MODEL_AMBIENT, {0.55f, 0.55f, 0.55f, 1.0f});
    const GLint maxLights = integer(GL_MAX_LIGHTS);
    for (int i = 0; i < maxLights; i++) EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + i)) << i;

    // Down to two lights: the others are switched off again.
    for (int i = 2; i < 10; i++) {
        lights[i]->Unlink();
        delete lights[i];
    }
    session_->treeChanged = 1;
    render(0, 0, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    for (int i = 2; i < maxLights; i++) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i)) << i;
    // 0.45 + 2 * 0.01: the sum is made afresh for the frame, with nothing left over from the eight
    // removed lights.
    expectVector4(0, GL_LIGHT_MODEL_AMBIENT, {0.47f, 0.47f, 0.47f, 1.0f});
}

TEST_F(GLFrame, ViewportFollowsTheCameraAndAnEmptyOneDrawsNothing) {
    render(0, 0, 0);
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], kWidth);
    EXPECT_EQ(vp[3], kHeight);

    // The same size again is not handed to OpenGL.
    glViewport(0, 0, 10, 10);
    SetViewportCamera(*session_, camera_);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 10);

    camera_->viewportWidth = 32;
    camera_->viewportHeight = 24;
    SetViewportCamera(*session_, camera_);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 32);
    EXPECT_EQ(vp[3], 24);
    EXPECT_EQ(session_->viewportWidth, 32);

    wall(build().material(0, 0x00FF00));
    // Red is put there by hand, while the frames below ask for blue and have a green wall to draw.
    // Red that survives shows that an empty viewport stops the clear as well as the drawing.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int empty : {0, -4}) {
        camera_->viewportWidth = empty;
        render(0, 0, 1);
        // The session records the empty size, although it is not passed on to OpenGL.
        EXPECT_EQ(session_->viewportWidth, empty);
        expectRgbNear(pixel(5, 5), {255, 0, 0}, 0);
        // A negative width given to glViewport would raise an invalid value error, so no error
        // here means -4 was held back.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // OpenGL keeps the last size that was not empty.
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 32);
}

}  // namespace
