// Mesh passes of the OpenGL frame: the immediate paths against the display
// lists, linked faces, the wire frame, and the rebuilds that change marks
// cause.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frame_support.h"
#include "render/gl/display_lists.h"

namespace {

using frame_test::GLFrameFixture;
using frame_test::SceneBuilder;

class GLMeshPasses : public GLFrameFixture {
protected:
    // A 3 x 3 grid of vertices with a raised centre, with coordinates that
    // run past [0, 1] and colours that vary per vertex.
    Topology* grid() {
        Topology* t = build().topology({{-1.5f, -1.5f, 0},
                                        {0, -1.5f, 0},
                                        {1.5f, -1.5f, 0},
                                        {-1.5f, 0, 0},
                                        {0, 0, 0.8f},
                                        {1.5f, 0, 0},
                                        {-1.5f, 1.5f, 0},
                                        {0, 1.5f, 0},
                                        {1.5f, 1.5f, 0}},
                                       {{0, 1, 4},
                                        {0, 4, 3},
                                        {1, 2, 5},
                                        {1, 5, 4},
                                        {3, 4, 7},
                                        {3, 7, 6},
                                        {4, 5, 8},
                                        {4, 8, 7}});
        for (Vertex& v : t->vertices) {
            const float a = (v.position.x + 1.5f) / 3.0f, b = (v.position.y + 1.5f) / 3.0f;
            v.colour1.SetCoord(a, b, 0.5f);
            v.colour2.SetCoord(0.5f, a, b);
        }
        for (Face& f : t->faces) {
            for (int k = 0; k < 3; k++) {
                const KVector3& p = t->vertices[f.indices[k]].position;
                f.uv1[k].SetCoord((p.x + 1.5f) / 1.5f - 0.25f, (p.y + 1.5f) / 3.0f);
                f.uv2[k].SetCoord((p.y + 1.5f) / 3.0f, (p.x + 1.5f) / 1.2f);
            }
        }
        return t;
    }
    static Texture* gradient(SceneBuilder& b) {
        return b.texture([](int i, int j) {
            return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(i * 16),
                                               static_cast<std::uint8_t>(j * 16), 128,
                                               static_cast<std::uint8_t>(i < 8 ? 0 : 255)};
        });
    }
    // Pixels that differ from the bottom-left one (the background).
    static int drawnPixels(const std::vector<unsigned char>& a) {
        int n = 0;
        for (std::size_t i = 0; i < a.size(); i += 4) {
            for (int c = 0; c < 3; c++) {
                if (std::abs(a[i + c] - a[c]) > 3) {
                    n++;
                    break;
                }
            }
        }
        return n;
    }
};

TEST_F(GLMeshPasses, ImmediatePathsDrawWhatTheDisplayListsDraw) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::uint8_t key = 0;
    };
    const Case cases[] = {
        {"material colour", 0},
        {"colour 1", kMatColor1},
        {"vertex colour", kMatColor1 | kMatColorVertex},
        {"textured", kMatTextured},
        {"textured, colour 1", kMatTextured | kMatColor1},
        {"textured, vertex colour", kMatTextured | kMatColor1 | kMatColorVertex},
        {"alpha tested", kMatTextured | kMatTransp},
        {"environment, flat", kMatTextured | kMatEnv},
        {"environment, smooth", kMatTextured | kMatEnv | kMatGouraud},
        {"second layer", kMatTextured | kMatTexturedBis},
        {"second layer, vertex colour 2",
         kMatTextured | kMatTexturedBis | kMatColor2 | kMatColorVertex},
        {"second layer keyed, colour 2", kMatTextured | kMatTexturedBis | kMatColor2, 1},
        {"lit, flat", kMatLight | kMatColor1},
        {"lit, smooth", kMatLight | kMatGouraud | kMatColor1},
        {"lit, textured, smooth", kMatLight | kMatGouraud | kMatTextured},
    };
    Texture* first = gradient(build());
    Texture* second = build().texture([](int i, int j) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(255 - j * 16), 40,
                                           static_cast<std::uint8_t>(i * 16),
                                           static_cast<std::uint8_t>(j < 4 ? 0 : 200)};
    });
    Material* m = build().material(0, 0x3366CC);
    m->SetColour1(0xCC9933);
    m->SetColour2(0x33CC66);
    m->SetTexture(first);
    m->SetTextureBis(second);
    m->transparency = 0;  // kMatTransp then only alpha-tests
    m->secondLayerOpacity = 0.6f;
    Topology* t = grid();
    SceneBuilder::paint(t, m);
    MeshNode* mesh = build().mesh(scene_, t, {0.2f, 0, -4});
    mesh->transform.angles.SetCoord(20, 30, 0);
    mesh->transform.scale = 1.2f;  // normals must be renormalised in both paths

    for (bool fog : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (fog ? ", fog" : ""));
            camera_->fogStart = fog ? 2.0f : 1000.0f;
            camera_->farDistance = fog ? 8.0f : 100.0f;
            m->flags = c.flags;
            second->keyOn = c.key;
            m->changed = 1;
            session_->materialsChanged = 1;
            t->isStatic = 1;
            render(0.3f, 0.1f, 0.2f);
            const std::vector<unsigned char> listed = frame();
            t->isStatic = 0;
            render(0.3f, 0.1f, 0.2f);
            const std::vector<unsigned char> immediate = frame();
            EXPECT_GT(drawnPixels(listed), 100);
            // The same values sent in the same order: the same bytes.
            EXPECT_TRUE(listed == immediate);
            // A static topology left without lists (as when no name can be
            // had) is drawn face by face.
            t->isStatic = 1;
            DeleteDisplayLists(*t);
            render(0.3f, 0.1f, 0.2f);
            EXPECT_TRUE(frame() == listed);
        }
    }
}

