// Every native of the tree and node families refuses unusable sessions and
// handles the same way: nil, one word left, nothing changed.
#include <gtest/gtest.h>

#include <functional>

#include "scene/mesh_node.h"
#include "scene/shell_node.h"
#include "scene/topology.h"
#include "scene_fixture.h"

namespace {

using namespace scene_test;

class Refusals : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        a_ = shell("A");
        b_ = shell("B", &a_);
        topology_ = std::make_unique<TopologyStandIn>();
        topology_->SetName("T");
        t_ = handleFor(topology_.get());

        other_ = newSession();
        x_ = shell("X", nullptr, &other_);

        destroyed_ = newSession();
        y_ = shell("Y", nullptr, &destroyed_);
        call("M3destroy", {Val::word(destroyed_.word())});

        r_ = shell("R");
        call("M3delObj", {S(), H(r_)});

        // A handle tuple naming a node that no longer exists.
        auto* gone = new ShellNode(session());
        const auto address = reinterpret_cast<std::uintptr_t>(gone);
        delete gone;
        forged_ = call("KTest",
                       {Val::tuple({Val(static_cast<int>(address / 2)), Val::nil(), Val::nil()})})
                      .value;
    }
    void TearDown() override {
        for (Root* r : {&a_, &b_, &t_, &other_, &x_, &destroyed_, &y_, &r_, &forged_}) *r = Root();
        topology_.reset();
        SceneFixture::TearDown();
    }

    Root a_, b_, t_, other_, x_, destroyed_, y_, r_, forged_;
    std::unique_ptr<TopologyStandIn> topology_;
};

struct Native {
    const char* name;
    // The arguments with a given session and node handle.
    std::function<std::vector<Val>(Val s, Val h, Val a)> args;
    bool takesHandle;
    bool acceptsTopology;
    Val badHandleAnswer;  // nil for all but a bad ancestor candidate
};

TEST_F(Refusals, UnusableSessionsAndHandlesAnswerNilAndChangeNothing) {
    auto sh = [](Val s, Val h, Val) { return std::vector<Val>{s, h}; };
    const Native natives[] = {
        {"M3getFather", sh, true, false, Val::nil()},
        {"M3getFirstSon", sh, true, false, Val::nil()},
        {"M3getBrother", sh, true, false, Val::nil()},
        {"M3bigFather", sh, true, false, Val::nil()},
        {"M3getObjType", sh, true, false, Val::nil()},
        {"M3unLink", sh, true, false, Val::nil()},
        {"M3delObj", sh, true, false, Val::nil()},
        {"M3objName", sh, true, true, Val::nil()},
        {"M3isFather",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a};
         },
         true, false, Val::nil()},
        {"M3isFather",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h};
         },
         true, false, Val(0)},
        {"M3link",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a};
         },
         true, false, Val::nil()},
        {"M3link",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h};
         },
         true, false, Val::nil()},
        {"M3listOfBigFathers", [](Val s, Val, Val) { return std::vector<Val>{s}; }, false, false,
         Val::nil()},
        {"M3createShell", [](Val s, Val, Val) { return std::vector<Val>{s}; }, false, false,
         Val::nil()},
        {"M3getObj",
         [](Val s, Val, Val) {
             return std::vector<Val>{s, Val("A")};
         },
         false, false, Val::nil()},
    };
    struct Bad {
        const char* what;
        Val value;
    };
    const Bad badSessions[] = {
        {"nil session", Val::nil()},
        {"destroyed session", H(destroyed_)},
        {"integer session", Val(3)},
        {"handle as session", H(a_)},
    };
    const Bad badHandles[] = {
        {"nil handle", Val::nil()},
        {"released handle", H(r_)},
        {"handle of a dead object", H(forged_)},
        {"handle of another session", H(x_)},
        {"topology handle", H(t_)},
        {"integer handle", Val(5)},
        {"string handle", Val("A")},
    };
    const std::string shapeBefore = shape();
    const std::string otherBefore = shapeBelow(session(other_)->worldRoot);
    auto expectUnchanged = [&](const std::string& what) {
        EXPECT_EQ(shape(), shapeBefore) << what;
        EXPECT_EQ(shapeBelow(session(other_)->worldRoot), otherBefore) << what;
        EXPECT_EQ(session()->treeChanged, 0) << what;
        EXPECT_EQ(session(other_)->treeChanged, 0) << what;
        for (const Root* h : {&a_, &b_, &t_, &x_}) EXPECT_FALSE(released(*h)) << what;
    };
    for (const Native& n : natives) {
        for (const Bad& bad : badSessions) {
            session()->treeChanged = 0;
            session(other_)->treeChanged = 0;
            const std::string what = std::string(n.name) + ", " + bad.what;
            EXPECT_TRUE(answer(n.name, n.args(bad.value, H(b_), H(a_))).isNil()) << what;
            expectUnchanged(what);
        }
        if (!n.takesHandle) continue;
        for (const Bad& bad : badHandles) {
            if (n.acceptsTopology && std::string(bad.what) == "topology handle") continue;
            session()->treeChanged = 0;
            session(other_)->treeChanged = 0;
            const std::string what = std::string(n.name) + ", " + bad.what;
            EXPECT_EQ(answer(n.name, n.args(S(), bad.value, H(a_))), n.badHandleAnswer) << what;
            expectUnchanged(what);
        }
    }
    session()->treeChanged = 0;
    EXPECT_TRUE(answer("M3getObj", {S(), Val::nil()}).isNil());
    EXPECT_TRUE(answer("M3getObj", {S(), Val(7)}).isNil());
    expectUnchanged("M3getObj without a name");
}

