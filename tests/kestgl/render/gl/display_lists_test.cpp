/*
 * Compiles small topologies into OpenGL display lists and checks them by polygon count, by the
 * state they leave and by pixels read back. The usual path is to build a topology, give its faces
 * materials, sort them with BuildRenderGroups and compile with RebuildDisplayLists. Untextured
 * lists can then be run with glCallList, while textured and lit ones go through a TextureBinding,
 * which supplies the texture, wrap modes or colours that the list leaves out. Materials and
 * textures are locals that the topology merely points to, so they have to outlive it. The last
 * fixture compiles with no context current, to see the main one taken up.
 */
#include "render/gl/display_lists.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "kestgl/scene/topo_support.h"
#include "render/gl/texture_binding.h"
#include "support/module_support.h"
#include "surface/surface_state.h"
#include "wgl/wgl.h"

namespace {

using topo_test::giveImage;
using topo_test::makeTopology;
using topo_test::setMaterial;

// Two faces covering the whole viewport (identity matrices), counter-clockwise.
Topology* fullScreenQuad() {
    // The caller owns the returned topology; the tests pass it to compiled() or put it in a
    // unique_ptr themselves.
    return makeTopology({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
}

class DisplayLists : public topo_test::GLTest {
protected:
    // Takes ownership of t and gives each face the same material. The order matters: groups are
    // sorted by the materials already set, and the lists are compiled from the groups. The
    // material must stay alive as long as the result, since the groups keep pointers to it.
    std::unique_ptr<Topology> compiled(Topology* t, Material* m) {
        for (int i = 0; i < t->faceCount; i++) setMaterial(*t, i, m);
        t->BuildRenderGroups();
        RebuildDisplayLists(*t);
        return std::unique_ptr<Topology>(t);
    }
    std::vector<int> centre() { return pixel(kSide / 2, kSide / 2); }
    // A textured pass's lists as the frame calls them.
    static void call(const std::vector<ListCall>& calls) {
        // A new binding is made for each use and queried first, because the tests change the bound
        // texture directly with glBindTexture between calls.
        TextureBinding binding;
        binding.Query();
        binding.Call(calls);
    }
    // Compares red, green and blue only, each within 2 of 255 to allow for rounding; alpha is left
    // out.
    void expectNear(const std::vector<int>& got, std::vector<int> want) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], want[c], 2) << "channel " << c;
    }
};

// Each source has a primary of its own: green for the material, red for colour 1, blue for the
// vertices. A list that takes its colour from the wrong place therefore shows a wrong channel, not
// just a wrong shade. The third case has both flags set and expects the vertex colour to win over
// colour 1.
TEST_F(DisplayLists, UntexturedColourSources) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"material colour", kMatLight, {0, 255, 0}},
        {"colour 1", kMatColor1, {255, 0, 0}},
        {"vertex colour", kMatColor1 | kMatColorVertex, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the pixels of the case before could satisfy the checks even if nothing were
        // drawn.
        glClear(GL_COLOR_BUFFER_BIT);
        Material m(1);
        m.flags = c.flags;
        m.SetColour(0x00FF00);
        m.SetColour1(0xFF0000);
        Topology* t = fullScreenQuad();
        // The vertices are blue in all three cases, so the first two also show that vertex colours
        // are ignored unless the flag asks for them.
        for (Vertex& v : t->vertices) v.colour1.SetCoord(0, 0, 1);
        auto owned = compiled(t, &m);
        ASSERT_NE(owned->baseList, -1);
        glCallList(static_cast<GLuint>(owned->baseList));
        expectNear(centre(), c.expected);
        // Opposite corners, together with the centre, show that the quad reaches across the whole
        // viewport.
        expectNear(pixel(0, 0), c.expected);
        expectNear(pixel(kSide - 1, kSide - 1), c.expected);
    }
}

