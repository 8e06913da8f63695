/*
 * Checks how Topology::BuildRenderGroups sorts faces into drawing lists by material flags,
 * transparency, texture state and texture coordinates. The find helpers search the lists and
 * whereIs joins their hits into one string, so a missing, extra or doubled entry changes the text
 * that is compared. Further tests cover the state of a new Topology, its handling of bad counts,
 * Face::Reset and the bounding box. Faces hold counted references to materials that live on the
 * stack of the tests, so a topology has to be destroyed while its materials still exist.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "scene/object_type.h"
#include "topo_support.h"

namespace {

using topo_test::makeTopology;
using topo_test::setMaterial;

// The order must match the array of lists in findInLists, since both are read with the same index.
const char* kListNames[3] = {"vc", "flat", "white"};

// Adds one name for each hit, without a separator: a face listed twice under white gives
// "whitewhite", which matches no expected text.
std::string findInLists(const FaceColourLists& lists, const Face* f) {
    std::string out;
    const std::vector<Face*>* all[3] = {&lists.vertexColoured, &lists.flatColoured, &lists.white};
    for (int l = 0; l < 3; l++) {
        for (const Face* g : *all[l]) {
            if (g == f) out += kListNames[l];
        }
    }
    return out;
}

std::string findInTextureGroups(const char* label, const std::vector<TextureGroup>& groups,
                                const Face* f) {
    std::string out;
    for (const TextureGroup& g : groups) {
        // The index says which coordinates leave the 0 to 1 range: 0 for none, 1 for v, 2 for u
        // and 3 for both. A hit reads like " opaque:A/1/flat".
        for (int e = 0; e < 4; e++) {
            const std::string where = findInLists(g.wrapLists[e], f);
            if (where.empty()) continue;
            out += std::string(" ") + label + ":" + g.texture->name + "/" + std::to_string(e) +
                   "/" + where;
        }
    }
    return out;
}

// The leading space separates hits; whereIs removes the first one.
std::string findInFaces(const char* label, const std::vector<Face*>& faces, const Face* f) {
    std::string out;
    for (const Face* g : faces) {
        if (g == f) out += std::string(" ") + label;
    }
    return out;
}

std::string findInMaterialGroups(const char* label, const std::vector<MaterialGroup>& groups,
                                 const Face* f) {
    std::string out;
    for (const MaterialGroup& g : groups) {
        for (const Face* h : g.faces) {
            // A question mark is added when the face sits in a group of some other material, so a
            // wrongly filed face cannot pass.
            if (h == f) out += std::string(" ") + label + (g.material == f->material ? "" : "?");
        }
    }
    return out;
}

// Every place a face is found, so a face listed twice shows up twice.
std::string whereIs(const Topology& t, int face) {
    // The order of the searches fixes the order of the words in the expected strings, so a new
    // list has to be added at the matching place in both.
    const Face* f = &t.faces[face];
    std::string out = findInFaces("untex:vc", t.untexturedVertexColour, f) +
                      findInFaces("untex:c1", t.untexturedColour1, f) +
                      findInFaces("untex:flat", t.untexturedFlat, f) +
                      findInFaces("blended", t.blendedFaces, f) +
                      findInTextureGroups("opaque", t.opaqueGroups, f) +
                      findInTextureGroups("alpha", t.alphaTestedGroups, f) +
                      findInTextureGroups("env", t.environmentGroups, f) +
                      findInTextureGroups("second", t.secondLayerGroups, f) +
                      findInMaterialGroups("lit:smooth", t.litSmoothGroups, f) +
                      findInMaterialGroups("lit:flat", t.litFlatGroups, f) +
                      findInMaterialGroups("fog", t.fogGroups, f);
    // A face that is in no list gives an empty string, which must not reach substr(1): position 1
    // lies past its end and would throw.
    return out.empty() ? out : out.substr(1);
}

// UNLOADED means that a texture is attached to the material but its loaded flag is 0; NONE means
// that nothing is attached.
enum TexState { NONE, UNLOADED, LOADED };

struct GroupCase {
    const char* what;
    std::uint32_t flags;
    int transparency;
    TexState first, second;
    float u1[3], v1[3], u2[3], v2[3];
    const char* expected;
};

// These are macros because an array member can be initialised from a braced list but not from
// another array. The values 0 and 1 themselves still count as inside.
#define UV_IN \
    { 0.0f, 1.0f, 0.0f }
// Only the third corner is outside, and only just; that is enough to move the face to another wrap
// list.
#define UV_OUT \
    { 0.0f, 1.0f, 1.0001f }

// With kMatTransp, a nonzero transparency puts a face in the blended and fog lists only, even if
// it is lit and textured; with transparency 0 a textured face is alpha tested. Other environment
// faces use wrap list 3 whatever their coordinates. An unloaded first texture sends the face to
// the untextured lists and drops the second layer too. Outside blending, kMatLight selects a lit
// group, smooth if kMatGouraud is also set, and without it the face goes to fog.
const GroupCase kGroupCases[] = {
    {"plain lit", kMatLight, 0, NONE, NONE, UV_IN, UV_IN, UV_IN, UV_IN, "untex:flat lit:flat"},
    {"colour1", kMatColor1 | kMatLight | kMatGouraud, 0, NONE, NONE, UV_IN, UV_IN, UV_IN, UV_IN,
     "untex:c1 lit:smooth"},
    {"vertex colour", kMatColor1 | kMatColorVertex, 0, NONE, NONE, UV_IN, UV_IN, UV_IN, UV_IN,
     "untex:vc fog"},
    {"vertex colour without colour1", kMatColorVertex | kMatLight, 0, NONE, NONE, UV_IN, UV_IN,
     UV_IN, UV_IN, "untex:flat lit:flat"},
    {"textured", kMatTextured | kMatLight, 0, LOADED, NONE, UV_IN, UV_IN, UV_IN, UV_IN,
     "opaque:A/0/white lit:flat"},
    {"textured, v outside", kMatTextured | kMatColor1, 0, LOADED, NONE, UV_IN, UV_OUT, UV_IN, UV_IN,
     "opaque:A/1/flat fog"},
    {"textured, u 1.0001", kMatTextured | kMatColor1 | kMatColorVertex, 0, LOADED, NONE, UV_OUT,
     UV_IN, UV_IN, UV_IN, "opaque:A/2/vc fog"},
    {"textured, both outside", kMatTextured | kMatColorVertex, 0, LOADED, NONE, UV_OUT, UV_OUT,
     UV_IN, UV_IN, "opaque:A/3/white fog"},
    {"texture failed to load", kMatTextured | kMatTexturedBis | kMatColor1 | kMatLight, 0, UNLOADED,
     LOADED, UV_IN, UV_IN, UV_IN, UV_IN, "untex:c1 lit:flat"},
    {"alpha tested", kMatTextured | kMatTransp | kMatLight | kMatGouraud, 0, LOADED, NONE, UV_IN,
     UV_IN, UV_IN, UV_IN, "alpha:A/0/white lit:smooth"},
    {"blended, textured and lit", kMatTextured | kMatTransp | kMatLight | kMatTexturedBis, 5,
     LOADED, LOADED, UV_IN, UV_IN, UV_IN, UV_IN, "blended fog"},
    {"blended untextured", kMatTransp | kMatColor1, 200, NONE, NONE, UV_IN, UV_IN, UV_IN, UV_IN,
     "blended fog"},
    {"transparency without MAT_TRANSP", kMatTextured | kMatLight, 100, LOADED, NONE, UV_IN, UV_IN,
     UV_IN, UV_IN, "opaque:A/0/white lit:flat"},
    {"environment with MAT_TRANSP is alpha tested", kMatTextured | kMatEnv | kMatTransp, 0, LOADED,
     NONE, UV_OUT, UV_OUT, UV_IN, UV_IN, "alpha:A/3/white fog"},
    {"environment gouraud", kMatTextured | kMatEnv | kMatGouraud | kMatLight, 0, LOADED, NONE,
     UV_IN, UV_IN, UV_IN, UV_IN, "env:A/3/vc lit:smooth"},
    {"environment flat ignores colours", kMatTextured | kMatEnv | kMatColor1 | kMatLight, 0, LOADED,
     NONE, UV_IN, UV_IN, UV_IN, UV_IN, "env:A/3/flat lit:flat"},
    {"environment without texture", kMatEnv, 0, NONE, NONE, UV_IN, UV_IN, UV_IN, UV_IN,
     "untex:flat fog"},
    {"second layer white", kMatTextured | kMatTexturedBis, 0, LOADED, LOADED, UV_IN, UV_IN, UV_OUT,
     UV_IN, "opaque:A/0/white second:B/2/white fog"},
    {"second layer colour2", kMatTextured | kMatTexturedBis | kMatColor2, 0, LOADED, LOADED, UV_IN,
     UV_IN, UV_IN, UV_OUT, "opaque:A/0/white second:B/1/flat fog"},
    {"second layer vertex colour2", kMatTextured | kMatTexturedBis | kMatColor2 | kMatColorVertex,
     0, LOADED, LOADED, UV_IN, UV_IN, UV_OUT, UV_OUT, "opaque:A/0/white second:B/3/vc fog"},
    {"colour1 does not colour the second layer", kMatTextured | kMatTexturedBis | kMatColor1, 0,
     LOADED, LOADED, UV_IN, UV_IN, UV_IN, UV_IN, "opaque:A/0/flat second:B/0/white fog"},
    {"second texture not loaded", kMatTextured | kMatTexturedBis, 0, LOADED, UNLOADED, UV_IN, UV_IN,
     UV_IN, UV_IN, "opaque:A/0/white fog"},
    {"second texture without its flag", kMatTextured, 0, LOADED, LOADED, UV_IN, UV_IN, UV_IN, UV_IN,
     "opaque:A/0/white fog"},
    {"environment with second layer", kMatTextured | kMatEnv | kMatTexturedBis, 0, LOADED, LOADED,
     UV_IN, UV_IN, UV_IN, UV_IN, "env:A/3/flat second:B/0/white fog"},
    {"unlit gouraud", kMatGouraud, 0, NONE, NONE, UV_IN, UV_IN, UV_IN, UV_IN, "untex:flat fog"},
};

TEST(RenderGroups, MaterialAndTextureStateChooseTheGroups) {
    for (const GroupCase& c : kGroupCases) {
        SCOPED_TRACE(c.what);
        Texture a(1), b(1);
        a.SetName("A");
        b.SetName("B");
        a.loaded = 1;
        b.loaded = 1;
        Material m(1);
        m.flags = c.flags;
        m.transparency = c.transparency;
        if (c.first != NONE) m.SetTexture(&a);
        if (c.second != NONE) m.SetTextureBis(&b);
        // Both textures count as loaded while they are being attached and get the state of the
        // case only now, so the grouping sees a material whose texture may have failed to load.
        a.loaded = c.first == LOADED;
        b.loaded = c.second == LOADED;
        std::unique_ptr<Topology> t(makeTopology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
        setMaterial(*t, 0, &m);
        Face& f = t->faces[0];
        for (int k = 0; k < 3; k++) {
            f.uv1[k].SetCoord(c.u1[k], c.v1[k]);
            f.uv2[k].SetCoord(c.u2[k], c.v2[k]);
        }
        // Brings the inside flags into line with the coordinates just written. A new face has them
        // all set to 1, so this has to happen before the groups are built.
        f.UpdateInside1();
        f.UpdateInside2();
        t->BuildRenderGroups();
        EXPECT_EQ(whereIs(*t, 0), c.expected);
        // The topology goes first because its destructor gives back the face's reference to m;
        // only then does m let go of the two textures.
        t.reset();
        m.SetTexture(nullptr);
        m.SetTextureBis(nullptr);
    }
}

TEST(RenderGroups, FaceWithoutMaterialIsNowhere) {
    Material m(1);
    std::unique_ptr<Topology> t(
        makeTopology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}}));
    setMaterial(*t, 1, &m);
    t->BuildRenderGroups();
    EXPECT_EQ(whereIs(*t, 0), "");
    EXPECT_EQ(whereIs(*t, 1), "untex:flat lit:flat");
    // One group in total: the face without a material does not create a group for a null material
    // either.
    EXPECT_EQ(t->fogGroups.size() + t->litSmoothGroups.size() + t->litFlatGroups.size(), 1u);
}

TEST(RenderGroups, GroupsFollowFirstUseAndKeepFaceOrder) {
    Texture a(1), b(1);
    a.SetName("A");
    b.SetName("B");
    a.loaded = b.loaded = 1;
    // Faces 0 to 3 use onB, alsoOnA, onA, alsoOnA. Texture b is met first and so heads the opaque
    // groups, although a was declared first. alsoOnA is the only gouraud material, so faces 1 and
    // 3 share the one smooth group.
    Material onB(1), onA(1), alsoOnA(1);
    onB.flags = onA.flags = kMatTextured | kMatLight;
    alsoOnA.flags = kMatTextured | kMatColor1 | kMatLight | kMatGouraud;
    onB.SetTexture(&b);
    onA.SetTexture(&a);
    alsoOnA.SetTexture(&a);
    std::unique_ptr<Topology> t(makeTopology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                             {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}));
    setMaterial(*t, 0, &onB);
    setMaterial(*t, 1, &alsoOnA);
    setMaterial(*t, 2, &onA);
    setMaterial(*t, 3, &alsoOnA);
    for (int pass = 0; pass < 2; pass++) {  // a rebuild starts from empty groups
        t->BuildRenderGroups();
        ASSERT_EQ(t->opaqueGroups.size(), 2u);
        EXPECT_EQ(t->opaqueGroups[0].texture, &b);
        EXPECT_EQ(t->opaqueGroups[1].texture, &a);
        // Two materials on one texture share its group, split by their flags.
        const FaceColourLists& shared = t->opaqueGroups[1].wrapLists[0];
        EXPECT_EQ(shared.flatColoured, (std::vector<Face*>{&t->faces[1], &t->faces[3]}));
        EXPECT_EQ(shared.white, (std::vector<Face*>{&t->faces[2]}));
        ASSERT_EQ(t->litFlatGroups.size(), 2u);
        EXPECT_EQ(t->litFlatGroups[0].material, &onB);
        EXPECT_EQ(t->litFlatGroups[1].material, &onA);
        ASSERT_EQ(t->litSmoothGroups.size(), 1u);
        EXPECT_EQ(t->litSmoothGroups[0].faces, (std::vector<Face*>{&t->faces[1], &t->faces[3]}));
    }
    t.reset();
    // Destroying the topology returns the count to zero, so building the groups twice has left no
    // extra references behind.
    EXPECT_EQ(onA.referenceCount, 0);
    EXPECT_EQ(alsoOnA.referenceCount, 0);
}

TEST(RenderGroups, FacesPastTheStatedCountAreLeftOut) {
    Material m(1);
    std::unique_ptr<Topology> t(
        makeTopology({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}}));
    setMaterial(*t, 0, &m);
    setMaterial(*t, 1, &m);
    t->faceCount = 5;  // more than the vector holds: only the vector is read
    t->BuildRenderGroups();
    EXPECT_EQ(t->untexturedFlat.size(), 2u);
    // With a count below the vector's size the count decides, so the smaller of the two numbers is
    // what gets grouped.
    t->faceCount = 1;
    t->BuildRenderGroups();
    EXPECT_EQ(t->untexturedFlat.size(), 1u);
    // Makes the count agree with the vector again before the topology is destroyed.
    t->faceCount = 2;
}

TEST(TopologyObject, NewTopologyState) {
    // A made-up address that is only stored and compared; neither the constructor nor the
    // destructor may read through it.
    Session* owner = reinterpret_cast<Session*>(0x1234);
    Topology t(owner, 3, 4);
    EXPECT_EQ(t.type, kObjTopology);
    EXPECT_EQ(t.session, owner);
    EXPECT_EQ(t.faces.size(), 4u);
    EXPECT_EQ(t.vertices.size(), 3u);
    for (int i = 0; i < 4; i++) {
        const Face& f = t.faces[i];
        EXPECT_EQ(f.index, i);
        EXPECT_EQ(f.material, nullptr);
        EXPECT_EQ(f.linked, 0);
        // The OR is 0 only if all three indices are 0.
        EXPECT_EQ(f.indices[0] | f.indices[1] | f.indices[2], 0);
        // The default coordinates are not all zero: corner 1 has u = 1 and corner 2 has v = 1,
        // which still count as inside.
        EXPECT_EQ(f.uv1[1].u, 1.0f);
        EXPECT_EQ(f.uv1[2].v, 1.0f);
        EXPECT_EQ(f.uv2[1].u, 1.0f);
        EXPECT_EQ(f.u1Inside & f.v1Inside & f.u2Inside & f.v2Inside, 1);
        EXPECT_EQ(f.normal.SqLength(), 0.0f);
    }
    for (const Vertex& v : t.vertices) {
        EXPECT_EQ(v.position.SqLength(), 0.0f);
        // White is 1 in each channel, so the sum is 3.
        EXPECT_EQ(v.colour1.x + v.colour1.y + v.colour1.z, 3.0f);
        EXPECT_EQ(v.colour2.x + v.colour2.y + v.colour2.z, 3.0f);
    }
    // -1 has all its bits set, so the AND is -1 only if each of the four list numbers is -1.
    EXPECT_EQ(t.baseList & t.secondLayerList & t.lightingList & t.fogList, -1);
    EXPECT_EQ(t.geometryDirty, 1);
    EXPECT_EQ(t.groupingDirty, 1);
    EXPECT_EQ(t.isStatic, 1);
    EXPECT_EQ(t.parentLinked | t.hasExactModel | t.hasSecondLayer, 0);
    EXPECT_EQ(t.exactModel, nullptr);
    EXPECT_EQ(t.minX, 0.0f);
    EXPECT_EQ(t.maxZ, 0.0f);
}

TEST(TopologyObject, BadCountsGiveAnEmptyTopologyOrNone) {
    // Negative counts are taken as zero by the constructor, whereas New answers counts that are
    // far too large with a null pointer, which its caller has to check.
    Topology negative(nullptr, -3, -1);
    EXPECT_EQ(negative.vertexCount, 0);
    EXPECT_EQ(negative.faceCount, 0);
    EXPECT_EQ(Topology::New(nullptr, 0, INT_MAX), nullptr);
    EXPECT_EQ(Topology::New(nullptr, INT_MAX, 0), nullptr);
    std::unique_ptr<Topology> fine(Topology::New(nullptr, 2, 1));
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(fine->faces.size(), 1u);
}

TEST(TopologyObject, DestructorReleasesFaceMaterials) {
    Material m(1), other(1);
    // One vertex is enough, as only the references of the faces matter here. The raw pointer
    // allows an explicit delete before the final counts are read.
    auto* t = makeTopology({{0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    setMaterial(*t, 0, &m);
    setMaterial(*t, 1, &m);
    setMaterial(*t, 2, &other);
    // Each face counts by itself: faces 0 and 1 share m, which gives 2.
    EXPECT_EQ(m.referenceCount, 2);
    SetCountedRef(&t->faces[0].material, &m);  // the same object: no change
    EXPECT_EQ(m.referenceCount, 2);
    delete t;
    EXPECT_EQ(m.referenceCount, 0);
    EXPECT_EQ(other.referenceCount, 0);
}

TEST(TopologyObject, FaceResetKeepsIndicesAndNormal) {
    Face f;
    f.SetIndices(4, 5, 6);
    f.normal.SetCoord(1, 2, 3);
    f.linked = 1;
    f.index = 9;
    f.u1Inside = 0;
    Material m(1);
    f.material = &m;
    // The pointer was assigned directly, which counts nothing, so the reference is added by hand.
    m.AddRef();
    // Reset clears the material pointer without giving the reference back. A face that holds a
    // counted material must have it released before Reset, or the count stays too high.
    f.Reset();
    EXPECT_EQ(f.material, nullptr);
    EXPECT_EQ(m.referenceCount, 1);  // dropped, not released
    EXPECT_EQ(f.indices[2], 6);
    EXPECT_EQ(f.normal.z, 3.0f);
    EXPECT_EQ(f.linked, 0);
    EXPECT_EQ(f.index, -1);
    EXPECT_EQ(f.u1Inside, 1);
}

TEST(BoundingBox, SpansThePositions) {
    // The extremes come from different vertices, for example the smallest x from the second and
    // the smallest y from the third. There are no faces, so the box depends on the vertices alone.
    std::unique_ptr<Topology> t(makeTopology({{1, 2, 3}, {-1, 5, 3}, {4, -2, -7}, {0, 0, 9}}, {}));
    t->ComputeBoundingBox();
    EXPECT_EQ(t->minX, -1.0f);
    EXPECT_EQ(t->maxX, 4.0f);
    EXPECT_EQ(t->minY, -2.0f);
    EXPECT_EQ(t->maxY, 5.0f);
    EXPECT_EQ(t->minZ, -7.0f);
    EXPECT_EQ(t->maxZ, 9.0f);
    // Without vertices the box stays as it was.
    t->vertices.clear();
    // The vector and the count are emptied together so that they still agree.
    t->vertexCount = 0;
    t->ComputeBoundingBox();
    EXPECT_EQ(t->maxZ, 9.0f);
}

}  // namespace
