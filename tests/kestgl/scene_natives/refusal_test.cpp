// Every native of the scene families refuses unusable sessions, handles and
// values the same way: it answers nil (or the answer its row names), leaves
// one word, and changes nothing. Each family is a table of rows, a native
// with its arguments; an argument that is a place is filled with a usable
// value of its kind, and in turn with each unusable one while the other
// places stay usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/light_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/shell_node.h"
#include "scene/sprite_node.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene_support.h"
#include "support/refusal_support.h"

// Each family is a namespace of its own inside refusal_rows, not an
// anonymous one: the unity build joins this file with its neighbours, and
// the families' Row and Place would clash with each other's and with theirs.
// Each opens the scene fixture's names for itself alone, so that they reach
// no neighbour that uses refusal_rows.

// ---- the tree, node, callback, animation, projection and bounding-volume
// families

namespace refusal_rows::nodes {

using namespace scene_test;

// A place marks an argument whose value refuse fills in for each call: good gives its usable
// value, bad its unusable ones. OTHER, OTHERS and CALLBACK fall to the default in bad, which gives
// none, so they are never the argument under test. A new place needs a case in good, and one in
// bad if it is to be refused.
enum Place {
    SESSION,
    NODE,              // the node under test
    NODE_OR_TOPOLOGY,  // the same, where a topology is taken too
    OTHER,             // another node, always usable
    OTHERS,            // a list of that node
    CALLBACK,          // a script function of three arguments
    NAME,              // a node's name
};

// A native with its arguments, and its answer when the node under test is
// unusable.
struct Row {
    const char* name;
    // Places and fixed values mix freely in one list. C++ has no implicit conversion from an
    // integer to an enum, so a plain 0 in a row is the script integer 0 and not SESSION, though
    // that enumerator also has the value 0.
    Args<Place> args;
    // Read only when the refused argument is NODE or NODE_OR_TOPOLOGY. A refused session or name
    // is expected to give nil whatever stands here, so the M3isFather row with 0 still wants nil
    // for a destroyed session.
    Val badNodeAnswer = Val();
};

// A native that takes two nodes has two rows, with NODE in the first position and then in the
// second. The other position holds OTHER, so a nil answer can be laid to the one argument that was
// made unusable.
const Row kTree[] = {
    {"M3getFather", {SESSION, NODE}},
    {"M3getFirstSon", {SESSION, NODE}},
    {"M3getBrother", {SESSION, NODE}},
    {"M3bigFather", {SESSION, NODE}},
    {"M3getObjType", {SESSION, NODE}},
    {"M3unLink", {SESSION, NODE}},
    {"M3isFather", {SESSION, NODE, OTHER}},
    // An unusable candidate is no ancestor.
    {"M3isFather", {SESSION, OTHER, NODE}, 0},
    {"M3link", {SESSION, NODE, OTHER}},
    {"M3link", {SESSION, OTHER, NODE}},
    {"M3listOfBigFathers", {SESSION}},
};

const Row kNodes[] = {
    {"M3delObj", {SESSION, NODE}},
    {"M3objName", {SESSION, NODE_OR_TOPOLOGY}},
    {"M3createShell", {SESSION}},
    {"M3getObj", {SESSION, NAME}},
};

const Row kCallbacks[] = {
    {"M3setH3dCB", {SESSION, NODE_OR_TOPOLOGY, 1, CALLBACK}},
    {"M3execH3dCB", {SESSION, NODE_OR_TOPOLOGY, 1, Val()}},
    {"M3getH3dCB", {SESSION, NODE_OR_TOPOLOGY, 1}},
};

// NODE moves through the node positions from row to row, and OTHER may fill two positions at once:
// in the M3applyAnimKey2 rows the one handle a_ stands in both of the remaining ones.
const Row kAnimationKeys[] = {
    {"M3setAnimKey", {SESSION, NODE, 0}},
    {"M3setAnimKeyF", {SESSION, NODE, 0.0f}},
    {"M3setAnimKey2", {SESSION, NODE, 0, 0, 0}},
    {"M3setAnimKey2F", {SESSION, NODE, 0.0f, 0.0f, 0.0f}},
    {"M3applyAnimKey", {SESSION, NODE, OTHER, 0, -1}},
    {"M3applyAnimKey", {SESSION, OTHER, NODE, 0, -1}},
    {"M3applyAnimKeyF", {SESSION, NODE, OTHER, 0.0f, -1}},
    {"M3applyAnimKeyF", {SESSION, OTHER, NODE, 0.0f, -1}},
    {"M3applyAnimKey2", {SESSION, NODE, OTHER, OTHER, 0, 0, 0, -1}},
    {"M3applyAnimKey2", {SESSION, OTHER, NODE, OTHER, 0, 0, 0, -1}},
    {"M3applyAnimKey2", {SESSION, OTHER, OTHER, NODE, 0, 0, 0, -1}},
    {"M3applyAnimKey2F", {SESSION, OTHER, OTHER, NODE, 0.0f, 0.0f, 0.0f, -1}},
    {"M3getAnimLength", {SESSION, NODE}},
};

const Row kProjection[] = {
    {"M3calcProj", {SESSION, NODE, OTHER}},
    {"M3calcProj", {SESSION, OTHER, NODE}},
    {"M3calcProjF", {SESSION, OTHER, NODE}},
    {"M3areMeshesCulled", {SESSION, NODE, OTHERS}},
    {"M3isMeshCulledByOthers", {SESSION, NODE, OTHERS}},
};

// Both objects of a test are checked.
const Row kBoundingVolumes[] = {
    {"M3createSphere", {SESSION, 100}},
    {"M3createObb", {SESSION, Val::tuple({100, 100, 100})}},
    {"M3calcObb", {SESSION, NODE}},
    {"M3firstRadius", {SESSION, NODE}},
    {"M3testInter", {SESSION, NODE, OTHER}},
    {"M3testInter", {SESSION, OTHER, NODE}},
    {"M3testColl", {SESSION, NODE, OTHER, Val::tuple({100, 0, 0}), 0}},
    {"M3testColl", {SESSION, OTHER, NODE, Val::tuple({100, 0, 0}), 0}},
    {"M3testCollF", {SESSION, NODE, OTHER, Val::tuple({1.0f, 0.0f, 0.0f}), 0.0f}},
    {"M3testCollF", {SESSION, OTHER, NODE, Val::tuple({1.0f, 0.0f, 0.0f}), 0.0f}},
};

// Holds two live sessions, a destroyed one, and a handle for each way a node argument can be
// unusable. The frame tests further down derive from it, so a change to its tree or handles
// reaches their snapshots too.
class Refusals : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // b_ hangs below a_, so the recorded shape has a father and a son in it. A refused
        // M3unLink or M3link that still moved a node would alter that text.
        a_ = shell("A");
        b_ = shell("B", &a_);
        topology_ = std::make_unique<TopologyStandIn>();
        topology_->SetName("T");
        t_ = handleFor(topology_.get());

        // x_ is alive and of the right kind, but its session is not the one passed in the calls.
        // It fails on ownership alone, which a check of liveness would miss.
        other_ = newSession();
        x_ = shell("X", nullptr, &other_);

        // The Root keeps the session's word after M3destroy, so a session handle that was once
        // good can still be passed as an argument.
        destroyed_ = newSession();
        y_ = shell("Y", nullptr, &destroyed_);
        call("M3destroy", {Val::word(destroyed_.word())});

        // The node is deleted through the native, while r_ goes on holding its handle. That makes
        // a released handle, as distinct from the forged one below, which was never bound to its
        // object by the session.
        r_ = shell("R");
        call("M3delObj", {S(), H(r_)});

        // A handle tuple naming a node that no longer exists.
        auto* gone = new ShellNode(session());
        // The address is read before the delete, since the pointer's value may not be used
        // afterwards. Half of it goes into the tuple as an integer: an object at 4096 would be
        // given as 2048. Two nil fields follow it.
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

    // The last entry is a live handle of the right session, but of a node. It shows that a native
    // tells a session from other handles and does not merely test for something that is not nil.
    Bads unusableSessions() {
        return {
            {"nil session", Val::nil()},
            {"destroyed session", H(destroyed_)},
            {"integer session", Val(3)},
            {"handle as session", H(a_)},
        };
    }
    // The list runs through different reasons to refuse: nothing given, released, dead, foreign,
    // wrong kind of object, and no handle at all. Rows that accept a topology take the topology
    // entry out again.
    Bads unusableNodes() {
        return {
            {"nil handle", Val::nil()},
            {"released handle", H(r_)},
            {"handle of a dead object", H(forged_)},
            {"handle of another session", H(x_)},
            {"topology handle", H(t_)},
            {"integer handle", Val(5)},
            {"string handle", Val("A")},
        };
    }
    // Each refusal of each row, with its answer, every tree unchanged.
    void refuse(std::span<const Row> rows);