// ---- the geometry families: topologies, faces, vertices, polygon lists,
// meshes, vertex colours and exact models

class GeometryRefusals : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_EQ(answer("M3loadString", {S(), "material red {\ncolor ff0000\n}\n", Val()}),
                  Val(0));
        red_ = Root(machine(), tark::BlockRef(findHandle(&machine(), table(s3d_, S3D_MATERIALS),
                                                         session()->materials[0])));
        t_ = filledTopology(s3d_);
        m_ = call("M3createMesh", {S(), H(t_)}).value;
        ASSERT_EQ(answer("M3createExactModel", {S(), H(m_)}), Val(0));
        shell_ = shell("S");

        other_ = newSession();
        ASSERT_EQ(answer("M3loadString",
                         {Val::word(other_.word()), "material red {\ncolor ff0000\n}\n", Val()}),
                  Val(0));
        otherT_ = filledTopology(other_);
        otherM_ = call("M3createMesh", {Val::word(other_.word()), H(otherT_)}).value;
        destroyed_ = newSession();
        call("M3destroy", {Val::word(destroyed_.word())});

        releasedT_ = call("M3createTopo", {S()}).value;
        unbindHandle(&machine(), nodes(), HandleOf(releasedT_.word()));
        releasedM_ = call("M3createMesh", {S(), H(filledTopology(s3d_))}).value;
        call("M3delObj", {S(), H(releasedM_)});
        bare_ = call("M3createMesh", {S(), H(filledTopology(s3d_))}).value;
        call("M3meshSetType", {S(), H(bare_), 2});
        // A handle tuple naming a topology that no longer exists.
        auto* gone = new Topology(session(), 0, 0);
        const auto address = reinterpret_cast<std::uintptr_t>(gone);
        delete gone;
        forged_ = call("KTest",
                       {Val::tuple({Val(static_cast<int>(address / 2)), Val::nil(), Val::nil()})})
                      .value;
    }
    void TearDown() override {
        for (Root* r : {&red_, &t_, &m_, &shell_, &other_, &otherT_, &otherM_, &destroyed_,
                        &releasedT_, &releasedM_, &bare_, &forged_}) {
            *r = Root();
        }
        SceneFixture::TearDown();
    }
    // Four vertices and two faces, made by the natives.
    Root filledTopology(const Root& s) {
        const Val sv = Val::word(s.word());
        Root t = call("M3createTopo", {sv}).value;
        Root mat(machine(), tark::BlockRef(findHandle(&machine(), table(s, S3D_MATERIALS),
                                                      this->session(s)->materials.count
                                                          ? this->session(s)->materials[0]
                                                          : nullptr)));
        call("M3topoAddVertices",
             {sv, H(t),
              Val::list({Val::tuple({0, 0, 0}), Val::tuple({100, 0, 0}), Val::tuple({0, 100, 0}),
                         Val::tuple({100, 100, 0})})});
        for (int f = 0; f < 2; f++) {
            call("M3topoAddFace", {sv, H(t), Val::tuple({0, 1, 2 + f}), uvs(), Val(), H(mat)});
        }
        return t;
    }
    static Val uvs() {
        return Val::tuple({Val::tuple({0, 0}), Val::tuple({255, 0}), Val::tuple({0, 255})});
    }
    Topology* topo(const Root& h) { return reinterpret_cast<Topology*>(object(h)); }
    // Every topology's flags down, the sessions' bytes down.
    void settleAll() {
        for (const Root* s : {&s3d_, &other_}) {
            for (Topology* t : session(*s)->topologies) {
                t->geometryDirty = t->groupingDirty = 0;
                t->isStatic = 1;
            }
            session(*s)->topologiesChanged = session(*s)->treeChanged = 0;
        }
    }
    void expectUnchanged(const std::string& what) {
        for (const Root* s : {&s3d_, &other_}) {
            for (Topology* t : session(*s)->topologies) {
                EXPECT_EQ(t->geometryDirty, 0) << what;
                EXPECT_EQ(t->groupingDirty, 0) << what;
                EXPECT_EQ(t->isStatic, 1) << what;
            }
            EXPECT_EQ(session(*s)->topologiesChanged, 0) << what;
            EXPECT_EQ(session(*s)->treeChanged, 0) << what;
        }
        for (const Root* t : {&t_, &otherT_}) {
            EXPECT_EQ(topo(*t)->vertexCount, 4) << what;
            EXPECT_EQ(topo(*t)->faceCount, 2) << what;
            EXPECT_EQ(topo(*t)->referenceCount, 1) << what;
        }
        EXPECT_EQ(topo(t_)->hasExactModel, 1) << what;
        EXPECT_EQ(reinterpret_cast<MeshNode*>(object(m_))->activeTopology, topo(t_)) << what;
        EXPECT_EQ(reinterpret_cast<MeshNode*>(object(m_))->clickable, 1) << what;
        for (const Root* h : {&t_, &m_, &otherT_, &otherM_, &bare_}) {
            EXPECT_FALSE(released(*h)) << what;
        }
    }

    Root red_, t_, m_, shell_, other_, otherT_, otherM_, destroyed_, releasedT_, releasedM_, bare_,
        forged_;
};

