// M3copyObj: one node without its sons, as a new top-level node, for every
// kind; and topologies.
#include <gtest/gtest.h>

#include "collision/collision_node.h"
#include "particles/emitter_node.h"
#include "scene/anim_node.h"
#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/sprite_node.h"
#include "scene/topology.h"
#include "scene_support.h"
#include "sound/sound_node.h"

namespace {

using namespace scene_test;

// Exact comparison is intended, since a copy must carry the same floats over and not recompute
// them.
bool same(const KVector3& a, const KVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Fixture that loads one scene with most kinds of node, so that a test only has to fetch a node by
// name, copy it and compare the two objects field by field.
class CopyNatives : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Stops the test if the scene does not load, as the lookups by name depend on it. The mesh
        // own has a son, which a copy must leave out. Lengths in the text are a hundred times the
        // loaded ones: a vertex at 100 is at 1.0 in the scene.
        ASSERT_EQ(
            answer("M3loadString",
                   {S(),
                    "material m {\n}\ntopo t {\n0 0 0\n100 0 0\n0 100 0\nm\n0 1 2\n}\ntopo u {\n}\n"
                    "particle p {\nlife 100\nrate 1\nweight 1\nsize 1\nspin 1\npolarity 1\n"
                    "topo t\n}\neffect f {\ntype constant\nvectorA 0 1 0\nvectorB 0 0 0\n"
                    "vectorC 0 0 0\n}\n"
                    "shell holder {\n100 200 300 8192 0 0 50 4 900\n"
                    "mesh own {\n10 0 0 0 0 0\n0 0 0\n100 0 0\n0 100 0\nm\n0 0 0 1 255 0 2 0 255\n"
                    "  shell son {\n  0 0 0 0 0 0\n  }\n}\n"
                    "mesh levels {\n0 0 0 0 0 0\ntopo t 100\ntopo u RANGE_INFINITY\n}\n"
                    "camera cam {\n0 0 0 0 0 0\n320 240 160 120\n10 2000 5000\n}\n"
                    "colorlight lamp {\n0 0 0 0 0 0\nspot ff0000 00ff00 0000ff 45 50 25\n}\n"
                    "coll c {\n0 0 0 0 0 0 100 4 900\nSph\n10 20 30 40\n(\nObb\n1 2 3 50 0 0 0 50 "
                    "0 0 0 50\n|\nSph\n-5 -6 -7 8\n)\n}\n"
                    "anim a {\nlength 40\nposition 0 100 0 0 10 200 300 400\nrotation 0 1 2 3 "
                    "4\n}\n"
                    "emitter e {\n0 0 0 0 0 0\nmask infinit\nlife 100\nvolume cone\nvectorA 1 2 3\n"
                    "vectorB 0 0 0\nparticle p\neffect f\n}\n}\n",
                    Val()}),
            Val(0))
            << machine().logText();
    }
    Root node(const char* name) { return call("M3getObj", {S(), name}).value; }
    Root copyOf(const Root& h) {
        // Checks that a handle came back before it is used, and prints the decoded answer if not.
        // The result is rooted because later calls allocate.
        tark::CallResult r = call("M3copyObj", {S(), H(h)});
        EXPECT_TRUE(tark::IsRef(r.word())) << machine().decode(r.word(), "H3d").str();
        return r.value;
    }
    template <class Node>
    Node* as(const Root& h) {
        // The cast is unchecked, so Node must be the real class of the object behind h.
        return static_cast<Node*>(object(h));
    }
    // What every copy shares: top-level, no sons, the name and the local
    // transform.
    void expectCommon(const Root& source, const Root& copy) {
        SceneNode* from = object(source);
        SceneNode* to = object(copy);
        EXPECT_EQ(to->type, from->type);
        EXPECT_EQ(to->name, from->name);
        EXPECT_EQ(to->parent, session()->worldRoot);
        // A copy goes in front of the other top-level nodes. This check therefore holds only until
        // the next node is added, and has to run right after the copy.
        EXPECT_EQ(session()->worldRoot->firstChild, to);
        EXPECT_EQ(to->firstChild, nullptr);
        EXPECT_TRUE(same(to->transform.position, from->transform.position));
        EXPECT_TRUE(same(to->transform.angles, from->transform.angles));
        EXPECT_EQ(to->transform.scale, from->transform.scale);
        EXPECT_EQ(to->transform.m3dScale, from->transform.m3dScale);
        // The copied transform is marked dirty whatever the state of the source.
        EXPECT_EQ(to->transform.dirty, 1);
        EXPECT_TRUE(answer("M3getFirstSon", {S(), H(copy)}).isNil());
    }
};