    Root a_, b_, t_, other_, x_, destroyed_, y_, r_, forged_;
    // Owned here and not by the session, so TearDown must free it itself, after t_ has been
    // emptied.
    std::unique_ptr<TopologyStandIn> topology_;
};

// Runs every row against every unusable value of its places. Each call is checked for its answer,
// for both sessions' trees, for their change flags, and for the live handles.
void Refusals::refuse(std::span<const Row> rows) {
    // Made once and kept in a Root for all rows, and good reads its word anew for each call. The
    // function takes three arguments, writes nil as its result and returns 0.
    Root callback(machine(),
                  machine().makeFunction(
                      3, [](tark::Machine&, const std::vector<tark::Word>&, tark::Word* r) {
                          *r = tark::NIL_VALUE;
                          return 0;
                      }));
    const Bads badSessions = unusableSessions(), badNodes = unusableNodes();
    const Bads badNames = {{"nil name", Val::nil()}, {"integer name", Val(7)}};
    // The switch names every place and has no default. The return behind it only serves the rule
    // that each path must give a value.
    auto good = [&](Place p) -> Val {
        switch (p) {
            case SESSION: return S();
            case NODE:
            case NODE_OR_TOPOLOGY: return H(b_);
            case OTHER: return H(a_);
            case OTHERS: return Val::list({H(a_)});
            case CALLBACK: return Val::word(callback.word());
            case NAME: return "A";
        }
        return Val();
    };
    // An empty list means that the place is never varied. It still gets its usable value from good
    // whenever another place of the same row is under test.
    auto bad = [&](Place p) -> Bads {
        switch (p) {
            case SESSION: return badSessions;
            case NODE: return badNodes;
            // A topology is a proper argument for these natives, so t_ is taken out; left in, it
            // would be expected to be refused.
            case NODE_OR_TOPOLOGY: return without(badNodes, H(t_));
            case NAME: return badNames;
            default: return {};
        }
    };
    // Both shapes are taken once, before the first row. A refused call that altered a tree
    // therefore fails its own check and those of the calls after it, so the first failure reported
    // is the one to look at.
    const std::string shapeBefore = shape();
    const std::string otherBefore = shapeBelow(session(other_)->worldRoot);
    for (const Row& row : rows) {
        eachRefusal(row.name, row.args, good, bad,
                    [&](Place p, const std::vector<Val>& args, const std::string& what) {
                        // The flags are cleared before each call and read after it, so a flag that
                        // is raised belongs to this call and not to the building of the fixture or
                        // to an earlier row.
                        session()->treeChanged = 0;
                        session(other_)->treeChanged = 0;
                        // The row's own answer counts for a refused node only. For M3isFather with
                        // its candidate under test, a released handle must give 0, while a nil
                        // session in the same row must give nil.
                        const bool node = p == NODE || p == NODE_OR_TOPOLOGY;
                        EXPECT_EQ(answer(row.name, args), node ? row.badNodeAnswer : Val()) << what;
                        EXPECT_EQ(shape(), shapeBefore) << what;
                        EXPECT_EQ(shapeBelow(session(other_)->worldRoot), otherBefore) << what;
                        EXPECT_EQ(session()->treeChanged, 0) << what;
                        EXPECT_EQ(session(other_)->treeChanged, 0) << what;
                        // A refused M3delObj must leave the handles of living objects bound, x_ of
                        // the other session among them. r_ is left out because SetUp released it.
                        for (const Root* h : {&a_, &b_, &t_, &x_})
                            EXPECT_FALSE(released(*h)) << what;
                    });
    }
}

TEST_F(Refusals, TreeNatives) { refuse(kTree); }
TEST_F(Refusals, NodeNatives) { refuse(kNodes); }
TEST_F(Refusals, CallbackNatives) { refuse(kCallbacks); }
TEST_F(Refusals, AnimationKeyNatives) { refuse(kAnimationKeys); }
TEST_F(Refusals, ProjectionAndOcclusionNatives) { refuse(kProjection); }
TEST_F(Refusals, BoundingVolumeNatives) { refuse(kBoundingVolumes); }

}  // namespace refusal_rows::nodes

// ---- the geometry families: topologies, faces, polygon lists, vertices,
// vertex colours, meshes and exact models

namespace refusal_rows::geometry {

using namespace scene_test;

// TOPOLOGY and THE_TOPOLOGY get the same usable handle, as do MESH and THE_MESH. They differ in
// bad, which gives unusable values only for the ones under test; the THE_ places and the levels
// are never varied.
enum Place {
    SESSION,
    TOPOLOGY,          // the topology under test
    MESH,              // the mesh under test
    TOPOLOGY_OR_MESH,  // either, where a mesh stands for its topology
    RED,               // the material "red"
    THE_TOPOLOGY,      // the session's filled topology, always usable
    THE_MESH,          // the mesh of that topology, always usable
    LEVELS,            // detail levels of that topology
    LEVELS_F,
};

struct Row {
    const char* name;
    Args<Place> args;
};

// Shared values stand above the tables that copy them. Objects at namespace scope in one file are
// initialised from top to bottom, so a table moved above these would copy values that are not
// built yet.
const Val kV3 = Val::tuple({1, 2, 3});
const Val kVF = Val::tuple({1.0f, 2.0f, 3.0f});
const Val kPoints = Val::list({kV3, kV3});
const Val kPointsF = Val::list({kVF, kVF});
const Val kPolygons = Val::list({Val::tuple({Val(), Val::list({kV3, kV3, kV3})})});
const Val kUvs = Val::tuple({Val::tuple({0, 0}), Val::tuple({255, 0}), Val::tuple({0, 255})});

const Row kTopologies[] = {
    {"M3listALLtopos", {SESSION}},        {"M3getTopo", {SESSION, ""}},
    {"M3createTopo", {SESSION}},          {"M3cleanTopo", {SESSION, TOPOLOGY}},
    {"M3topoCount", {SESSION, TOPOLOGY}},
};

// Face 0 and vertex indices up to 3 exist, because the usable topology has two faces and four
// vertices. The fixed arguments are in range, so a nil answer is not owed to an index.
const Row kFaces[] = {
    {"M3topoAddFace", {SESSION, TOPOLOGY, Val::tuple({0, 1, 2}), kUvs, Val(), RED}},
    {"M3topoAddFaceF", {SESSION, TOPOLOGY, Val::tuple({0, 1, 2}), kUvs, kUvs, RED}},
    {"M3setFaceVertRef", {SESSION, TOPOLOGY, 0, Val::tuple({0, 1, 3})}},
    {"M3getFaceVertRef", {SESSION, TOPOLOGY, 0}},
    {"M3setFaceMaterial", {SESSION, TOPOLOGY, 0, RED}},
    {"M3getFaceMaterial", {SESSION, TOPOLOGY, 0}},
    {"M3setFaceTexCoord", {SESSION, TOPOLOGY, 0, 1, kUvs}},
    {"M3setFaceTexCoordF", {SESSION, TOPOLOGY, 0, 2, kUvs}},
    {"M3getFaceTexCoord", {SESSION, TOPOLOGY, 0, 1}},
    {"M3getFaceTexCoordF", {SESSION, TOPOLOGY, 0, 1}},
};

const Row kPolygonLists[] = {
    {"M3listOfPolygons", {SESSION, TOPOLOGY_OR_MESH}},
    {"M3listOfPolygonsF", {SESSION, TOPOLOGY_OR_MESH}},
    {"M3setPolygons", {SESSION, TOPOLOGY_OR_MESH, kPolygons}},
    {"M3setPolygonsF", {SESSION, TOPOLOGY_OR_MESH, kPolygons}},
    {"M3deltaPolygons", {SESSION, TOPOLOGY_OR_MESH, kPolygons}},
    {"M3deltaPolygonsF", {SESSION, TOPOLOGY_OR_MESH, kPolygons}},
    {"M3morphPolygons", {SESSION, TOPOLOGY_OR_MESH, kPolygons, kPolygons, 100}},
    {"M3morphPolygonsF", {SESSION, TOPOLOGY_OR_MESH, kPolygons, kPolygons, 0.5f}},
};

const Row kVertices[] = {
    {"M3topoAddVertex", {SESSION, TOPOLOGY, kV3}},
    {"M3topoAddVertexF", {SESSION, TOPOLOGY, kVF}},
    {"M3topoAddVertices", {SESSION, TOPOLOGY, kPoints}},
    {"M3topoAddVerticesF", {SESSION, TOPOLOGY, kPointsF}},
    {"M3listOfVertices", {SESSION, TOPOLOGY_OR_MESH}},
    {"M3listOfVerticesF", {SESSION, TOPOLOGY_OR_MESH}},
    {"M3topoSetVertex", {SESSION, TOPOLOGY, 0, kV3}},
    {"M3topoSetVertexF", {SESSION, TOPOLOGY, 0, kVF}},
    {"M3topoGetVertex", {SESSION, TOPOLOGY, 0}},
    {"M3topoGetVertexF", {SESSION, TOPOLOGY, 0}},
    {"M3setVertices", {SESSION, TOPOLOGY_OR_MESH, kPoints}},
    {"M3setVerticesF", {SESSION, TOPOLOGY_OR_MESH, kPointsF}},
    {"M3deltaVertex", {SESSION, TOPOLOGY_OR_MESH, 0, kV3}},
    {"M3deltaVertexF", {SESSION, TOPOLOGY_OR_MESH, 0, kVF}},
    {"M3deltaVertices", {SESSION, TOPOLOGY_OR_MESH, kPoints}},
    {"M3deltaVerticesF", {SESSION, TOPOLOGY_OR_MESH, kPointsF}},
    {"M3morphVertex", {SESSION, TOPOLOGY_OR_MESH, 0, kV3, kV3, 100}},
    {"M3morphVertexF", {SESSION, TOPOLOGY_OR_MESH, 0, kVF, kVF, 0.5f}},
    {"M3morphVertices", {SESSION, TOPOLOGY_OR_MESH, kPoints, kPoints, 100}},
    {"M3morphVerticesF", {SESSION, TOPOLOGY_OR_MESH, kPointsF, kPointsF, 0.5f}},
};

const Row kVertexColours[] = {
    {"M3listOfColorVertices", {SESSION, TOPOLOGY_OR_MESH, 1}},
    {"M3topoSetColorVertex", {SESSION, TOPOLOGY, 0, 1, 0x123456}},
    {"M3topoGetColorVertex", {SESSION, TOPOLOGY, 0, 1}},
    {"M3setColorVertices", {SESSION, TOPOLOGY_OR_MESH, 1, Val::list({1, 2})}},
};

// M3meshSetTopology takes a mesh and a topology, so it has a row for each: one varies the mesh
// with the topology kept usable, the other the reverse.
const Row kMeshes[] = {
    {"M3createMesh", {SESSION, TOPOLOGY}},
    {"M3meshSetMultiTopo", {SESSION, MESH, LEVELS}},
    {"M3meshSetMultiTopoF", {SESSION, MESH, LEVELS_F}},
    {"M3meshGetMultiTopo", {SESSION, MESH}},
    {"M3meshGetMultiTopoF", {SESSION, MESH}},
    {"M3meshGetActiveTopo", {SESSION, MESH}},
    {"M3meshSetTopology", {SESSION, MESH, THE_TOPOLOGY}},
    {"M3meshSetTopology", {SESSION, THE_MESH, TOPOLOGY}},
    {"M3meshGetTopology", {SESSION, MESH}},
    {"M3meshSetType", {SESSION, MESH, 4}},
    {"M3meshGetType", {SESSION, MESH}},
};

const Row kExactModels[] = {
    {"M3createExactModel", {SESSION, MESH}},
    {"M3destroyExactModel", {SESSION, MESH}},
    {"M3testExactInter", {SESSION, MESH, THE_MESH}},
    {"M3testExactInter", {SESSION, THE_MESH, MESH}},
    {"M3testExactColl", {SESSION, MESH, THE_MESH, kVF}},
    {"M3testExactColl", {SESSION, THE_MESH, MESH, kVF}},
};

// Gives both sessions a material, a filled topology and a mesh on it. The handles of the second
// session thus match the first in kind and content, and only their session is wrong.
class GeometryRefusals : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_EQ(answer("M3loadString", {S(), "material red {\ncolor ff0000\n}\n", Val()}),
                  Val(0));
        // The loader returns a status and no handle, so the handle of the loaded material is
        // looked up in the session's material table by the object's address.
        red_ = Root(machine(), tark::BlockRef(findHandle(&machine(), table(s3d_, kS3DMaterials),
                                                         session()->materials[0])));
        t_ = filledTopology(s3d_);
        m_ = call("M3createMesh", {S(), H(t_)}).value;
        // expectUnchanged later wants hasExactModel to be 1, so a refused M3destroyExactModel that
        // still removed the model would be caught.
        ASSERT_EQ(answer("M3createExactModel", {S(), H(m_)}), Val(0));
        shell_ = shell("S");