TEST_F(DisplayLists, TexturedFacesModulateTheTexture) {
    Texture tex(1);
    giveImage(tex, 200, 100, 50);
    ASSERT_EQ(tex.uploaded, 1);
    Material m(1);
    m.flags = kMatTextured;
    m.SetTexture(&tex);
    auto t = compiled(fullScreenQuad(), &m);
    ASSERT_EQ(t->opaqueGroups.size(), 1u);
    // With nothing bound beforehand, the texture's colour can reach the pixels only if the call
    // itself binds the texture.
    glBindTexture(GL_TEXTURE_2D, 0);
    call(t->baseCalls);
    expectNear(centre(), {200, 100, 50});
    // Colour 1 modulates the texture: blue over this texture keeps only its blue.
    glClear(GL_COLOR_BUFFER_BIT);
    // The flags decide how the faces are grouped and what the lists send, so the change shows only
    // after both the groups and the lists are built again. Colour 1 is (0, 0, 255), and
    // multiplying (200, 100, 50) by (0, 0, 1) gives (0, 0, 50).
    m.flags = kMatTextured | kMatColor1;
    m.SetColour1(0x0000FF);
    t->BuildRenderGroups();
    RebuildDisplayLists(*t);
    call(t->baseCalls);
    expectNear(centre(), {0, 0, 50});
    // The topology goes first, as its calls hold pointers to the texture; then the material lets
    // go of the texture before either leaves scope.
    t.reset();
    m.SetTexture(nullptr);
}

// The wrap mode is chosen per axis: coordinates within 0 to 1 clamp to the edge, and a coordinate
// outside makes that axis repeat. For (0.5, 2.0), S stays clamped while T repeats; -0.1 shows that
// the lower bound counts as well as the upper.
TEST_F(DisplayLists, WrapModesFollowTheEntry) {
    struct Case {
        float u, v;  // third corner's coordinates
        GLint s, t;
    };
    const Case cases[] = {
        {0.5f, 0.5f, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {0.5f, 2.0f, GL_CLAMP_TO_EDGE, GL_REPEAT},
        {-0.1f, 0.5f, GL_REPEAT, GL_CLAMP_TO_EDGE},
        {1.5f, -1.0f, GL_REPEAT, GL_REPEAT},
    };
    Texture tex(1);
    giveImage(tex, 255, 255, 255);
    Material m(1);
    m.flags = kMatTextured;
    m.SetTexture(&tex);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
        Topology* raw = makeTopology({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}, {{0, 1, 2}});
        raw->faces[0].uv1[2].SetCoord(c.u, c.v);
        // Has to follow the change of uv1 and come before the compile, or the face would be
        // grouped by its old coordinates.
        raw->faces[0].UpdateInside1();
        auto t = compiled(raw, &m);
        // Leave the texture at the other extreme, so the call must set both.
        glBindTexture(GL_TEXTURE_2D, tex.glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.s == GL_REPEAT ? GL_CLAMP : GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.t == GL_REPEAT ? GL_CLAMP : GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, 0);
        ASSERT_EQ(t->baseCalls.size(), 1u);
        EXPECT_EQ(t->baseCalls[0].texture, &tex);
        // WrapEntry takes one flag per axis, true for clamped, so the expected entry is derived
        // from the same two modes the texture must end up with.
        EXPECT_EQ(t->baseCalls[0].wrapEntry,
                  WrapEntry(c.s == GL_CLAMP_TO_EDGE, c.t == GL_CLAMP_TO_EDGE));
        // The list itself binds nothing.
        GLint bound = -1, s = 0, tt = 0;
        // Run directly, without a TextureBinding, the list leaves texture 0 bound; the binding
        // checked further down is therefore the work of call().
        glCallList(static_cast<GLuint>(t->baseList));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0);
        call(t->baseCalls);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), tex.glName);
        // These queries read the parameters of whichever texture is bound, so they depend on
        // call() having left tex bound, as checked just above.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tt);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(tt, c.t);
    }
    m.SetTexture(nullptr);
}

// No vertices and no faces still give four real lists, so callers need no special case for an
// empty topology.
TEST_F(DisplayLists, EmptyTopologyListsHoldOnlyTheFixedState) {
    std::unique_ptr<Topology> t(new Topology(nullptr, 0, 0));
    t->BuildRenderGroups();
    RebuildDisplayLists(*t);
    // The names are copied because the topology is gone by the time they are checked for deletion.
    const std::int32_t names[4] = {t->baseList, t->secondLayerList, t->lightingList, t->fogList};
    for (std::int32_t n : names) {
        ASSERT_NE(n, -1);
        EXPECT_TRUE(glIsList(static_cast<GLuint>(n)));
        EXPECT_EQ(polygonsOf(static_cast<GLuint>(n)), 0);
    }
    // Each switch is set to the opposite of what the list should leave, so that a list which sets
    // nothing would fail all three checks below.
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glCallList(static_cast<GLuint>(t->baseList));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // Deleting the topology deletes its lists.
    t.reset();
    for (std::int32_t n : names) EXPECT_FALSE(glIsList(static_cast<GLuint>(n)));
}