TEST_F(CopyNatives, MeshesGetTheirOwnGeometryOrShareTheirLevels) {
    Root own = node("own");
    auto* source = as<MeshNode>(own);
    // Set to 0 so that the 1 found on the copy below shows that this flag is not taken over but
    // starts from its default.
    source->clickable = 0;
    Root copy = copyOf(own);
    expectCommon(own, copy);
    auto* mesh = as<MeshNode>(copy);
    ASSERT_NE(mesh->topology, nullptr);
    EXPECT_NE(mesh->topology, source->topology);
    // The new topology is used by the copied mesh alone, which is why its vertices can be edited
    // separately.
    EXPECT_EQ(mesh->topology->referenceCount, 1);
    EXPECT_EQ(mesh->positions.size(), 3u);
    EXPECT_EQ(mesh->clickable, 1);
    EXPECT_EQ(mesh->topology->name, "own");
    // Materials are shared by pointer even though the faces that refer to them are copied.
    EXPECT_EQ(mesh->topology->faces[0].material, source->topology->faces[0].material);
    EXPECT_EQ(mesh->topology->faces[0].uv1[1].u, source->topology->faces[0].uv1[1].u);
    // Editing the copy's vertex leaves the source's alone.
    mesh->topology->vertices[1].position.x = 7.0f;
    EXPECT_EQ(source->topology->vertices[1].position.x, 1.0f);
    // The copied topology has a handle of its own in the machine, as findHandle gives -1 when
    // there is none.
    EXPECT_NE(findHandle(&machine(), nodes(), mesh->topology), -1);
    EXPECT_EQ(session()->topologiesChanged, 1);

    Root levels = node("levels");
    Root shared = copyOf(levels);
    auto* from = as<MeshNode>(levels);
    auto* to = as<MeshNode>(shared);
    EXPECT_EQ(to->multiTopology, 1);
    ASSERT_EQ(to->levelTopologies.count, from->levelTopologies.count);
    for (int i = 0; i < to->levelTopologies.count; i++) {
        // Unlike own, a mesh with levels keeps pointing to the same topologies, so editing one of
        // them changes both meshes.
        EXPECT_EQ(to->levelTopologies.items[i], from->levelTopologies.items[i]);
        EXPECT_EQ(to->levelDistances.items[i], from->levelDistances.items[i]);
    }
}

TEST_F(CopyNatives, TopologyHandlesGiveNewTopologies) {
    // The first topology in the scene text is t, with three vertices and one face.
    Topology* t = session()->topologies[0];
    Root handle(machine(), tark::BlockRef(findHandle(&machine(), nodes(), t)));
    Root copy = copyOf(handle);
    // Field 0 of a handle block holds the native pointer. It is cast directly because a topology
    // is not a scene node.
    auto* c = reinterpret_cast<Topology*>(machine().fetch(HandleOf(copy.word()), 0));
    EXPECT_NE(c, t);
    EXPECT_EQ(c->name, "t");
    EXPECT_EQ(c->vertexCount, 3);
    EXPECT_EQ(c->faceCount, 1);
    EXPECT_EQ(c->faces[0].indices[2], 2);
    EXPECT_TRUE(same(c->vertices[2].position, t->vertices[2].position));
    // The copy is entered at the end of the session's list of topologies.
    EXPECT_EQ(session()->topologies[session()->topologies.count - 1], c);
    // A topology handle has no object type, so this native answers nil for it.
    EXPECT_TRUE(answer("M3getObjType", {S(), H(copy)}).isNil());
}

