/*
 * Tests how mesh and sprite nodes count references on what they use, and in which order a session
 * deletes its objects. A mesh references its own topology and, in multi-topology mode, a list of
 * levels sorted by descending distance; a sprite references one material. The objects used are
 * declared before their users, so they outlive them and the counts can be read at the end. The
 * last test links mesh, topology, material and texture into a chain, and probe types whose
 * destructors write to a shared list show that Reset deletes users before what they use.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/sprite_node.h"
#include "topo_support.h"

namespace {

TEST(MeshNode, NewMeshState) {
    MeshNode mesh(nullptr);
    EXPECT_EQ(mesh.type, kObjMesh);
    EXPECT_EQ(mesh.topology, nullptr);
    EXPECT_EQ(mesh.activeTopology, nullptr);
    EXPECT_EQ(mesh.multiTopology, 0);
    EXPECT_EQ(mesh.levelTopologies.count, 0);
    EXPECT_EQ(mesh.levelDistances.count, 0);
    EXPECT_EQ(mesh.visible, 1);
    EXPECT_EQ(mesh.clickable, 1);
    EXPECT_TRUE(mesh.positions.empty());
    EXPECT_EQ(mesh.PositionAt(0), nullptr);
}

// SetTopology releases the old topology, references the new one and sizes positions to its vertex
// count, with the entries zeroed. PositionAt accepts 0 to size - 1 and gives null outside: with
// two vertices 1 works, 2 and -1 do not.
TEST(MeshNode, SetTopologyCountsAndSizesPositions) {
    Topology a(nullptr, 5, 0), b(nullptr, 2, 0);
    {
        MeshNode mesh(nullptr);
        mesh.SetTopology(&a);
        EXPECT_EQ(mesh.topology, &a);
        EXPECT_EQ(mesh.activeTopology, &a);
        EXPECT_EQ(a.referenceCount, 1);
        EXPECT_EQ(mesh.positions.size(), 5u);
        mesh.positions[4].SetCoord(1, 2, 3);
        // The same one again: released and referenced again, positions zeroed.
        mesh.SetTopology(&a);
        EXPECT_EQ(a.referenceCount, 1);
        EXPECT_EQ(mesh.positions[4].SqLength(), 0.0f);
        mesh.SetTopology(&b);
        EXPECT_EQ(a.referenceCount, 0);
        EXPECT_EQ(b.referenceCount, 1);
        EXPECT_EQ(mesh.positions.size(), 2u);
        EXPECT_NE(mesh.PositionAt(1), nullptr);
        EXPECT_EQ(mesh.PositionAt(2), nullptr);
        EXPECT_EQ(mesh.PositionAt(-1), nullptr);
        mesh.SetTopology(nullptr);
        EXPECT_EQ(b.referenceCount, 0);
        EXPECT_EQ(mesh.activeTopology, nullptr);
        EXPECT_TRUE(mesh.positions.empty());
        mesh.SetTopology(&b);
    }
    EXPECT_EQ(b.referenceCount, 0);  // the mesh's end released it
}

// The two level arrays run in parallel, and a new level goes in front of an equal one. Adding 100,
// 400, 100 gives the slots [0], then [1, 0], then [1, 2, 0]: level 2 stands before level 0
// although both have distance 100.
TEST(MeshNode, LevelsStayInDescendingOrder) {
    struct Case {
        std::vector<float> added;
        std::vector<float> distances;
        std::vector<int> order;  // which added level sits in each slot
    };
    const Case cases[] = {
        {{100, 400, 100}, {400, 100, 100}, {1, 2, 0}},
        {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {4, 3, 2, 1, 0}},
        {{5, 4, 3}, {5, 4, 3}, {0, 1, 2}},
        {{FLT_MAX, 0, 50}, {FLT_MAX, 50, 0}, {0, 2, 1}},
        {{7, 7, 7}, {7, 7, 7}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.added.size() << " levels, first " << c.added[0]);
        // Declared before the mesh and so destroyed after it: the mesh's destructor still changes
        // the reference counts of its levels.
        std::vector<std::unique_ptr<Topology>> levels;
        MeshNode mesh(nullptr);
        mesh.multiTopology = 1;
        for (float d : c.added) {
            levels.emplace_back(new Topology(nullptr, 0, 0));
            mesh.AddMultiTopoLevel(levels.back().get(), d);
        }
        ASSERT_EQ(mesh.levelDistances.count, static_cast<int>(c.distances.size()));
        ASSERT_EQ(mesh.levelTopologies.count, static_cast<int>(c.order.size()));
        for (std::size_t i = 0; i < c.distances.size(); i++) {
            EXPECT_EQ(mesh.levelDistances.items[i], c.distances[i]) << i;
            EXPECT_EQ(mesh.levelTopologies[static_cast<int>(i)], levels[c.order[i]].get()) << i;
        }
        for (auto& t : levels) EXPECT_EQ(t->referenceCount, 1);
        EXPECT_GE(mesh.levelTopologies.capacity, mesh.levelTopologies.count);
    }
}

TEST(MeshNode, LevelsOnlyInMultiTopologyMode) {
    Topology own(nullptr, 3, 0), level(nullptr, 1, 0);
    MeshNode mesh(nullptr);
    mesh.AddMultiTopoLevel(&level, 10.0f);  // not in multi-topology mode
    EXPECT_EQ(mesh.levelTopologies.count, 0);
    EXPECT_EQ(level.referenceCount, 0);
    mesh.SetTopology(&own);
    // The own topology is set before the mode is switched on, because from then on SetTopology has
    // no effect.
    mesh.multiTopology = 1;
    mesh.AddMultiTopoLevel(nullptr, 10.0f);
    EXPECT_EQ(mesh.levelDistances.count, 0);
    // In multi-topology mode the own topology cannot be changed.
    mesh.SetTopology(&level);
    EXPECT_EQ(mesh.topology, &own);
    EXPECT_EQ(own.referenceCount, 1);
    EXPECT_EQ(level.referenceCount, 0);
    mesh.AddMultiTopoLevel(&level, 10.0f);
    // Each entry holds its own reference, so the same topology in two levels counts twice.
    mesh.AddMultiTopoLevel(&level, 5.0f);
    EXPECT_EQ(level.referenceCount, 2);
    mesh.activeTopology = &level;  // as a frame would choose it
    // ClearMultiTopo returns the number of levels dropped. In the mode it also resets
    // activeTopology, which would otherwise keep pointing to a level the mesh no longer
    // references.
    EXPECT_EQ(mesh.ClearMultiTopo(), 2);
    EXPECT_EQ(mesh.activeTopology, nullptr);
    EXPECT_EQ(level.referenceCount, 0);
    EXPECT_EQ(mesh.levelDistances.count, 0);
    // Outside the mode the levels still go, the active topology stays.
    mesh.AddMultiTopoLevel(&level, 1.0f);
    mesh.multiTopology = 0;
    mesh.activeTopology = &own;
    EXPECT_EQ(mesh.ClearMultiTopo(), 1);
    EXPECT_EQ(level.referenceCount, 0);
    EXPECT_EQ(mesh.activeTopology, &own);
}

// The topology named own is counted twice here, as the mesh's topology and as a level, and the
// destructor has to release both or the count would stay at 1.
TEST(MeshNode, EndReleasesOwnAndLevelTopologies) {
    Topology own(nullptr, 3, 0), level(nullptr, 1, 0);
    {
        MeshNode mesh(nullptr);
        mesh.SetTopology(&own);
        mesh.multiTopology = 1;
        mesh.AddMultiTopoLevel(&level, 4.0f);
        mesh.AddMultiTopoLevel(&own, 1.0f);
        EXPECT_EQ(own.referenceCount, 2);
    }
    EXPECT_EQ(own.referenceCount, 0);
    EXPECT_EQ(level.referenceCount, 0);
}

TEST(SpriteNode, NewSpriteDrawsWhiteWithTheFullTexture) {
    SpriteNode s(nullptr);
    EXPECT_EQ(s.type, kObjSprite);
    EXPECT_EQ(s.material, nullptr);
    // The corners run around the quad: (0,0), (1,0), (1,1), (0,1).
    const float expectU[4] = {0, 1, 1, 0}, expectV[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(s.uv1[k].u, expectU[k]);
        EXPECT_EQ(s.uv1[k].v, expectV[k]);
        EXPECT_EQ(s.uv2[k].u, expectU[k]);
        EXPECT_EQ(s.uv2[k].v, expectV[k]);
        for (const KVector3* c : {&s.colours1[k], &s.colours2[k]}) {
            EXPECT_EQ(c->x, 1.0f);
            EXPECT_EQ(c->y, 1.0f);
            EXPECT_EQ(c->z, 1.0f);
        }
    }
    EXPECT_EQ(s.u1Inside & s.v1Inside & s.u2Inside & s.v2Inside, 1);
    EXPECT_EQ(s.followRoll, 1);
    EXPECT_EQ(s.angle, 0.0f);
    // A u of -0.5 lies outside the texture, while a v of exactly 1 still counts as inside.
    // UpdateInside2 works out the flags of uv2 from the new coordinates; u1Inside belongs to the
    // untouched uv1 and stays 1.
    s.uv2[3].SetCoord(-0.5f, 1.0f);
    s.UpdateInside2();
    EXPECT_EQ(s.u2Inside, 0);
    EXPECT_EQ(s.v2Inside, 1);
    EXPECT_EQ(s.u1Inside, 1);
}

TEST(SpriteNode, MaterialAssignmentCounts) {
    Material a(1), b(1);
    {
        SpriteNode s(nullptr);
        struct Step {
            Material* assign;
            int countA, countB;
        };
        // The steps run in order on one sprite, so the expected counts depend on the assignment
        // before.
        const Step steps[] = {
            {&a, 1, 0},      {&a, 1, 0},       // the current one: nothing
            {&b, 0, 1},      {nullptr, 0, 0},  // old released
            {nullptr, 0, 0}, {&a, 1, 0},
        };
        for (const Step& st : steps) {
            s.SetMaterial(st.assign);
            EXPECT_EQ(s.material, st.assign);
            EXPECT_EQ(a.referenceCount, st.countA);
            EXPECT_EQ(b.referenceCount, st.countB);
        }
        EXPECT_EQ(b.everReferenced, 1);
    }
    EXPECT_EQ(a.referenceCount, 0);  // the sprite's end released it
}

// Records the order in which a session's objects go.
std::vector<std::string> deaths;

// A derived destructor runs before its base's, so "mesh" is noted before MeshNode releases its
// topologies.
struct ProbeMesh : MeshNode {
    using MeshNode::MeshNode;
    ~ProbeMesh() override { deaths.push_back("mesh"); }
};
struct ProbeTopology : Topology {
    using Topology::Topology;
    ~ProbeTopology() override {
        // The meshes are gone and the face materials still here.
        deaths.push_back("topology");
        // The faces can still be read because this body runs before the Topology base is
        // destroyed. A face material that is already gone adds "dangling", which would make the
        // comparison of deaths fail.
        for (const Face& f : faces) {
            if (f.material && !NamedObject::IsLive(f.material)) deaths.push_back("dangling");
        }
    }
};
struct ProbeMaterial : Material {
    ProbeMaterial() : Material(0) {}
    ~ProbeMaterial() override { deaths.push_back("material"); }
};
struct ProbeTexture : Texture {
    ProbeTexture() : Texture(0) {}
    ~ProbeTexture() override { deaths.push_back("texture"); }
};

TEST(SessionReset, TopologiesGoAfterMeshesAndBeforeMaterials) {
    deaths.clear();
    Session session(false);
    session.CreateWorldRoot();
    ASSERT_NE(session.worldRoot, nullptr);
    auto* texture = new ProbeTexture;
    session.textures.Append(texture);
    auto* material = new ProbeMaterial;
    material->SetTexture(texture);
    session.materials.Append(material);
    auto* topology = new ProbeTopology(&session, 3, 2);
    session.topologies.Append(topology);
    topo_test::setMaterial(*topology, 0, material);
    topo_test::setMaterial(*topology, 1, material);
    // A second array that lists the same topology. It adds no reference, and the single "topology"
    // in deaths shows that Reset deletes the object once.
    session.renderCallbackTopologies.Append(topology);
    auto* mesh = new ProbeMesh(&session);
    mesh->Attach(session.worldRoot);
    mesh->SetTopology(topology);
    auto* levels = new ProbeMesh(&session);
    // Attached below the first mesh, so the second "mesh" in deaths shows that the subtree goes
    // too.
    levels->Attach(mesh);
    levels->multiTopology = 1;
    levels->AddMultiTopoLevel(topology, 9.0f);
    // One reference comes from mesh and one from the level in levels; the session's arrays count
    // none.
    EXPECT_EQ(topology->referenceCount, 2);

    session.Reset();
    EXPECT_EQ(deaths,
              (std::vector<std::string>{"mesh", "mesh", "topology", "material", "texture"}));
    EXPECT_EQ(session.topologies.count, 0);
    EXPECT_EQ(session.topologies.items, nullptr);
    EXPECT_EQ(session.renderCallbackTopologies.count, 0);
    EXPECT_EQ(session.renderCallbackTopologies.capacity, 0);
    EXPECT_EQ(session.renderCallbackTopologies.items, nullptr);
    EXPECT_EQ(session.topologiesChanged, 1);

    // Still usable: new objects go into the same root and arrays.
    auto* again = new MeshNode(&session);
    EXPECT_TRUE(again->Attach(session.worldRoot));
    auto* t = new Topology(&session, 1, 0);
    session.topologies.Append(t);
    // The test frees nothing itself: again and t are left, still linked, for the session's
    // destructor.
    again->SetTopology(t);
    deaths.clear();
}

}  // namespace