        // The text and calls are the same as for the first session. Whatever refuses otherT_ or
        // otherM_ must therefore look at which session they belong to, since their kind and
        // contents give no reason.
        other_ = newSession();
        ASSERT_EQ(answer("M3loadString",
                         {Val::word(other_.word()), "material red {\ncolor ff0000\n}\n", Val()}),
                  Val(0));
        otherT_ = filledTopology(other_);
        otherM_ = call("M3createMesh", {Val::word(other_.word()), H(otherT_)}).value;
        destroyed_ = newSession();
        call("M3destroy", {Val::word(destroyed_.word())});

        releasedT_ = call("M3createTopo", {S()}).value;
        // The handle is unbound directly in the node table instead of by a native, which yields a
        // released topology handle without relying on any of the natives under test.
        unbindHandle(&machine(), nodes(), HandleOf(releasedT_.word()));
        // This mesh, like bare_ below, gets a topology of its own. If it were built on t_, the
        // reference count of t_ would no longer be the 1 that expectUnchanged asks for.
        releasedM_ = call("M3createMesh", {S(), H(filledTopology(s3d_))}).value;
        call("M3delObj", {S(), H(releasedM_)});
        bare_ = call("M3createMesh", {S(), H(filledTopology(s3d_))}).value;
        // After this change of type bare_ serves as the mesh without a topology. It is tried where
        // a mesh may stand for its topology, and must then be refused.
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
        // The session is a parameter because SetUp fills topologies in both sessions. The calls go
        // through the natives, so handles and counts come about as they would for a script.
        const Val sv = Val::word(s.word());
        Root t = call("M3createTopo", {sv}).value;
        // The material must come from the table of the same session as the topology. If the
        // session has no material yet, a null object is looked up instead of reading past the end
        // of an empty list.
        Root mat(machine(), tark::BlockRef(findHandle(&machine(), table(s, kS3DMaterials),
                                                      this->session(s)->materials.count
                                                          ? this->session(s)->materials[0]
                                                          : nullptr)));
        call("M3topoAddVertices",
             {sv, H(t),
              Val::list({Val::tuple({0, 0, 0}), Val::tuple({100, 0, 0}), Val::tuple({0, 100, 0}),
                         Val::tuple({100, 100, 0})})});
        // The two faces are (0, 1, 2) and (0, 1, 3), which share an edge. The second needs the
        // fourth vertex, so the vertices have to be added before this loop.
        for (int f = 0; f < 2; f++) {
            call("M3topoAddFace", {sv, H(t), Val::tuple({0, 1, 2 + f}), kUvs, Val(), H(mat)});
        }
        return t;
    }
    // The cast is not checked. The handle must name a topology, or the fields read through the
    // result would belong to some other object.
    Topology* topo(const Root& h) { return reinterpret_cast<Topology*>(object(h)); }
    // Every topology's flags down, the sessions' bytes down.
    void settleAll() {
        // Building the fixture through the natives may itself raise flags, so all of them are put
        // into a known state just before each refused call. Both sessions are settled, since a
        // foreign handle could lead a native into the other one.
        for (const Root* s : {&s3d_, &other_}) {
            for (Topology* t : session(*s)->topologies) {
                t->geometryDirty = t->groupingDirty = 0;
                // This flag rests at 1 while the others rest at 0. A call that clears it is thus
                // seen just as well as one that raises a dirty flag.
                t->isStatic = 1;
            }
            session(*s)->topologiesChanged = session(*s)->treeChanged = 0;
        }
    }
    // The check after each refused call: first the flags that settleAll put down, for every
    // topology of both sessions, then the contents of the main objects. It is only meaningful when
    // settleAll ran right before the call.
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
        // These numbers come from filledTopology, four vertices and two faces, and from SetUp,
        // which builds one mesh on each of the two. Changing either place means changing the
        // numbers here.
        for (const Root* t : {&t_, &otherT_}) {
            EXPECT_EQ(topo(*t)->vertexCount, 4) << what;
            EXPECT_EQ(topo(*t)->faceCount, 2) << what;
            EXPECT_EQ(topo(*t)->referenceCount, 1) << what;
        }
        // Of the topologies checked here only t_ was given an exact model, so otherT_ is not asked
        // for one.
        EXPECT_EQ(topo(t_)->hasExactModel, 1) << what;
        EXPECT_EQ(reinterpret_cast<MeshNode*>(object(m_))->activeTopology, topo(t_)) << what;
        EXPECT_EQ(reinterpret_cast<MeshNode*>(object(m_))->clickable, 1) << what;
        // bare_ is in this list because it is passed as an unusable argument although its own
        // handle is live. Refusing it must not release it.
        for (const Root* h : {&t_, &m_, &otherT_, &otherM_, &bare_}) {
            EXPECT_FALSE(released(*h)) << what;
        }
    }

    // Each refusal of each row answered nil, nothing changed.
    void refuse(std::span<const Row> rows);

    Root red_, t_, m_, shell_, other_, otherT_, otherM_, destroyed_, releasedT_, releasedM_, bare_,
        forged_;
};