TEST_F(GLMeshPasses, LinkedFacesUseTheParentMeshVertices) {
    // The parent gives the corners and draws nothing itself.
    Topology* corners = build().topology({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {});
    MeshNode* parent = build().mesh(scene_, corners, {0, 0, -5});
    // One own vertex (its box is what culling sees): index 1 is the
    // parent's vertex 0; index 40 leads nowhere.
    Topology* t = build().topology({{0, 0, 0}}, {{1, 2, 3}, {1, 3, 4}, {1, 2, 40}});
    for (Face& f : t->faces) f.linked = 1;
    t->parentLinked = 1;
    Material* m = build().material(kMatLight, 0x666666);
    SceneBuilder::paint(t, m);
    build().mesh(parent, t, {0.5f, 0, 0});  // its own placement does not move the faces
    session_->lightModelClassic = 1;
    render(0, 0, 0);
    // Lit head-on from the linked positions' normal: 0.7 x 0.4.
    expectRgbNear(centre(), {71, 71, 71}, 3);
    expectRgbNear(pixel(kWidth / 2 + 3, kHeight / 2 - 3), {71, 71, 71}, 3);
    expectRgbNear(pixel(kWidth / 2 + 8, kHeight / 2), {0, 0, 0}, 0);

    // Moving the parent moves the linked faces.
    parent->transform.position.SetCoord(1, 0, -5);
    parent->transform.dirty = 1;
    render(0, 0, 0);
    expectRgbNear(pixel(kWidth / 2 + 8, kHeight / 2), {71, 71, 71}, 3);
    expectRgbNear(pixel(kWidth / 2 - 3, kHeight / 2), {0, 0, 0}, 0);

    render(0, 0, 0, true);  // the wire frame resolves the same way
    EXPECT_GT(drawnPixels(frame()), 20);
    expectRgbNear(pixel(kWidth / 2 + 5, kHeight / 2 + 2), {0, 0, 0}, 0);
}

TEST_F(GLMeshPasses, WireFrameDrawsEdgesOnlyAndNoSprites) {
    Material* green = build().material(kMatLight, 0x00FF00);
    Topology* t = build().square(2);  // 9.6 pixels across half
    SceneBuilder::paint(t, green);
    build().mesh(scene_, t, {0, 0, -5});
    Topology* bare = build().square(2);  // faces without a material
    build().mesh(scene_, bare, {0, 0, -6});
    SpriteNode* s = build().node<SpriteNode>(scene_, {-3, 2, -5});
    s->SetMaterial(build().material(kMatColor1, 0xFF0000));
    s->halfWidth = s->halfHeight = 1;

    render(0, 0, 0, true);
    const std::vector<unsigned char> all = frame();
    int green_pixels = 0, other = 0;
    for (std::size_t i = 0; i < all.size(); i += 4) {
        if (all[i + 1] > 200 && all[i] < 50)
            green_pixels++;
        else if (all[i] | all[i + 1] | all[i + 2])
            other++;
    }
    EXPECT_GT(green_pixels, 60);  // four sides and a diagonal
    EXPECT_EQ(other, 0);
    // Inside a triangle, away from its edges, nothing is filled.
    expectRgbNear(pixel(kWidth / 2 + 5, kHeight / 2 - 5), {0, 0, 0}, 0);

    render(0, 0, 0);  // drawn filled, and the sprite shows
    expectRgbNear(pixel(kWidth / 2 + 5, kHeight / 2 - 5), {0, 255, 0}, 60);
    expectRgbNear(pixel(kWidth / 2 - 14, kHeight / 2 + 10), {255, 0, 0}, 1);
}

TEST_F(GLMeshPasses, ChangeMarksRebuildTheTopologiesThatUseThem) {
    // A's material holds the texture as its (unused) second texture.
    Texture* tex = build().flatTexture(10, 20, 30);
    Material* ma = build().material(kMatColor1, 0xFF0000);
    ma->SetTextureBis(tex);
    Material* mb = build().material(kMatColor1, 0x0000FF);
    Topology* ta = build().square(1);
    Topology* tb = build().square(1);
    SceneBuilder::paint(ta, ma);
    SceneBuilder::paint(tb, mb);
    build().mesh(scene_, ta, {-2, 0, -5});
    build().mesh(scene_, tb, {2, 0, -5});
    const int xa = kWidth / 2 - 10, xb = kWidth / 2 + 10, y = kHeight / 2;

    render(0, 0, 0);
    expectRgbNear(pixel(xa, y), {255, 0, 0});
    expectRgbNear(pixel(xb, y), {0, 0, 255});
    EXPECT_EQ(tex->changed, 0);
    EXPECT_EQ(ma->changed, 0);
    EXPECT_EQ(ta->groupingDirty, 0);
    EXPECT_EQ(ta->geometryDirty, 0);

    // Unmarked edits stay out of the display lists.
    ma->SetColour1(0x00FF00);
    mb->SetColour1(0x00FF00);
    render(0, 0, 0);
    expectRgbNear(pixel(xa, y), {255, 0, 0});
    expectRgbNear(pixel(xb, y), {0, 0, 255});

    // A changed texture reaches the material using it, then its topology.
    tex->changed = 1;
    session_->texturesChanged = 1;
    render(0, 0, 0);
    expectRgbNear(pixel(xa, y), {0, 255, 0});
    expectRgbNear(pixel(xb, y), {0, 0, 255});
    EXPECT_EQ(tex->changed, 0);
    EXPECT_EQ(ma->changed, 0);
    EXPECT_EQ(session_->texturesChanged, 0);
    EXPECT_EQ(session_->materialsChanged, 0);
    EXPECT_EQ(session_->topologiesChanged, 0);

    mb->changed = 1;
    session_->materialsChanged = 1;
    render(0, 0, 0);
    expectRgbNear(pixel(xb, y), {0, 255, 0});

    // Geometry marks rebuild the box, normals and lists.
    tb->vertices[1].position.SetCoord(3, -1, 0);
    tb->vertices[2].position.SetCoord(3, 1, 0);
    tb->geometryDirty = 1;
    session_->topologiesChanged = 1;
    render(0, 0, 0);
    EXPECT_FLOAT_EQ(tb->maxX, 3.0f);
    expectRgbNear(pixel(xb + 10, y), {0, 255, 0});
}

// A bracket whose corners all have one colour sends it once; with one face
// of another colour (behind the camera, so that it draws nothing) the
// colours go per vertex again, and every pixel must stay the same.
TEST_F(GLMeshPasses, OneColourForABracketDrawsWhatAColourPerVertexDraws) {
    struct Case {
        const char* what;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"vertex colour", kMatColor1 | kMatColorVertex},
        {"colour 1", kMatColor1},
        {"textured, vertex colour", kMatTextured | kMatColor1 | kMatColorVertex},
        {"textured, colour 1", kMatTextured | kMatColor1},
        {"second layer, vertex colour 2",
         kMatTextured | kMatTexturedBis | kMatColor2 | kMatColorVertex},
        {"second layer, colour 2", kMatTextured | kMatTexturedBis | kMatColor2},
    };
    Texture* first = gradient(build());
    Texture* second = build().flatTexture(200, 60, 120, 160);
    Material* m = build().material(0, 0x3366CC);
    Material* odd = build().material(0, 0x3366CC);
    for (Material* each : {m, odd}) {
        each->SetTexture(first);
        each->SetTextureBis(second);
        each->secondLayerOpacity = 0.6f;
    }
    odd->SetColour1(0x996633);
    odd->SetColour2(0x669933);
    Topology* t = grid();
    const int n = t->vertexCount;
    // Three more vertices and a face far behind the camera.
    for (int k = 0; k < 3; k++) {
        Vertex v = t->vertices[k];
        v.position.z = 50.0f;
        t->vertices.push_back(v);
    }
    t->vertexCount = n + 3;
    Face behind = t->faces[0];
    behind.material = nullptr;
    behind.SetIndices(n, n + 1, n + 2);
    t->faces.push_back(behind);
    t->faceCount++;
    SceneBuilder::paint(t, m);
    for (Vertex& v : t->vertices) {
        v.colour1.SetCoord(0.8f, 0.6f, 0.4f);
        v.colour2.SetCoord(0.3f, 0.5f, 0.7f);
    }
    build().mesh(scene_, t, {0.2f, 0, -4});
    t->isStatic = 1;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> pictures[2];
        for (int mixed = 0; mixed < 2; mixed++) {
            for (Material* each : {m, odd}) {
                each->flags = c.flags;
                each->changed = 1;
            }
            for (int k = n; k < n + 3; k++) {
                t->vertices[k].colour1.SetCoord(mixed ? 0.1f : 0.8f, 0.6f, 0.4f);
                t->vertices[k].colour2.SetCoord(mixed ? 0.9f : 0.3f, 0.5f, 0.7f);
            }
            SetCountedRef(&t->faces.back().material, mixed ? odd : m);
            t->groupingDirty = 1;
            t->geometryDirty = 1;
            session_->materialsChanged = 1;
            render(0.3f, 0.1f, 0.2f);
            pictures[mixed] = frame();
        }
        EXPECT_GT(drawnPixels(pictures[0]), 100);
        EXPECT_TRUE(pictures[0] == pictures[1]);
    }
}

}  // namespace