TEST_F(CopyNatives, CamerasLightsAndAnimations) {
    Root cam = node("cam");
    Root camCopy = copyOf(cam);
    expectCommon(cam, camCopy);
    EXPECT_EQ(as<CameraNode>(camCopy)->focalY, 240);
    EXPECT_EQ(as<CameraNode>(camCopy)->viewportWidth, 320);
    EXPECT_EQ(as<CameraNode>(camCopy)->halfFov, as<CameraNode>(cam)->halfFov);
    // The text gives 5000 for the far distance, which is 50 after the division by a hundred.
    EXPECT_EQ(as<CameraNode>(camCopy)->farDistance, 50.0f);

    Root lamp = node("lamp");
    Root lampCopy = copyOf(lamp);
    auto* l = as<LightNode>(lampCopy);
    EXPECT_EQ(l->greyForm, 0);
    EXPECT_EQ(l->kind, kLightSpot);
    // The third colour of the light is 0000ff, so the blue part of the specular colour is 1.
    EXPECT_EQ(l->specular[2], 1.0f);
    EXPECT_EQ(l->coneAngle, 45);
    // Given as 25 in the text and kept as 0.25.
    EXPECT_EQ(l->quadraticAttenuation, 0.25f);

    Root a = node("a");
    Root aCopy = copyOf(a);
    auto* anim = as<AnimNode>(aCopy);
    EXPECT_EQ(anim->length, 40);
    // Each position key is a time and three coordinates, so the eight numbers make two keys, at
    // times 0 and 10. The later time is the lastPositionTime checked below.
    ASSERT_EQ(anim->positionKeys.size(), 2u);
    EXPECT_TRUE(same(anim->positionKeys[1].position, as<AnimNode>(a)->positionKeys[1].position));
    EXPECT_EQ(anim->lastPositionTime, 10);
    EXPECT_EQ(anim->rotationKeys.size(), 1u);
}

TEST_F(CopyNatives, CollisionNodesKeepTheirVolumesAndTakeDefaultRanges) {
    Root c = node("c");
    // Both ranges are moved away from the values expected on the copy, so the checks below would
    // fail if they were copied.
    object(c)->nearRangeSquared = 4.0f;
    object(c)->farRangeSquared = 900.0f;
    Root copy = copyOf(c);
    expectCommon(c, copy);
    auto* from = as<CollisionNode>(c);
    auto* to = as<CollisionNode>(copy);
    EXPECT_EQ(to->nearRangeSquared, 0.0f);
    EXPECT_EQ(to->farRangeSquared, kRangeInfiniteSquared);
    ASSERT_NE(to->firstVolume, nullptr);
    // The volumes are copied in depth: the copy has its own volume nodes with equal contents.
    EXPECT_NE(to->firstVolume, from->firstVolume);
    EXPECT_EQ(to->firstVolume->shape, kCollSphere);
    EXPECT_TRUE(same(to->firstVolume->centre, from->firstVolume->centre));  // (0.1, 0.2, -0.3)
    EXPECT_EQ(to->firstVolume->radius, from->firstVolume->radius);
    // The radius 40 in the text becomes 0.4.
    EXPECT_FLOAT_EQ(to->firstVolume->radius, 0.4f);
    // The box and the second sphere hang below the first sphere, so finding them shows that the
    // copy follows the tree past its first level.
    const CollisionNode* box = to->firstVolume->firstVolume;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->shape, kCollObb);
    EXPECT_TRUE(same(box->halfAxes[1], from->firstVolume->firstVolume->halfAxes[1]));
    ASSERT_NE(to->firstVolume->secondVolume, nullptr);
    EXPECT_TRUE(
        same(to->firstVolume->secondVolume->centre, from->firstVolume->secondVolume->centre));
}