// Every refusal in these families is expected to be nil, so the rows carry no answer of their own.
// The failure text names the call and the unusable value.
void GeometryRefusals::refuse(std::span<const Row> rows) {
    const Bads badSessions = {
        {"nil session", Val::nil()},
        {"destroyed session", Val::word(destroyed_.word())},
        {"integer session", Val(3)},
        {"handle as session", H(t_)},
    };
    // One list serves topology and mesh places alike, as everything in it is wrong for both. What
    // is wrong for only one of them is added in bad.
    const Bads badHandles = {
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
    // TOPOLOGY_OR_MESH gets the topology as its usable value. Mesh handles reach that place only
    // as unusable ones: released, foreign, or without a topology.
    auto good = [&](Place p) -> Val {
        switch (p) {
            case SESSION: return S();
            case TOPOLOGY:
            case TOPOLOGY_OR_MESH:
            case THE_TOPOLOGY: return H(t_);
            case MESH:
            case THE_MESH: return H(m_);
            case RED: return H(red_);
            case LEVELS: return Val::list({Val::tuple({H(t_), 100})});
            case LEVELS_F: return Val::list({Val::tuple({H(t_), 100.0f})});
        }
        return Val();
    };
    // The live mesh is an error where a topology is wanted, and the live topology where a mesh is
    // wanted. Where either will do, both are left out and only the mesh without a topology is
    // added.
    auto bad = [&](Place p) -> Bads {
        switch (p) {
            case SESSION: return badSessions;
            case TOPOLOGY: return plus(badHandles, {{"mesh", H(m_)}});
            case MESH: return plus(badHandles, {{"topology", H(t_)}});
            case TOPOLOGY_OR_MESH: return plus(badHandles, {{"mesh without a topology", H(bare_)}});
            default: return {};
        }
    };
    for (const Row& row : rows) {
        eachRefusal(row.name, row.args, good, bad,
                    [&](Place, const std::vector<Val>& args, const std::string& what) {
                        // The settling comes before every single call and not once per row, so
                        // that a flag raised by one unusable value is not blamed on the next.
                        settleAll();
                        EXPECT_TRUE(answer(row.name, args).isNil()) << what;
                        expectUnchanged(what);
                    });
    }
}

TEST_F(GeometryRefusals, TopologyNatives) { refuse(kTopologies); }
TEST_F(GeometryRefusals, FaceNatives) { refuse(kFaces); }
TEST_F(GeometryRefusals, PolygonListNatives) { refuse(kPolygonLists); }
TEST_F(GeometryRefusals, VertexNatives) { refuse(kVertices); }
TEST_F(GeometryRefusals, VertexColourNatives) { refuse(kVertexColours); }
TEST_F(GeometryRefusals, MeshNatives) { refuse(kMeshes); }
TEST_F(GeometryRefusals, ExactModelNatives) { refuse(kExactModels); }

}  // namespace refusal_rows::geometry

// ---- transforms, world frames, cameras, relative frames, conversions and
// interpolation: the same refusals, and refused values. Nothing a refused
// call could touch changes: not even a dirty local matrix gets rebuilt.

namespace refusal_rows::frames {

using namespace scene_test;

// One usable node can do for NODE but not for CAMERA or GEOMETRY, which need an object of the
// right kind. They are separate places so that usable and bad can treat a shell as a refusal
// there.
enum Place {
    SESSION,
    NODE,              // the node under test
    NODE_OR_TOPOLOGY,  // the same, where a topology is taken too
    CAMERA,            // the same, where only a camera is the right kind
    GEOMETRY,          // the same, where only a topology or a mesh with one is
    OTHER,             // another node, always usable
    VALUE,             // the value under test
};

// A native with its arguments, the value of a call that is not refused, and
// the values refused with nil.
struct Row {
    const char* name;
    Args<Place> args;
    // Used when the row has a VALUE among its places, and otherwise never read. It must be a value
    // the native answers, because refuse makes each call once more with usable arguments at the
    // end.
    Val value = Val();
    std::vector<Val> badValues = {};
};

// A call that takes no session, refused for its values alone.
struct Call {
    const char* name;
    std::vector<Val> args;
};

const Val kI3 = Val::tuple({1, 2, 3});
const Val kF3 = Val::tuple({1.0f, 2.0f, 3.0f});
const Val kPair = Val::tuple({100, 200});
const Val kPairF = Val::tuple({100.0f, 200.0f});
// Triples refused: nil, the integer -1 (nil as tuples are tested), a pair, a
// number; pairs likewise.
const std::vector<Val> kBadTriples = {Val::nil(), Val(-1), kPair, Val(7)};
// Each list holds the other's usable shape: a triple is refused where a pair is due and a pair
// where a triple is due. Both thereby test the number of fields and not just that a tuple was
// given.
const std::vector<Val> kBadPairs = {Val::nil(), Val(-1), kI3, Val(7)};

// The setters and their twins share the lists of bad values but not the usable ones, which are
// integers for one and floats for the other. The scale takes a single number, so it has lists of
// its own: a triple is refused there, and for the float twin only nil is tried.
const Row kTransforms[] = {
    {"M3setObjRange", {SESSION, NODE, VALUE}, kPair, kBadPairs},
    {"M3setObjRangeF", {SESSION, NODE, VALUE}, kPairF, kBadPairs},
    {"M3getObjRange", {SESSION, NODE}},
    {"M3getObjRangeF", {SESSION, NODE}},
    {"M3setObjVec", {SESSION, NODE, VALUE}, kI3, kBadTriples},
    {"M3setObjVecF", {SESSION, NODE, VALUE}, kF3, kBadTriples},
    {"M3getObjVec", {SESSION, NODE}},
    {"M3getObjVecF", {SESSION, NODE}},
    {"M3setObjAng", {SESSION, NODE, VALUE}, kI3, kBadTriples},
    {"M3setObjAngF", {SESSION, NODE, VALUE}, kF3, kBadTriples},
    {"M3getObjAng", {SESSION, NODE}},
    {"M3getObjAngF", {SESSION, NODE}},
    {"M3setObjScale", {SESSION, NODE, VALUE}, 50, {Val::nil(), Val(-1), kI3}},
    {"M3setObjScaleF", {SESSION, NODE, VALUE}, 0.5f, {Val::nil()}},
    {"M3getObjScale", {SESSION, NODE}},
    {"M3getObjScaleF", {SESSION, NODE}},
    {"M3movObj", {SESSION, NODE, VALUE}, kI3, kBadTriples},
    {"M3movObjF", {SESSION, NODE, VALUE}, kF3, kBadTriples},
    {"M3rotateObj", {SESSION, NODE, VALUE}, kI3, kBadTriples},
    {"M3rotateObjF", {SESSION, NODE, VALUE}, kF3, kBadTriples},
    {"M3movObjExt", {SESSION, NODE, VALUE}, kI3, kBadTriples},
    {"M3movObjExtF", {SESSION, NODE, VALUE}, kF3, kBadTriples},
    {"M3rotateObjExt", {SESSION, NODE, VALUE}, kI3, kBadTriples},
    {"M3rotateObjExtF", {SESSION, NODE, VALUE}, kF3, kBadTriples},
};

const Row kWorldFrames[] = {
    {"M3calcMat", {SESSION, NODE}},
    {"M3getObjVecRender", {SESSION, NODE}},
    {"M3getObjVecRenderF", {SESSION, NODE}},
    {"M3getObjMatrixRender", {SESSION, NODE}},
    {"M3getObjMatrixRenderF", {SESSION, NODE}},
};

const Row kCameras[] = {
    {"M3getCamera", {SESSION, CAMERA}},
    {"M3setCamera",
     {SESSION, CAMERA, VALUE},
     Val::tuple({kPair, kPair, kI3}),
     {Val::nil(), Val(-1), kPair}},
};

// The vector rows go one level deeper than the shared lists: a triple of the right length with a
// nil field, such as (1, nil, 3), must be refused as a whole.
const Row kRelativeFrames[] = {
    {"M3calcPosRef", {SESSION, NODE, OTHER}},
    {"M3calcPosRef", {SESSION, OTHER, NODE}},
    {"M3calcPosRefF", {SESSION, NODE, OTHER}},
    {"M3calcPosRefF", {SESSION, OTHER, NODE}},
    {"M3getGlobalVec",
     {SESSION, NODE, VALUE},
     kI3,
     {Val::nil(), Val(-1), kPair, Val::tuple({1, Val(), 3})}},
    {"M3getGlobalVecF",
     {SESSION, NODE, VALUE},
     kF3,
     {Val::nil(), kPair, Val::tuple({1.0f, 2.0f, Val()})}},
    {"M3getRadius", {SESSION, GEOMETRY}},
    {"M3getRadiusF", {SESSION, GEOMETRY}},
};

// Each conversion has the varied handle first as the frame in one position and then in the other,
// with a_ opposite it. A check made on only one of the two frames would fail one row of the pair.
const Row kConversions[] = {
    {"M3convVrt", {SESSION, NODE_OR_TOPOLOGY, OTHER, VALUE}, kI3, kBadTriples},
    {"M3convVrt", {SESSION, OTHER, NODE_OR_TOPOLOGY, VALUE}, kI3, kBadTriples},
    {"M3convVrtF", {SESSION, NODE_OR_TOPOLOGY, OTHER, VALUE}, kF3, kBadTriples},
    {"M3convVrtF", {SESSION, OTHER, NODE_OR_TOPOLOGY, VALUE}, kF3, kBadTriples},
    {"M3convVec", {SESSION, NODE_OR_TOPOLOGY, OTHER, VALUE}, kI3, kBadTriples},
    {"M3convVec", {SESSION, OTHER, NODE_OR_TOPOLOGY, VALUE}, kI3, kBadTriples},
    {"M3convVecF", {SESSION, NODE_OR_TOPOLOGY, OTHER, VALUE}, kF3, kBadTriples},
    {"M3convVecF", {SESSION, OTHER, NODE_OR_TOPOLOGY, VALUE}, kF3, kBadTriples},
    {"M3distance", {SESSION, NODE, OTHER}},
    {"M3distance", {SESSION, OTHER, NODE}},
};

const Val kRows = Val::tuple({kI3, kI3, kI3});

// The rows go down the levels of a matrix: nothing at all, two rows instead of three, a nil row, a
// nil number in a row. The matrix made of kRows has three entries at each level, but its innermost
// entries are triples where numbers belong.
const Call kAnglesWithoutASession[] = {
    {"M3angularFromMatrix", {Val::nil()}},
    {"M3angularFromMatrix", {Val(-1)}},
    {"M3angularFromMatrix", {Val::tuple({kI3, kI3})}},
    {"M3angularFromMatrix", {Val::tuple({kI3, Val(), kI3})}},
    {"M3angularFromMatrix", {Val::tuple({kI3, Val::tuple({1, Val(), 3}), kI3})}},
    {"M3angularFromMatrixF", {Val::nil()}},
    {"M3angularFromMatrixF", {Val::tuple({kRows, kRows, kRows})}},
    {"M3angularTarget", {Val::nil(), kI3}},
    {"M3angularTarget", {kI3, Val(-1)}},
    {"M3angularTarget", {kI3, Val::tuple({1, 2, Val()})}},
    {"M3angularTarget", {Val::tuple({1, 2}), kI3}},
    {"M3angularTargetF", {Val::tuple({1.0f, Val(), 3.0f}), kI3}},
};

const Call kInterpolation[] = {
    {"M3interpVec", {Val::nil(), kI3, 0}},         {"M3interpVec", {kI3, Val(-1), 0}},
    {"M3interpVec", {kI3, Val::tuple({1, 2}), 0}}, {"M3interpVecF", {Val::nil(), kI3, 0.5f}},
    {"M3interpAng", {kI3, Val::nil(), 0}},         {"M3interpAngF", {Val(-1), kI3, 0.5f}},
};

// What a refused frame native could have changed, for the nodes it was given.
struct FrameSnapshot {
    // Holds both the local placement and the world values derived from it, along with the dirty
    // flag. A refused call that rebuilt a matrix shows in the flag or the world values even if
    // position, angles and scale stay as they were.
    struct Node {
        KVector3 position, angles;
        float scale;
        std::uint8_t dirty;
        float nearRange, farRange;
        KMatrix world;
        KVector3 worldPosition;
        float worldScale;
    };
    std::vector<Node> nodes;
    int focalX, focalY, width, height;
    float nearDistance, fogStart, farDistance;
    SceneNode* lastRendered;
    std::uint8_t treeChanged;