// What a native takes as its handle argument.
enum class Takes { Topology, TopologyOrMesh, Mesh, Session };

struct GeometryNative {
    const char* name;
    Takes takes;
    // The arguments with a session, a handle and the material "red".
    std::function<std::vector<Val>(Val s, Val h, Val mat)> args;
};

TEST_F(GeometryRefusals, UnusableSessionsAndHandlesAnswerNilAndChangeNothing) {
    using A = std::vector<Val>;
    const Val v3 = Val::tuple({1, 2, 3});
    const Val vf = Val::tuple({1.0f, 2.0f, 3.0f});
    const Val points = Val::list({v3, v3});
    const Val pointsF = Val::list({vf, vf});
    const Val polygons = Val::list({Val::tuple({Val(), Val::list({v3, v3, v3})})});
    const Val levels = Val::list({Val::tuple({H(t_), 100})});
    const Val levelsF = Val::list({Val::tuple({H(t_), 100.0f})});
    auto sh = [](Val s, Val h, Val) { return A{s, h}; };
    const GeometryNative natives[] = {
        {"M3listALLtopos", Takes::Session, [](Val s, Val, Val) { return A{s}; }},
        {"M3getTopo", Takes::Session,
         [](Val s, Val, Val) {
             return A{s, Val("")};
         }},
        {"M3createTopo", Takes::Session, [](Val s, Val, Val) { return A{s}; }},
        {"M3cleanTopo", Takes::Topology, sh},
        {"M3topoCount", Takes::Topology, sh},
        {"M3topoAddFace", Takes::Topology,
         [&](Val s, Val h, Val m) {
             return A{s, h, Val::tuple({0, 1, 2}), uvs(), Val(), m};
         }},
        {"M3topoAddFaceF", Takes::Topology,
         [&](Val s, Val h, Val m) {
             return A{s, h, Val::tuple({0, 1, 2}), uvs(), uvs(), m};
         }},
        {"M3setFaceVertRef", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, h, 0, Val::tuple({0, 1, 3})};
         }},
        {"M3getFaceVertRef", Takes::Topology,
         [](Val s, Val h, Val) {
             return A{s, h, 0};
         }},
        {"M3setFaceMaterial", Takes::Topology,
         [](Val s, Val h, Val m) {
             return A{s, h, 0, m};
         }},
        {"M3getFaceMaterial", Takes::Topology,
         [](Val s, Val h, Val) {
             return A{s, h, 0};
         }},
        {"M3setFaceTexCoord", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, h, 0, 1, uvs()};
         }},
        {"M3setFaceTexCoordF", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, h, 0, 2, uvs()};
         }},
        {"M3getFaceTexCoord", Takes::Topology,
         [](Val s, Val h, Val) {
             return A{s, h, 0, 1};
         }},
        {"M3getFaceTexCoordF", Takes::Topology,
         [](Val s, Val h, Val) {
             return A{s, h, 0, 1};
         }},
        {"M3listOfPolygons", Takes::TopologyOrMesh, sh},
        {"M3listOfPolygonsF", Takes::TopologyOrMesh, sh},
        {"M3setPolygons", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, polygons};
         }},
        {"M3setPolygonsF", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, polygons};
         }},
        {"M3deltaPolygons", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, polygons};
         }},
        {"M3deltaPolygonsF", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, polygons};
         }},
        {"M3morphPolygons", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, polygons, polygons, 100};
         }},
        {"M3morphPolygonsF", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, polygons, polygons, 0.5f};
         }},
        {"M3topoAddVertex", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, h, v3};
         }},
        {"M3topoAddVertexF", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, h, vf};
         }},
        {"M3topoAddVertices", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, h, points};
         }},
        {"M3topoAddVerticesF", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, h, pointsF};
         }},
        {"M3listOfVertices", Takes::TopologyOrMesh, sh},
        {"M3listOfVerticesF", Takes::TopologyOrMesh, sh},
        {"M3topoSetVertex", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, h, 0, v3};
         }},
        {"M3topoSetVertexF", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, h, 0, vf};
         }},
        {"M3topoGetVertex", Takes::Topology,
         [](Val s, Val h, Val) {
             return A{s, h, 0};
         }},
        {"M3topoGetVertexF", Takes::Topology,
         [](Val s, Val h, Val) {
             return A{s, h, 0};
         }},
        {"M3setVertices", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, points};
         }},
        {"M3setVerticesF", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, pointsF};
         }},
        {"M3deltaVertex", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, 0, v3};
         }},
        {"M3deltaVertexF", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, 0, vf};
         }},
        {"M3deltaVertices", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, points};
         }},
        {"M3deltaVerticesF", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, pointsF};
         }},
        {"M3morphVertex", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) { return A{s, h, 0, v3, v3, 100}; }},
        {"M3morphVertexF", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) { return A{s, h, 0, vf, vf, 0.5f}; }},
        {"M3morphVertices", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, points, points, 100};
         }},
        {"M3morphVerticesF", Takes::TopologyOrMesh,
         [&](Val s, Val h, Val) {
             return A{s, h, pointsF, pointsF, 0.5f};
         }},
        {"M3listOfColorVertices", Takes::TopologyOrMesh,
         [](Val s, Val h, Val) {
             return A{s, h, 1};
         }},
        {"M3topoSetColorVertex", Takes::Topology,
         [](Val s, Val h, Val) {
             return A{s, h, 0, 1, 0x123456};
         }},
        {"M3topoGetColorVertex", Takes::Topology,
         [](Val s, Val h, Val) {
             return A{s, h, 0, 1};
         }},
        {"M3setColorVertices", Takes::TopologyOrMesh,
         [](Val s, Val h, Val) {
             return A{s, h, 1, Val::list({1, 2})};
         }},
        {"M3createMesh", Takes::Topology, sh},
        {"M3meshSetMultiTopo", Takes::Mesh,
         [&](Val s, Val h, Val) {
             return A{s, h, levels};
         }},
        {"M3meshSetMultiTopoF", Takes::Mesh,
         [&](Val s, Val h, Val) {
             return A{s, h, levelsF};
         }},
        {"M3meshGetMultiTopo", Takes::Mesh, sh},
        {"M3meshGetMultiTopoF", Takes::Mesh, sh},
        {"M3meshGetActiveTopo", Takes::Mesh, sh},
        {"M3meshSetTopology", Takes::Mesh,
         [&](Val s, Val h, Val) {
             return A{s, h, H(t_)};
         }},
        {"M3meshSetTopology", Takes::Topology,
         [&](Val s, Val h, Val) {
             return A{s, H(m_), h};
         }},
        {"M3meshGetTopology", Takes::Mesh, sh},
        {"M3meshSetType", Takes::Mesh,
         [](Val s, Val h, Val) {
             return A{s, h, 4};
         }},
        {"M3meshGetType", Takes::Mesh, sh},
        {"M3createExactModel", Takes::Mesh, sh},
        {"M3destroyExactModel", Takes::Mesh, sh},
        {"M3testExactInter", Takes::Mesh,
         [&](Val s, Val h, Val) {
             return A{s, h, H(m_)};
         }},
        {"M3testExactInter", Takes::Mesh, [&](Val s, Val h, Val) { return A{s, H(m_), h}; }},
        {"M3testExactColl", Takes::Mesh, [&](Val s, Val h, Val) { return A{s, h, H(m_), vf}; }},
        {"M3testExactColl", Takes::Mesh, [&](Val s, Val h, Val) { return A{s, H(m_), h, vf}; }},
    };
    struct Bad {
        const char* what;
        Val value;
    };
    const Bad badSessions[] = {
        {"nil session", Val::nil()},
        {"destroyed session", Val::word(destroyed_.word())},
        {"integer session", Val(3)},
        {"handle as session", H(t_)},
    };
    const Bad commonBadHandles[] = {
        {"nil handle", Val::nil()},
        {"released topology", H(releasedT_)},
        {"released mesh", H(releasedM_)},
        {"handle of a dead topology", H(forged_)},
        {"topology of another session", H(otherT_)},
        {"mesh of another session", H(otherM_)},
        {"shell", H(shell_)},
        {"integer handle", Val(5)},
        {"string handle", Val("T")},
    };
    for (const GeometryNative& n : natives) {
        const Val red = H(red_);
        for (const Bad& bad : badSessions) {
            settleAll();
            const std::string what = std::string(n.name) + ", " + bad.what;
            EXPECT_TRUE(answer(n.name, n.args(bad.value, H(t_), red)).isNil()) << what;
            expectUnchanged(what);
        }
        if (n.takes == Takes::Session) continue;
        std::vector<Bad> badHandles(std::begin(commonBadHandles), std::end(commonBadHandles));
        if (n.takes == Takes::Topology) badHandles.push_back({"mesh", H(m_)});
        if (n.takes == Takes::Mesh) badHandles.push_back({"topology", H(t_)});
        if (n.takes == Takes::TopologyOrMesh) {
            badHandles.push_back({"mesh without a topology", H(bare_)});
        }
        for (const Bad& bad : badHandles) {
            settleAll();
            const std::string what = std::string(n.name) + ", " + bad.what;
            EXPECT_TRUE(answer(n.name, n.args(S(), bad.value, red)).isNil()) << what;
            expectUnchanged(what);
        }
    }
}

}  // namespace