// Of the five faces the first two are good. The others have an index below zero, an index 4 where
// the four vertices end at 3, and INT_MAX, which would overflow in a check that adds one to it.
// Each bad face is dropped whole, and the good ones beside it are still compiled.
TEST_F(DisplayLists, FacesWithBadIndicesAreNotCompiled) {
    Material lit(1), unlit(1);
    lit.flags = kMatLight;
    unlit.flags = 0;
    for (Material* m : {&lit, &unlit}) {
        SCOPED_TRACE(m == &lit ? "lit" : "unlit");
        Topology* t = makeTopology({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
                                   {{0, 1, 2}, {0, 2, 3}, {-1, 1, 2}, {0, 4, 2}, {0, 1, INT_MAX}});
        // A linked face reaches past the own vertices: no list can hold it.
        t->faces[3].linked = 1;
        t->parentLinked = 1;
        auto owned = compiled(t, m);
        EXPECT_EQ(polygonsOf(static_cast<GLuint>(owned->baseList)), 2);
        // An opaque untextured face goes to one of the two lists by its material: lit faces to the
        // lighting list, unlit ones to the fog list. Either way the two good faces are counted
        // once.
        EXPECT_EQ(polygonsOf(static_cast<GLuint>(owned->lightingList)), m == &lit ? 2 : 0);
        EXPECT_EQ(polygonsOf(static_cast<GLuint>(owned->fogList)), m == &lit ? 0 : 2);
    }
}

// A Gouraud material sends the vertex normals, a flat one the face normal. The face normals have
// length 3, so the value read back also shows that they are sent as stored, not normalised.
TEST_F(DisplayLists, LightingListSendsMaterialAndTheRightNormals) {
    struct Case {
        std::uint32_t flags;
        float expectedZ;  // vertex normals point along z, face normals along -z
    };
    for (const Case& c : {Case{kMatLight | kMatGouraud, 1.0f}, Case{kMatLight, -3.0f}}) {
        SCOPED_TRACE(c.flags);
        Material m(1);
        m.flags = c.flags;
        m.diffuse[0] = 0.25f;
        m.emission[2] = 0.75f;
        Topology* t = fullScreenQuad();
        for (Vertex& v : t->vertices) v.normal.SetCoord(0, 0, 1);
        for (Face& f : t->faces) f.normal.SetCoord(0, 0, -3);
        auto owned = compiled(t, &m);
        EXPECT_EQ(polygonsOf(static_cast<GLuint>(owned->lightingList)), 2);
        ASSERT_EQ(owned->lightingCalls.size(), 1u);
        TextureBinding binding;
        binding.Query();
        // The colours travel with the call rather than in the list, so glCallList alone would not
        // set the material checked below.
        binding.Call(owned->lightingCalls);
        GLfloat normal[3], diffuse[4], emission[4];
        // OpenGL keeps the last normal sent, so after the list has run this is the normal of the
        // last corner or face drawn. The material is read once from the back and once from the
        // front, as its colours must be set for both sides.
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        glGetMaterialfv(GL_BACK, GL_DIFFUSE, diffuse);
        glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
        EXPECT_FLOAT_EQ(normal[2], c.expectedZ);
        EXPECT_FLOAT_EQ(diffuse[0], 0.25f);
        EXPECT_FLOAT_EQ(emission[2], 0.75f);
    }
}

// Each material group is a list of its own, and its colours go with the
// call: calls one after another each light with their own group's colours.
TEST_F(DisplayLists, LightingCallsCarryEachGroupsColours) {
    Material a(1), b(1);
    a.flags = b.flags = kMatLight;
    a.diffuse[1] = 0.5f;
    b.diffuse[1] = 0.25f;
    b.ambient[0] = 0.125f;
    Topology* t = makeTopology({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
                               {{0, 1, 2}, {0, 2, 3}, {0, 1, 2}});
    // Faces 0 and 2 share a material though another face lies between them; grouping brings them
    // together, so three faces make two groups and two calls.
    setMaterial(*t, 0, &a);
    setMaterial(*t, 1, &b);
    setMaterial(*t, 2, &a);
    t->BuildRenderGroups();
    RebuildDisplayLists(*t);
    std::unique_ptr<Topology> owned(t);
    ASSERT_EQ(t->litFlatGroups.size(), 2u);
    ASSERT_EQ(t->lightingCalls.size(), 2u);
    // The first call uses the list that the topology itself names, so code that knows only
    // lightingList still holds a valid list.
    EXPECT_EQ(t->lightingCalls[0].list, static_cast<GLuint>(t->lightingList));
    int polygons = 0;
    for (const LitCall& c : t->lightingCalls) {
        EXPECT_TRUE(c.coloured);
        EXPECT_FALSE(c.sendsColours);
        polygons += polygonsOf(c.list);
    }
    EXPECT_EQ(polygons, 3);
    // The calls' colours are those of compile time.
    a.diffuse[1] = 1.0f;
    // The order of the groups is read from the topology instead of being assumed; the expected
    // colours are picked by it below.
    const Material* order[2] = {t->litFlatGroups[0].material, t->litFlatGroups[1].material};
    TextureBinding binding;
    binding.Query();
    for (int i = 0; i < 2; i++) {
        binding.Call(t->lightingCalls[i]);
        GLfloat ambient[4], diffuse[4];
        glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
        glGetMaterialfv(GL_BACK, GL_DIFFUSE, diffuse);
        // For the first material 0.5 is expected, not the 1.0 written after the compile. Its
        // ambient red was left at the default of 1.0, while the second material's was set to
        // 0.125, so a call that kept the colours of the one before would show.
        EXPECT_FLOAT_EQ(diffuse[1], order[i] == &a ? 0.5f : 0.25f) << i;
        EXPECT_FLOAT_EQ(ambient[0], order[i] == &a ? 1.0f : 0.125f) << i;
    }
}

TEST_F(DisplayLists, FogListDrawsGreyAndLeavesTransparentMaterialsOut) {
    Texture tex(1);
    giveImage(tex, 255, 255, 255);
    Material opaque(1), alphaTested(1), blended(1);
    opaque.flags = 0;
    alphaTested.flags = kMatTextured | kMatTransp;
    alphaTested.transparency = 0;
    alphaTested.SetTexture(&tex);
    blended.flags = kMatTransp | kMatLight;
    blended.transparency = 9;
    std::unique_ptr<Topology> t(makeTopology({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
                                             {{0, 1, 2}, {0, 2, 3}, {0, 1, 2}, {0, 1, 2}}));
    setMaterial(*t, 0, &opaque);
    setMaterial(*t, 1, &opaque);
    setMaterial(*t, 2, &alphaTested);
    setMaterial(*t, 3, &blended);
    t->BuildRenderGroups();
    // Each of the three materials gets a fog group, the transparent ones included. They are left
    // out later, when the list is compiled, which is why only the two opaque faces are counted
    // below.
    ASSERT_EQ(t->fogGroups.size(), 3u);
    RebuildDisplayLists(*t);
    EXPECT_EQ(polygonsOf(static_cast<GLuint>(t->fogList)), 2);
    glCallList(static_cast<GLuint>(t->fogList));
    expectNear(centre(), {128, 128, 128});
    t.reset();
    alphaTested.SetTexture(nullptr);
}

// Runs once without and once with the layer's colour key. The key decides whether the calls leave
// the alpha test on, but makes no difference to the blended colour of a plain white texture.
TEST_F(DisplayLists, SecondLayerAlphaAndColourKey) {
    for (std::uint8_t key : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(key));
        glClear(GL_COLOR_BUFFER_BIT);
        Texture base(1), layer(1);
        giveImage(base, 255, 255, 255);
        giveImage(layer, 255, 255, 255);
        layer.keyOn = key;
        Material m(1);
        m.flags = kMatTextured | kMatTexturedBis | kMatColor2;
        m.SetColour2(0xFF0000);
        m.secondLayerOpacity = 0.5f;
        m.SetTexture(&base);
        m.SetTextureBis(&layer);
        auto t = compiled(fullScreenQuad(), &m);
        ASSERT_EQ(t->secondLayerGroups.size(), 1u);
        EXPECT_EQ(polygonsOf(static_cast<GLuint>(t->secondLayerList)), 2);
        // The frame sets blending; the list brings colour and opacity.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Switched on beforehand, so the run without a key passes only if the calls switch it off.
        glEnable(GL_ALPHA_TEST);
        call(t->secondLayerCalls);
        glDisable(GL_BLEND);
        // The base list is not called, so the layer blends over the cleared black: red 255 at
        // opacity 0.5 gives about 128.
        expectNear(centre(), {128, 0, 0});
        EXPECT_EQ(glIsEnabled(GL_ALPHA_TEST), key ? GL_TRUE : GL_FALSE);
        if (key) {
            GLint func = 0;
            glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
            EXPECT_EQ(func, GL_NOTEQUAL);
        }
        t.reset();
        m.SetTexture(nullptr);
        m.SetTextureBis(nullptr);
    }
}

TEST_F(DisplayLists, EnvironmentGroupsGenerateCoordinatesAndSendNormals) {
    Texture tex(1);
    giveImage(tex, 255, 255, 255);
    Material m(1);
    m.flags = kMatTextured | kMatEnv;
    m.SetTexture(&tex);
    Topology* raw = fullScreenQuad();
    // Only the second face gets a normal of 5 along z, and the vertex normals point along y, so a
    // 5 read back can have come only from that face.
    raw->faces[1].normal.SetCoord(0, 0, 5);
    for (Vertex& v : raw->vertices) v.normal.SetCoord(0, 1, 0);
    auto t = compiled(raw, &m);
    ASSERT_EQ(t->environmentGroups.size(), 1u);
    EXPECT_EQ(polygonsOf(static_cast<GLuint>(t->baseList)), 2);
    call(t->baseCalls);
    GLfloat normal[3];
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_FLOAT_EQ(normal[2], 5.0f);  // flat: the last face's normal
    // Coordinate generation must not stay on after the calls, or later textured lists would have
    // their own coordinates ignored.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    t.reset();
    m.SetTexture(nullptr);
}

// Each wrap entry drawn is a list of its own, called with its texture and
// wrap modes: left half red clamped, right half green (one face clamped,
// one repeated).
TEST_F(DisplayLists, TexturedPassesAreOneCallPerWrapEntry) {
    Texture red(1), green(1);
    giveImage(red, 255, 0, 0);
    giveImage(green, 0, 255, 0);
    Material a(1), b(1);
    a.flags = b.flags = kMatTextured;
    a.SetTexture(&red);
    b.SetTexture(&green);
    std::unique_ptr<Topology> t(
        makeTopology({{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}},
                     {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}}));
    setMaterial(*t, 0, &a);
    setMaterial(*t, 1, &a);
    setMaterial(*t, 2, &b);
    setMaterial(*t, 3, &b);
    // A corner at (3, 3) makes this one face repeat on both axes. The green material's two faces
    // thus need different wrap modes and are split over two calls: three calls in all for two
    // textures.
    t->faces[3].uv1[1].SetCoord(3.0f, 3.0f);
    for (Face& f : t->faces) f.UpdateInside1();
    t->BuildRenderGroups();
    RebuildDisplayLists(*t);
    ASSERT_EQ(t->baseCalls.size(), 3u);
    const ListCall* c = t->baseCalls.data();
    EXPECT_EQ(c[0].list, static_cast<GLuint>(t->baseList));
    const Texture* textures[3] = {c[0].texture, c[1].texture, c[2].texture};
    const int entries[3] = {c[0].wrapEntry, c[1].wrapEntry, c[2].wrapEntry};
    EXPECT_EQ(textures[0], &red);
    EXPECT_EQ(textures[1], &green);
    EXPECT_EQ(textures[2], &green);
    // Entry 0 stands for both axes clamped and entry 3 for both repeated.
    EXPECT_EQ(entries[0], 0);
    EXPECT_EQ(entries[1], 0);
    EXPECT_EQ(entries[2], 3);
    // Called one after another with nothing bound, the lists draw nothing
    // of either texture's colour; called as the frame does, both halves.
    glBindTexture(GL_TEXTURE_2D, 0);
    // Inside this loop the name call is the loop variable and hides the fixture's function; after
    // the loop it means the function again.
    for (const ListCall& call : t->baseCalls) glCallList(call.list);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    call(t->baseCalls);
    expectNear(pixel(1, kSide / 2), {255, 0, 0});
    expectNear(pixel(kSide - 2, kSide / 2), {0, 255, 0});
    t.reset();
    a.SetTexture(nullptr);
    b.SetTexture(nullptr);
}

// Which passes have anything to draw, so that the frame calls their lists.
TEST_F(DisplayLists, PassesKnowWhetherTheyDraw) {
    Texture tex(1);
    giveImage(tex, 255, 255, 255);
    struct Case {
        const char* what;
        std::uint32_t flags;
        bool base, second, lighting, fog;
    };
    const Case cases[] = {
        {"unlit colour", 0, true, false, false, true},
        {"lit colour", kMatLight, true, false, true, false},
        {"lit texture", kMatLight | kMatTextured, true, false, true, false},
        {"two layers", kMatTextured | kMatTexturedBis, true, true, false, true},
        // Its fog list draws no face but still sets the shade model.
        {"blended", kMatTransp | kMatLight, false, false, false, true},
    };
    // The textures and the transparency of 9 are set in every case; the flags alone decide which
    // of them count. Opaque unlit faces need the fog pass, lit ones the lighting pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Material m(1);
        m.flags = c.flags;
        m.transparency = 9;
        m.SetTexture(&tex);
        m.SetTextureBis(&tex);
        auto t = compiled(fullScreenQuad(), &m);
        EXPECT_EQ(t->baseDraws != 0, c.base);
        EXPECT_EQ(t->secondLayerDraws != 0, c.second);
        EXPECT_EQ(t->lightingDraws != 0, c.lighting);
        EXPECT_EQ(t->fogDraws != 0, c.fog);
        // Deleting the lists also empties the calls and clears the draw marks while the topology
        // itself lives on, so a frame finds nothing to call.
        DeleteDisplayLists(*t);
        EXPECT_TRUE(t->baseCalls.empty());
        EXPECT_FALSE(t->baseDraws || t->secondLayerDraws || t->lightingDraws || t->fogDraws);
        t.reset();
        m.SetTexture(nullptr);
        m.SetTextureBis(nullptr);
    }
}