    // Floats are compared exactly and without a tolerance, as nothing should have been written at
    // all. A field that is no number would differ even from itself, so the fixture must give the
    // nodes ordinary values.
    bool operator==(const FrameSnapshot& o) const {
        auto same = [](const KVector3& a, const KVector3& b) {
            return a.x == b.x && a.y == b.y && a.z == b.z;
        };
        // The sizes are compared first because the loop indexes both lists by the length of this
        // one.
        if (nodes.size() != o.nodes.size()) return false;
        for (std::size_t i = 0; i < nodes.size(); i++) {
            const Node &a = nodes[i], &b = o.nodes[i];
            if (!same(a.position, b.position) || !same(a.angles, b.angles) || a.scale != b.scale ||
                a.dirty != b.dirty || a.nearRange != b.nearRange || a.farRange != b.farRange ||
                !same(a.worldPosition, b.worldPosition) || a.worldScale != b.worldScale) {
                return false;
            }
            for (int k = 0; k < 16; k++) {
                if (a.world.m[k] != b.world.m[k]) return false;
            }
        }
        return focalX == o.focalX && focalY == o.focalY && width == o.width && height == o.height &&
               nearDistance == o.nearDistance && fogStart == o.fogStart &&
               farDistance == o.farDistance && lastRendered == o.lastRendered &&
               treeChanged == o.treeChanged;
    }
};

// Takes over the sessions and unusable handles of the node tests and adds a camera, a bare mesh
// and a topology. Its refuse overloads hide the inherited one, so the tables given to it must use
// the rows or calls of this namespace.
class FrameRefusals : public nodes::Refusals {
protected:
    void SetUp() override {
        nodes::Refusals::SetUp();
        // The camera hangs below a_ and the mesh below b_, which is itself below a_. A world
        // matrix computed for either would involve its fathers, and the snapshot records those as
        // well.
        cam_ = adopt(new CameraNode(session()), &a_);
        auto* c = static_cast<CameraNode*>(object(cam_));
        c->focalX = c->focalY = 100;
        c->viewportWidth = c->viewportHeight = 200;
        c->nearDistance = 0.1f;
        c->farDistance = 50.0f;
        mesh_ = adopt(new MeshNode(session()), &b_);
        Topology* geometry = new Topology(session(), 1, 0);
        session()->topologies.Append(geometry);
        geometry_ = handleFor(geometry);
        // Placed away from the origin and left dirty, so a refused call that
        // computed a world matrix would show.
        for (const Root* h : {&a_, &b_, &cam_, &mesh_, &x_}) {
            NodeTransform& t = object(*h)->transform;
            t.position.SetCoord(1.0f, 2.0f, 3.0f);
            t.angles.SetCoord(10.0f, 20.0f, 30.0f);
            t.scale = 2.0f;
            t.dirty = 1;
            // Set away from zero so that a refused M3setObjRange that cleared or replaced the
            // range would show in the snapshot.
            object(*h)->nearRangeSquared = 4.0f;
        }
        // Cleared last, since the building above may have raised it. With 0 recorded in the
        // snapshot, a refused call that raises the flag makes a difference.
        session()->treeChanged = 0;
    }
    // The handles added by this class are emptied before the base class takes down the sessions
    // and the machine side that they refer to.
    void TearDown() override {
        cam_ = Root();
        mesh_ = Root();
        geometry_ = Root();
        nodes::Refusals::TearDown();
    }
    // The nodes are read in a fixed order, so entry i of two snapshots is the same node. x_
    // belongs to the other session and is included because its handle is among the refused
    // arguments.
    FrameSnapshot snapshot() {
        FrameSnapshot s;
        for (const Root* h : {&a_, &b_, &cam_, &mesh_, &x_}) {
            const SceneNode* n = object(*h);
            s.nodes.push_back({n->transform.position, n->transform.angles, n->transform.scale,
                               n->transform.dirty, n->nearRangeSquared, n->farRangeSquared,
                               n->worldMatrix, n->worldPosition, n->worldScale});
        }
        const auto* c = static_cast<CameraNode*>(object(cam_));
        s.focalX = c->focalX;
        s.focalY = c->focalY;
        s.width = c->viewportWidth;
        s.height = c->viewportHeight;
        s.nearDistance = c->nearDistance;
        s.fogStart = c->fogStart;
        s.farDistance = c->farDistance;
        s.lastRendered = session()->lastRenderedRoot;
        s.treeChanged = session()->treeChanged;
        return s;
    }