TEST_F(CopyNatives, EmittersLinkTheSameTypesAndEffectsWithoutParticles) {
    Root e = node("e");
    auto* from = as<EmitterNode>(e);
    // The source is given both flags and three particles, so the checks below can show what is
    // left behind: the live flag and the particles themselves.
    from->stateFlags = kEmitterLive | kEmitterEmitting;
    from->links[0].particles.resize(3);
    Root copy = copyOf(e);
    expectCommon(e, copy);
    auto* to = as<EmitterNode>(copy);
    EXPECT_EQ(to->stateFlags, kEmitterEmitting);
    EXPECT_EQ(to->flags, kPclInfinit);
    EXPECT_EQ(to->volume, kVolumeCone);
    ASSERT_EQ(to->links.size(), 1u);
    // The particle type and the effect are shared with the source by pointer. Only the links to
    // them are new.
    EXPECT_EQ(to->links[0].type, from->links[0].type);
    EXPECT_TRUE(to->links[0].particles.empty());
    ASSERT_EQ(to->effects.size(), 1u);
    EXPECT_EQ(to->effects[0], from->effects[0]);
    EXPECT_EQ(to->effectsLinked, 1);
}

TEST_F(CopyNatives, ShellsSpritesAndRanges) {
    Root holder = node("holder");
    Root copy = copyOf(holder);
    expectCommon(holder, copy);
    // The shell keeps the ranges given in the text, 4 and 900, where a collision node goes back to
    // its defaults.
    EXPECT_EQ(object(copy)->farRangeSquared, 900.0f);
    EXPECT_EQ(object(copy)->nearRangeSquared, 4.0f);

    // The scene text has no sprite, so one is built here, with fields set to values that would be
    // noticed if the copy dropped them.
    auto* sprite = new SpriteNode(session());
    sprite->SetMaterial(session()->materials[0]);
    sprite->halfWidth = 2.0f;
    sprite->angle = 30.0f;
    sprite->uv2[3] = KUV(0.25f, 0.75f);
    sprite->colours1[2] = KVector3(1, 0, 0);
    sprite->followRoll = 0;
    // Placed below holder.
    Root s = adopt(sprite, &holder);
    // Counted after the sprite has taken its material, so the rise by one further down comes from
    // the copy alone.
    const int references = sprite->material->referenceCount;
    Root sCopy = copyOf(s);
    auto* to = as<SpriteNode>(sCopy);
    EXPECT_EQ(to->material, sprite->material);
    EXPECT_EQ(sprite->material->referenceCount, references + 1);
    EXPECT_EQ(to->halfWidth, 2.0f);
    EXPECT_EQ(to->angle, 30.0f);
    EXPECT_EQ(to->uv2[3].v, 0.75f);
    EXPECT_TRUE(same(to->colours1[2], KVector3(1, 0, 0)));
    EXPECT_EQ(to->followRoll, 0);
}

TEST_F(CopyNatives, RefusalsAndSoundNodesAnswerNil) {
    Root holder = node("holder");
    // The top-level nodes are counted before the refused calls, so that a copy left behind by one
    // of them would show.
    const int nodesBefore = [&] {
        int n = 0;
        for (TreeNode* c = session()->worldRoot->firstChild; c; c = c->next) n++;
        return n;
    }();
    // A sound node is a usable node in the tree, but this kind cannot be copied and answers nil.
    Root sound = adopt(new SoundNode(session(), 0));
    EXPECT_TRUE(answer("M3copyObj", {S(), H(sound)}).isNil());
    EXPECT_TRUE(answer("M3copyObj", {Val(), H(holder)}).isNil());
    EXPECT_TRUE(answer("M3copyObj", {S(), Val()}).isNil());
    Root other = newSession();
    // A valid session that does not own the node is refused like a nil one.
    EXPECT_TRUE(answer("M3copyObj", {Val::word(other.word()), H(holder)}).isNil());
    int after = 0;
    for (TreeNode* c = session()->worldRoot->firstChild; c; c = c->next) after++;
    EXPECT_EQ(after, nodesBefore + 1);  // the sound node only
}

}  // namespace