TEST_F(DisplayLists, RebuildReplacesAndDeleteForgetsTheLists) {
    Material m(1);
    auto t = compiled(fullScreenQuad(), &m);
    const std::int32_t first = t->baseList;
    EXPECT_EQ(polygonsOf(static_cast<GLuint>(first)), 2);
    // Index 9 is past the four vertices, so this face drops out. The groups are not rebuilt:
    // indices are checked each time the lists are compiled.
    t->faces[1].SetIndices(0, 0, 9);
    RebuildDisplayLists(*t);
    EXPECT_EQ(polygonsOf(static_cast<GLuint>(t->baseList)), 1);
    const std::int32_t names[4] = {t->baseList, t->secondLayerList, t->lightingList, t->fogList};
    DeleteDisplayLists(*t);
    // The bitwise AND of the four names is -1, all bits set, only if each of them is -1.
    EXPECT_EQ(t->baseList & t->secondLayerList & t->lightingList & t->fogList, -1);
    for (std::int32_t n : names) EXPECT_FALSE(glIsList(static_cast<GLuint>(n)));
}

TEST_F(DisplayLists, WithoutAnyContextNothingIsCompiled) {
    Material m(1);
    std::unique_ptr<Topology> t(fullScreenQuad());
    // Only the first face gets a material, which is why one polygon, not two, is expected at the
    // end.
    setMaterial(*t, 0, &m);
    t->BuildRenderGroups();
    releaseCurrent();
    RebuildDisplayLists(*t);  // no current context and no main context
    EXPECT_EQ(t->baseList & t->secondLayerList & t->lightingList & t->fogList, -1);
    makeCurrent();
    // The earlier attempt leaves the groups usable: with a context current again, the same call
    // compiles them.
    RebuildDisplayLists(*t);
    EXPECT_EQ(polygonsOf(static_cast<GLuint>(t->baseList)), 1);
}