    // The usable value of a place in a row.
    Val usable(const Row& row, Place p);
    // Each refusal of each row answered nil, nothing changed; then each row
    // with usable arguments answered.
    void refuse(std::span<const Row> rows);
    void refuse(std::span<const Call> calls);

    Root cam_, mesh_, geometry_;
};

// Kept as a method because refuse needs it twice: to fill the places not under test, and later to
// build the calls that must be answered.
Val FrameRefusals::usable(const Row& row, Place p) {
    switch (p) {
        case SESSION: return S();
        case NODE:
        case NODE_OR_TOPOLOGY: return H(b_);
        case CAMERA: return H(cam_);
        // The topology itself is given and not the mesh, because mesh_ has none and counts among
        // the unusable values of this place.
        case GEOMETRY: return H(geometry_);
        case OTHER: return H(a_);
        case VALUE: return row.value;
    }
    return Val();
}

// Works in two passes. The first makes every refused call and compares the state with one snapshot
// taken at the start; the second makes each row's call with usable arguments and wants an answer.
void FrameRefusals::refuse(std::span<const Row> rows) {
    const Bads badSessions = unusableSessions(), badNodes = unusableNodes();
    const FrameSnapshot before = snapshot();
    for (const Row& row : rows) {
        // Both lambdas are made anew for each row, because the usable and the refused values of
        // VALUE are the row's own.
        auto good = [&](Place p) { return usable(row, p); };
        auto bad = [&](Place p) -> Bads {
            switch (p) {
                case SESSION: return badSessions;
                case NODE: return badNodes;
                case NODE_OR_TOPOLOGY: return without(badNodes, H(t_));
                // A shell is the wrong kind of node; for a geometry so are a
                // mesh without a topology and a camera.
                case CAMERA: return plus(badNodes, {{"a shell", H(a_)}});
                case GEOMETRY:
                    return plus(without(badNodes, H(t_)), {{"a shell", H(a_)},
                                                           {"a mesh without a topology", H(mesh_)},
                                                           {"a camera", H(cam_)}});
                // The text of the value goes into the label, so a failure tells a refused nil from
                // a refused -1 or pair. A row without bad values yields an empty list and the
                // place is not varied.
                case VALUE: {
                    Bads values;
                    for (const Val& v : row.badValues) values.push_back({"value " + v.str(), v});
                    return values;
                }
                case OTHER: return {};
            }
            return {};
        };
        eachRefusal(row.name, row.args, good, bad,
                    [&](Place, const std::vector<Val>& args, const std::string& what) {
                        EXPECT_TRUE(answer(row.name, args).isNil()) << what;
                        EXPECT_TRUE(snapshot() == before) << what;
                    });
    }
    // The same calls with usable arguments are answered: the refusals above
    // came from the arguments under test.
    for (const Row& row : rows) {
        // This pass must stay behind the whole first one. Its setters do change the nodes, so a
        // single usable M3setObjVec among the refusals would make every later comparison with the
        // snapshot fail.
        const std::vector<Val> args = usableArgs(row.args, [&](Place p) { return usable(row, p); });
        EXPECT_FALSE(answer(row.name, args).isNil()) << row.name;
    }
}

// These natives get no session and no handle, only values, so each entry is one finished call. The
// scene is compared all the same, which shows that a call without a session does not reach into
// one.
void FrameRefusals::refuse(std::span<const Call> calls) {
    const FrameSnapshot before = snapshot();
    for (const Call& c : calls) {
        const std::string what = std::string(c.name) + " " + Val::tuple(c.args).str();
        EXPECT_TRUE(answer(c.name, c.args).isNil()) << what;
        EXPECT_TRUE(snapshot() == before) << what;
    }
}

TEST_F(FrameRefusals, TransformNatives) { refuse(kTransforms); }
TEST_F(FrameRefusals, WorldFrameNatives) { refuse(kWorldFrames); }
TEST_F(FrameRefusals, CameraNatives) { refuse(kCameras); }
TEST_F(FrameRefusals, RelativeFrameNatives) { refuse(kRelativeFrames); }
TEST_F(FrameRefusals, ConversionNatives) { refuse(kConversions); }
TEST_F(FrameRefusals, AngleNativesWithoutASessionRefuseNilTriples) {
    refuse(kAnglesWithoutASession);
}
TEST_F(FrameRefusals, InterpolationNativesRefuseNilTriples) { refuse(kInterpolation); }

}  // namespace refusal_rows::frames

// ---- materials, textures, lights and sprites

namespace refusal_rows::resources {

using namespace scene_test;

// Several places get the same usable handle: the mesh serves MESH, MESH_OR_TOPOLOGY and ANY_NODE.
// What sets them apart is which kinds of object bad adds to or leaves out of their refusals.
enum Place {
    SESSION,
    // Varied only with values that name nothing alive in this session. Objects of a wrong kind are
    // not tried here, since no live kind counts as a refusal for this place.
    ANY_OBJECT,        // any object of the session's tables
    MESH,              // a mesh, where a node of the native's kind is taken
    MESH_OR_TOPOLOGY,  // the same, where a topology is taken too
    ANY_NODE,          // a mesh, where a scene node of any kind is taken
    LIGHT,             // a grey light
    COLOUR_LIGHT,
    SPRITE,
    MATERIAL,      // the material under test
    TEXTURE,       // the texture under test
    THE_MATERIAL,  // a material, always usable
};

struct Row {
    const char* name;
    Args<Place> args;
};

const Val kCorners =
    Val::list({Val::tuple({1, 1}), Val::tuple({1, 1}), Val::tuple({1, 1}), Val::tuple({1, 1})});
const Val kCornersF = Val::list({Val::tuple({0.5f, 0.5f}), Val::tuple({0.5f, 0.5f}),
                                 Val::tuple({0.5f, 0.5f}), Val::tuple({0.5f, 0.5f})});
const Val kColours = Val::list({1, 2, 3, 4});

// The last two natives take a material and no session. refuse sees that from the missing SESSION
// place and then does not expect another session's material to be refused.
const Row kMaterials[] = {
    {"M3createMaterial", {SESSION, "new"}},
    {"M3getMat", {SESSION, "m"}},
    {"M3materialName", {SESSION, ANY_OBJECT}},
    {"M3textureName", {SESSION, ANY_OBJECT}},
    {"M3renameMat", {SESSION, ANY_OBJECT, "renamed"}},
    {"M3renameObj", {SESSION, ANY_OBJECT, "renamed"}},
    {"M3setMaterialTransparencyOrder", {MATERIAL, 3}},
    {"M3getMaterialTransparencyOrder", {MATERIAL}},
};

const Row kMaterialLists[] = {
    {"M3listALLMaterials", {SESSION}},
    {"M3listOfMaterials", {SESSION, MESH_OR_TOPOLOGY}},
    {"M3recListOfMaterials", {SESSION, ANY_NODE}},
};

const Row kMaterialProperties[] = {
    {"M3getType", {SESSION, MATERIAL}},
    {"M3getRealType", {SESSION, MATERIAL}},
    {"M3setType", {SESSION, MATERIAL, 2}},
    {"M3getMaterialFlat", {SESSION, MATERIAL}},
    {"M3setMaterialFlat", {SESSION, MATERIAL, 0xFF}},
    {"M3getMaterialTransparency", {SESSION, MATERIAL}},
    {"M3setMaterialTransparency", {SESSION, MATERIAL, 9}},
    {"M3getMaterialColor", {SESSION, MATERIAL, 1}},
    {"M3setMaterialColor", {SESSION, MATERIAL, 2, 0xFF}},
    {"M3textureFromMaterial", {SESSION, MATERIAL}},
    {"M3textureBISFromMaterial", {SESSION, MATERIAL}},
    {"M3chgMaterialTexture", {SESSION, MATERIAL, TEXTURE}},
    {"M3chgMaterialTextureBIS", {SESSION, MATERIAL, TEXTURE}},
    {"M3getMaterialMultitex", {SESSION, MATERIAL}},
    {"M3setMaterialMultitex", {SESSION, MATERIAL, 9}},
    {"M3setMaterialAmbient", {SESSION, MATERIAL, 9}},
    {"M3getMaterialAmbient", {SESSION, MATERIAL}},
    {"M3setMaterialDiffuse", {SESSION, MATERIAL, 9}},
    {"M3getMaterialDiffuse", {SESSION, MATERIAL}},
    {"M3setMaterialSpecular", {SESSION, MATERIAL, 9}},
    {"M3getMaterialSpecular", {SESSION, MATERIAL}},
    {"M3materialCount", {SESSION, ANY_OBJECT}},
    {"M3textureCount", {SESSION, ANY_OBJECT}},
};

const Row kMaterialTextures[] = {
    {"M3fillMat", {SESSION, MATERIAL}},
    {"M3fillMatObj", {SESSION, MESH}},
    {"M3recursFillMatObj", {SESSION, ANY_NODE}},
};

// M3chgObjMaterial takes two materials, so each gets a row in which it is varied while
// THE_MATERIAL keeps the other one usable.
const Row kMaterialCopies[] = {
    {"M3copyObjMaterial", {SESSION, MESH_OR_TOPOLOGY, MATERIAL}},
    {"M3copyMaterial", {SESSION, MATERIAL, "copy"}},
    {"M3chgObjMaterial", {SESSION, MESH_OR_TOPOLOGY, MATERIAL, THE_MATERIAL}},
    {"M3chgObjMaterial", {SESSION, MESH_OR_TOPOLOGY, THE_MATERIAL, MATERIAL}},
    {"M3shiftTextureXY", {SESSION, MESH_OR_TOPOLOGY, MATERIAL, 9, 9}},
    {"M3shiftTextureXYF", {SESSION, MESH_OR_TOPOLOGY, MATERIAL, 0.5f, 0.5f}},
};

const Row kTextures[] = {
    {"M3textureSetGeneralDefaultType", {SESSION, 2}},
    {"M3textureSetType", {SESSION, TEXTURE, 2}},
    {"M3textureGetType", {SESSION, TEXTURE}},
    {"M3listALLTextures", {SESSION}},
    {"M3getTexture", {SESSION, "t.png"}},
    {"M3renameTexture", {SESSION, TEXTURE, "renamed"}},
    {"M3copyMaterialTexture", {SESSION, MATERIAL}},
    {"M3isTextureFilled", {SESSION, TEXTURE}},
    {"M3fillTexture", {SESSION, TEXTURE}},
    {"M3freeTexture", {SESSION, TEXTURE}},
    {"M3getTransparencyColor", {SESSION, TEXTURE}},
    {"M3setTransparencyColor", {SESSION, TEXTURE, 0xFF}},
    {"M3createTexture", {SESSION, "t.png"}},
};

const Row kLights[] = {
    {"M3setLightModel", {SESSION, 0}},
    {"M3getLightModel", {SESSION}},
    {"M3createLight", {SESSION, 0, 5, 5, 5, 0, 0}},
    {"M3getLight", {SESSION, LIGHT}},
    {"M3setLight", {SESSION, LIGHT, Val::tuple({1, 2, 3, 4, 5, 6})}},
    {"M3createColorLight", {SESSION, 0, 1, 2, 3, 4, 5, 6}},
    {"M3getColorLight", {SESSION, COLOUR_LIGHT}},
    {"M3setColorLight", {SESSION, COLOUR_LIGHT, 0, 1, 2, 3, 4, 5, 6}},
};

const Row kSprites[] = {
    {"M3createSprite", {SESSION, 5, 5, MATERIAL, 0}},
    {"M3createSpriteF", {SESSION, 5.0f, 5.0f, MATERIAL, 0}},
    {"M3setSprite", {SESSION, SPRITE, 5, 5, MATERIAL, 0}},
    {"M3setSpriteF", {SESSION, SPRITE, 5.0f, 5.0f, MATERIAL, 0}},
    {"M3getSprite", {SESSION, SPRITE}},
    {"M3getSpriteF", {SESSION, SPRITE}},
    {"M3setSpriteTexCoord", {SESSION, SPRITE, kCorners, kCorners}},
    {"M3setSpriteTexCoordF", {SESSION, SPRITE, kCornersF, kCornersF}},
    {"M3getSpriteTexCoord", {SESSION, SPRITE}},
    {"M3getSpriteTexCoordF", {SESSION, SPRITE}},
    {"M3setSpriteVrtColors", {SESSION, SPRITE, kColours, kColours}},
    {"M3getSpriteVrtColors", {SESSION, SPRITE}},
    {"M3setSpriteAngle", {SESSION, SPRITE, 9}},
    {"M3setSpriteAngleF", {SESSION, SPRITE, 0.5f}},
    {"M3getSpriteAngle", {SESSION, SPRITE}},
    {"M3getSpriteAngleF", {SESSION, SPRITE}},
};

// A session with one object of each kind these natives take, another live
// session with its own, a destroyed one, and handles released or forged.
class ResourceRefusals : public SceneFixture {
protected:
    // The objects are linked to each other, material to texture, faces and sprite to material,
    // mesh to topology. A refused call that undid or redirected one of these links would then show
    // as a changed address or count in state.
    void SetUp() override {
        SceneFixture::SetUp();
        mat_ = call("M3createMaterial", {S(), "m"}).value;
        // Built directly and put in the session's list before its handle is made. The name matches
        // the one used in the texture rows, so those calls name a texture that exists.
        auto* texture = new Texture(0);
        texture->SetName("t.png");
        texture->SetFileName("t.png");
        session()->textures.Append(texture);
        tex_ = resource(texture, kS3DTextures, s3d_);
        call("M3chgMaterialTexture", {S(), H(mat_), H(tex_)});
        Topology* shape = Topology::New(session(), 3, 2);
        // The faces take the material through the counting helper and not by plain assignment, so
        // that the reference count printed by state accounts for them.
        for (Face& f : shape->faces) SetCountedRef(&f.material, object<Material>(mat_));
        session()->topologies.Append(shape);
        topo_ = handleFor(shape);
        auto* mesh = new MeshNode(session());
        mesh->SetTopology(shape);
        mesh_ = adopt(mesh);
        grey_ = call("M3createLight", {S(), 2, 10, 20, 30, Val(), Val()}).value;
        colour_ = call("M3createColorLight", {S(), 1, 0xFF, 0xFF00, 0, 45, 10, 20}).value;
        sprite_ = call("M3createSprite", {S(), 100, 100, H(mat_), 1}).value;
        shell_ = shell("plain");

        // The second session has a live node, material and texture. Each must be refused in the
        // first session for belonging elsewhere, and state checks afterwards that none of them was
        // touched there.
        other_ = newSession();
        otherNode_ = shell("X", nullptr, &other_);
        otherMat_ = call("M3createMaterial", {Val::word(other_.word()), "m"}).value;
        auto* otherTexture = new Texture(0);
        session(other_)->textures.Append(otherTexture);
        otherTex_ = resource(otherTexture, kS3DTextures, other_);
        destroyed_ = newSession();
        call("M3destroy", {Val::word(destroyed_.word())});

        released_ = shell("R");
        call("M3delObj", {S(), H(released_)});
        releasedMat_ = call("M3createMaterial", {S(), "released"}).value;
        // Field 0 of a handle is where object reads the address from. Zeroing it by hand leaves a
        // handle that names nothing, while the material it was made for is not deleted here.
        machine().store(HandleOf(releasedMat_.word()), 0, 0);
        releasedTex_ = resource(new Texture(0), kS3DTextures, s3d_);
        // The texture has to be put in the session's list before the next line, because its
        // address is read back out of the handle, and that line wipes it.
        session()->textures.Append(object<Texture>(releasedTex_));
        machine().store(HandleOf(releasedTex_.word()), 0, 0);
        // Each table's handle of an object of the other kind.
        textureAsMat_ = resource(texture, kS3DMaterials, s3d_);
        // This handle and the one above name live objects of this session, entered in the table of
        // the wrong kind. A native that trusts the table alone would treat a texture as a
        // material, or the reverse.
        matAsTexture_ = resource(object<Material>(mat_), kS3DTextures, s3d_);
        // Handle tuples naming objects that no longer exist.
        auto* gone = new Material(1);
        // Both handles carry the same address in tuples of one and of three fields, so the dead
        // object is met in either size. They have to be made while the object exists, as the
        // address is taken from its pointer.
        forgedMat_ = forged(gone, 1);
        forgedNode_ = forged(gone, 3);
        delete gone;
    }
    void TearDown() override {
        for (Root* r : {&mat_, &tex_, &topo_, &mesh_, &grey_, &colour_, &sprite_, &shell_, &other_,
                        &otherNode_, &otherMat_, &otherTex_, &destroyed_, &released_, &releasedMat_,
                        &releasedTex_, &textureAsMat_, &matAsTexture_, &forgedMat_,
                        &forgedNode_}) {
            *r = Root();
        }
        SceneFixture::TearDown();
    }
    // The type is the caller's word, and nothing checks it against what the handle names. The name
    // hides the base fixture's object, so calls within this class must always give the type.
    template <class T>
    T* object(const Root& h) {
        return reinterpret_cast<T*>(machine().fetch(HandleOf(h.word()), 0));
    }
    // The field chooses the table regardless of what the object is. SetUp relies on this to enter
    // a texture among the materials and a material among the textures.
    Root resource(const void* object, int field, const Root& s3d) {
        return Root(machine(),
                    tark::BlockRef(newResourceHandle(&machine(), object, table(s3d, field))));
    }
    // The tuple needs at least one field, because field 0 takes half the address; the fields after
    // it keep their default value, nil.
    Root forged(const void* object, int fields) {
        std::vector<Val> items(static_cast<std::size_t>(fields));
        items[0] = Val(static_cast<int>(reinterpret_cast<std::uintptr_t>(object) / 2));
        return call("KTest", {Val::tuple(items)}).value;
    }
    // What the natives could change, as text.
    std::string state(const Root& s3d) {
        // Everything is put into one string so that a failure prints the two states next to each
        // other. Links between objects are written as addresses, so replacing a material by an
        // equal one still shows.
        Session* s = session(s3d);
        std::ostringstream o;
        // The braces turn byte-sized flags into integers. A stream would print an 8-bit value as a
        // character, and a flag of 0 would then be an invisible one.
        o << shapeBelow(s->worldRoot) << " | " << int{s->treeChanged} << int{s->materialsChanged}
          << int{s->texturesChanged} << int{s->topologiesChanged} << s->defaultTextureFilter
          << int{s->lightModelClassic} << " |";
        for (const Material* m : s->materials) {
            o << " " << m->name << ":" << m->flags << "," << m->colour << "," << m->colour1 << ","
              << m->transparency << "," << m->ambient[0] << "," << m->secondLayerOpacity << ","
              << m->transparencyOrder << "," << m->texture << "," << m->textureBis << ","
              << m->referenceCount;
        }
        for (const Texture* t : s->textures) {
            o << " " << t->name << ":" << t->fileName << "," << t->filter << "," << int{t->keyOn}
              << "," << int{t->keyRed} << "," << int{t->loaded} << "," << int{t->pending} << ","
              << t->referenceCount;
        }
        // For each face only the material and one texture coordinate are written. That is enough
        // to show a changed material or a shifted texture, but an edit confined to the other
        // corners would not appear.
        for (const Topology* t : s->topologies) {
            o << " " << int{t->isStatic} << int{t->groupingDirty};
            for (const Face& f : t->faces) o << "," << f.material << "," << f.uv1[1].u;
        }
        // Only direct children of the world root are visited. A light or sprite placed further
        // down would not have its values written, so the fixture must not move them below another
        // node.
        for (TreeNode* n = s->worldRoot->firstChild; n; n = n->next) {
            if (n->type == kObjLight) {
                const auto* l = static_cast<LightNode*>(n);
                o << " L" << l->kind << "," << l->ambientLevel << "," << l->diffuse[0] << ","
                  << l->range << "," << l->coneAngle;
            } else if (n->type == kObjSprite) {
                const auto* p = static_cast<SpriteNode*>(n);
                o << " S" << p->halfWidth << "," << p->material << "," << int{p->followRoll} << ","
                  << p->uv1[1].u << "," << p->colours1[0].y << "," << p->angle;
            }
        }
        return o.str();
    }
    // These flags are part of the text that state writes. They must therefore be cleared before
    // the reference text is taken and again before every call, or a flag left over would count as
    // a change.
    void clearMarks(const Root& s3d) {
        Session* s = session(s3d);
        s->treeChanged = s->materialsChanged = s->texturesChanged = s->topologiesChanged = 0;
        for (Topology* t : s->topologies) t->groupingDirty = 0;
    }