// With the module loaded, lists compiled with no context current go to the
// main context, which every surface shares.
class MainContextLists : public testing_support::ModuleTest {};

TEST_F(MainContextLists, CompileWithNoContextUsesTheMainOne) {
    if (!gMainContext.glContext) GTEST_SKIP() << "no main OpenGL context on this machine";
    ASSERT_TRUE(wgl::makeCurrent(0, 0));
    {
        Material m(1);
        std::unique_ptr<Topology> t(fullScreenQuad());
        setMaterial(*t, 0, &m);
        t->BuildRenderGroups();
        RebuildDisplayLists(*t);
        // The compile makes the main context current and leaves it so, which lets glIsList below
        // ask the right context.
        EXPECT_EQ(wgl::getCurrentContext(), gMainContext.glContext);
        ASSERT_NE(t->baseList, -1);
        EXPECT_TRUE(glIsList(static_cast<GLuint>(t->baseList)));
        // Drops the context again, so that the topology's destructor at the end of the block must
        // find the main one by itself; the check after the block sees that it did.
        ASSERT_TRUE(wgl::makeCurrent(0, 0));
        // Its end deletes the lists under the main context again.
    }
    EXPECT_EQ(wgl::getCurrentContext(), gMainContext.glContext);
}

}  // namespace