    // Each refusal of each row answered nil, nothing changed.
    void refuse(std::span<const Row> rows);

    Root mat_, tex_, topo_, mesh_, grey_, colour_, sprite_, shell_;
    Root other_, otherNode_, otherMat_, otherTex_, destroyed_;
    Root released_, releasedMat_, releasedTex_, textureAsMat_, matAsTexture_, forgedMat_,
        forgedNode_;
};

// Builds the unusable values in layers: a list that fits every handle place, and shorter lists of
// live objects that are wrong for one kind only. bad puts them together for each place.
void ResourceRefusals::refuse(std::span<const Row> rows) {
    const Bads badSessions = {
        {"nil session", Val::nil()},
        {"destroyed session", H(destroyed_)},
        {"integer session", Val(3)},
        {"handle as session", H(mat_)},
    };
    const Bads badAnything = {
        {"nil", Val::nil()},
        {"released node", H(released_)},
        {"released material", H(releasedMat_)},
        {"released texture", H(releasedTex_)},
        {"dead object", H(forgedNode_)},
        {"dead material", H(forgedMat_)},
        {"another session's node", H(otherNode_)},
        {"another session's material", H(otherMat_)},
        {"another session's texture", H(otherTex_)},
        {"integer", Val(5)},
        {"string", Val("m")},
    };
    // All of these are alive in the right session, so only their kind can refuse them. The places
    // that accept a topology or any node take the matching entry out again.
    const Bads badNodes = {
        {"a node of another kind", H(shell_)},
        {"a material", H(mat_)},
        {"a texture", H(tex_)},
        {"a topology", H(topo_)},
    };
    // The first three are handles from where they belong, and the last is a texture entered as a
    // material. A check of the table alone would stop the former but let the latter through.
    const Bads badMaterials = {
        {"a texture", H(tex_)},
        {"a node", H(shell_)},
        {"a topology", H(topo_)},
        {"a texture in the material table", H(textureAsMat_)},
    };
    const Bads badTextures = {
        {"a material", H(mat_)},
        {"a node", H(shell_)},
        {"a material in the texture table", H(matAsTexture_)},
    };
    auto good = [&](Place p) -> Val {
        switch (p) {
            case SESSION: return S();
            case ANY_OBJECT: return H(shell_);
            case MESH:
            case MESH_OR_TOPOLOGY:
            case ANY_NODE: return H(mesh_);
            case LIGHT: return H(grey_);
            case COLOUR_LIGHT: return H(colour_);
            case SPRITE: return H(sprite_);
            case MATERIAL:
            case THE_MATERIAL: return H(mat_);
            case TEXTURE: return H(tex_);
        }
        return Val();
    };
    clearMarks(s3d_);
    clearMarks(other_);
    // Taken after the flags are cleared and before the first row. Every later call is compared
    // with these same two texts, so nothing between the calls may change the scene.
    const std::string before = state(s3d_), otherBefore = state(other_);
    for (const Row& row : rows) {
        // Without a session argument any live material is a material.
        const Bads anything =
            hasPlace(row.args, SESSION) ? badAnything : without(badAnything, H(otherMat_));
        // Rebuilt for each row because the common list depends on whether the row has a session.
        // The wrong kinds are then added for the place, less those that the place accepts: a
        // topology for MESH_OR_TOPOLOGY, a shell for ANY_NODE.
        auto bad = [&](Place p) -> Bads {
            switch (p) {
                case SESSION: return badSessions;
                case ANY_OBJECT: return anything;
                case MESH:
                case LIGHT:
                case COLOUR_LIGHT:
                case SPRITE: return plus(anything, badNodes);
                case MESH_OR_TOPOLOGY: return plus(anything, without(badNodes, H(topo_)));
                case ANY_NODE: return plus(anything, without(badNodes, H(shell_)));
                case MATERIAL: return plus(anything, badMaterials);
                // Nil takes a material's texture away: not a refusal.
                case TEXTURE: return plus(without(anything, Val::nil()), badTextures);
                case THE_MATERIAL: return {};
            }
            return {};
        };
        eachRefusal(row.name, row.args, good, bad,
                    [&](Place, const std::vector<Val>& args, const std::string& what) {
                        // Both sessions are cleared and both are compared, because handles of the
                        // second one are among the arguments, and a native that wrongly followed
                        // one would leave its mark there.
                        clearMarks(s3d_);
                        clearMarks(other_);
                        EXPECT_TRUE(answer(row.name, args).isNil()) << what;
                        EXPECT_EQ(state(s3d_), before) << what;
                        EXPECT_EQ(state(other_), otherBefore) << what;
                    });
    }
}

TEST_F(ResourceRefusals, MaterialNatives) { refuse(kMaterials); }
TEST_F(ResourceRefusals, MaterialListNatives) { refuse(kMaterialLists); }
TEST_F(ResourceRefusals, MaterialPropertyNatives) { refuse(kMaterialProperties); }
TEST_F(ResourceRefusals, MaterialTextureNatives) { refuse(kMaterialTextures); }
TEST_F(ResourceRefusals, MaterialCopyNatives) { refuse(kMaterialCopies); }
TEST_F(ResourceRefusals, TextureNatives) { refuse(kTextures); }
TEST_F(ResourceRefusals, LightNatives) { refuse(kLights); }
TEST_F(ResourceRefusals, SpriteNatives) { refuse(kSprites); }

}  // namespace refusal_rows::resources
