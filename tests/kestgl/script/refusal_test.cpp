// Every native of the tree and node families refuses unusable sessions and
// handles the same way: nil, one word left, nothing changed.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/light_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/shell_node.h"
#include "scene/sprite_node.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene_fixture.h"

namespace {

using namespace scene_test;

// Supplies one live session with a small tree, plus the unusable sessions and handles that the
// tests put in place of good ones. The bad handles are made by really releasing, deleting or
// forging something, so a native meets the same tuples a script could still hold. FrameRefusals
// builds on this fixture.
class Refusals : public SceneFixture {
protected:
    // The base fixture comes first, since the calls that follow use its session. Once it has run,
    // the steps go from good objects to unusable ones.
    void SetUp() override {
        SceneFixture::SetUp();
        a_ = shell("A");
        // B hangs under A, so the two handles used as good arguments, H(b_) and H(a_), are a real
        // child and father. A changed link shows up in the text that shape() gives.
        b_ = shell("B", &a_);
        topology_ = std::make_unique<TopologyStandIn>();
        topology_->SetName("T");
        t_ = handleFor(topology_.get());

        // A second session that stays alive. X is a perfectly good handle there, so when a native
        // refuses it in the first session the reason is the session it belongs to and not the
        // state of the handle.
        other_ = newSession();
        x_ = shell("X", nullptr, &other_);

        // The session is given a node before it is destroyed, so the destroyed session used below
        // had contents and was not an empty one.
        destroyed_ = newSession();
        y_ = shell("Y", nullptr, &destroyed_);
        call("M3destroy", {Val::word(destroyed_.word())});

        // R goes through the native that deletes objects, while r_ still holds the handle tuple
        // afterwards. That is the "released handle" of the tables: a tuple of the right form whose
        // object was given up properly.
        r_ = shell("R");
        call("M3delObj", {S(), H(r_)});

        // A handle tuple naming a node that no longer exists.
        auto* gone = new ShellNode(session());
        // The address is read while the node still exists, because a pointer's value may not be
        // used after its delete. Half of it goes into the tuple as an integer; an allocated node
        // sits on an even address, so halving drops no bit (4096 gives 2048).
        const auto address = reinterpret_cast<std::uintptr_t>(gone);
        delete gone;
        // The call hands back its tuple as a machine value, which the fixture can root like a real
        // handle. Three items are given: the halved address first, then two nils.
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
    // Owned by the test and not put in the session's topology list, so it has to be freed here,
    // after its handle t_ has been let go.
    std::unique_ptr<TopologyStandIn> topology_;
};

// One row of the refusal table. A native with two handle arguments gets two rows, with the handle
// under test in a different place in each, so that a check missing on one side cannot hide behind
// the check on the other.
struct Native {
    const char* name;
    // The arguments with a given session and node handle.
    std::function<std::vector<Val>(Val s, Val h, Val a)> args;
    // When false, the row runs against the bad sessions and skips the bad handles. M3createShell,
    // for instance, makes 4 calls, while M3getFather makes 4 + 7 = 11.
    bool takesHandle;
    // Set for natives that also work on topologies; the "topology handle" entry is then left out,
    // since it would be answered. M3objName therefore makes 4 + 6 = 10 calls.
    bool acceptsTopology;
    Val badHandleAnswer;  // nil for all but a bad ancestor candidate
};

// Walks the table twice over for each row: first one bad session with good handles, then a good
// session with one bad handle. Since a single argument is wrong in each call, the answer can be
// put down to that argument. After each call both live sessions are compared with what they were
// before.
TEST_F(Refusals, UnusableSessionsAndHandlesAnswerNilAndChangeNothing) {
    // The argument shape shared by natives that take just a session and a handle; the third
    // parameter, the other good handle, is dropped.
    auto sh = [](Val s, Val h, Val) { return std::vector<Val>{s, h}; };
    // Held in a Root for the whole test, because the M3setH3dCB row passes no more than its word.
    // The function answers nil and is there to make the row's callback argument a usable one,
    // leaving the session or the handle as the cause of a refusal.
    Root callback(machine(),
                  machine().makeFunction(
                      3, [](tark::Machine&, const std::vector<tark::Word>&, tark::Word* r) {
                          *r = tark::NIL_VALUE;
                          return 0;
                      }));
    const Val fn = Val::word(callback.word());
    // The table must stay local to the test: some rows capture by reference, such as the one that
    // reads fn, so the std::function objects may not outlive this scope.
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
             // Here the node whose ancestry is asked about is under test. A bad one gives nil,
             // unlike the row that follows, where the same native gets the bad handle as the
             // ancestor candidate.
             return std::vector<Val>{s, h, a};
         },
         true, false, Val::nil()},
        {"M3isFather",
         [](Val s, Val h, Val a) {
             // The one row whose badHandleAnswer is not nil. The good node A comes first and the
             // bad handle is the candidate, and a candidate that is no usable node is answered
             // with 0, "not a father". A bad session still gives nil here, because the session
             // loop tests for nil whatever the row says.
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
             // "A" is the name of a node that does exist in the good session, so a nil answer
             // comes from the session and not from a name that was not found.
             return std::vector<Val>{s, Val("A")};
         },
         false, false, Val::nil()},
        // Node callbacks, animation keys, projection and occlusion.
        {"M3setH3dCB",
         [&](Val s, Val h, Val) {
             // The callback is a working one, so a native that stored it before checking the
             // handle would have had something to store.
             return std::vector<Val>{s, h, 1, fn};
         },
         true, true, Val::nil()},
        {"M3execH3dCB",
         [](Val s, Val h, Val) {
             return std::vector<Val>{s, h, 1, Val()};
         },
         true, true, Val::nil()},
        {"M3getH3dCB",
         [](Val s, Val h, Val) {
             return std::vector<Val>{s, h, 1};
         },
         true, true, Val::nil()},
        {"M3setAnimKey",
         [](Val s, Val h, Val) {
             return std::vector<Val>{s, h, 0};
         },
         true, false, Val::nil()},
        {"M3setAnimKeyF",
         [](Val s, Val h, Val) {
             return std::vector<Val>{s, h, 0.0f};
         },
         true, false, Val::nil()},
        {"M3setAnimKey2",
         [](Val s, Val h, Val) {
             return std::vector<Val>{s, h, 0, 0, 0};
         },
         true, false, Val::nil()},
        {"M3setAnimKey2F",
         [](Val s, Val h, Val) {
             return std::vector<Val>{s, h, 0.0f, 0.0f, 0.0f};
         },
         true, false, Val::nil()},
        {"M3applyAnimKey",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a, 0, -1};
         },
         true, false, Val::nil()},
        {"M3applyAnimKey",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h, 0, -1};
         },
         true, false, Val::nil()},
        {"M3applyAnimKeyF",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a, 0.0f, -1};
         },
         true, false, Val::nil()},
        {"M3applyAnimKeyF",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h, 0.0f, -1};
         },
         true, false, Val::nil()},
        {"M3applyAnimKey2",
         [](Val s, Val h, Val a) { return std::vector<Val>{s, h, a, a, 0, 0, 0, -1}; }, true, false,
         Val::nil()},
        {"M3applyAnimKey2",
         [](Val s, Val h, Val a) { return std::vector<Val>{s, a, h, a, 0, 0, 0, -1}; }, true, false,
         Val::nil()},
        {"M3applyAnimKey2",
         [](Val s, Val h, Val a) { return std::vector<Val>{s, a, a, h, 0, 0, 0, -1}; }, true, false,
         Val::nil()},
        {"M3applyAnimKey2F",
         [](Val s, Val h, Val a) { return std::vector<Val>{s, a, a, h, 0.0f, 0.0f, 0.0f, -1}; },
         true, false, Val::nil()},
        {"M3getAnimLength", sh, true, false, Val::nil()},
        {"M3calcProj",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a};
         },
         true, false, Val::nil()},
        {"M3calcProj",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h};
         },
         true, false, Val::nil()},
        {"M3calcProjF",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h};
         },
         true, false, Val::nil()},
        {"M3areMeshesCulled",
         [](Val s, Val h, Val a) {
             // The good node goes in as the single item of the list, while the argument under test
             // is the handle in front of it. Bad items inside the list are not covered by this
             // row.
             return std::vector<Val>{s, h, Val::list({a})};
         },
         true, false, Val::nil()},
        {"M3isMeshCulledByOthers",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, Val::list({a})};
         },
         true, false, Val::nil()},
        // Bounding volumes: both objects of a test are checked.
        {"M3createSphere",
         [](Val s, Val, Val) {
             return std::vector<Val>{s, Val(100)};
         },
         false, false, Val::nil()},
        {"M3createObb",
         [](Val s, Val, Val) {
             return std::vector<Val>{s, Val::tuple({100, 100, 100})};
         },
         false, false, Val::nil()},
        {"M3calcObb", sh, true, false, Val::nil()},
        {"M3firstRadius", sh, true, false, Val::nil()},
        {"M3testInter",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a};
         },
         true, false, Val::nil()},
        {"M3testInter",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h};
         },
         true, false, Val::nil()},
        {"M3testColl",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a, Val::tuple({100, 0, 0}), Val(0)};
         },
         true, false, Val::nil()},
        {"M3testColl",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h, Val::tuple({100, 0, 0}), Val(0)};
         },
         true, false, Val::nil()},
        {"M3testCollF",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a, Val::tuple({1.0f, 0.0f, 0.0f}), Val(0.0f)};
         },
         true, false, Val::nil()},
        {"M3testCollF",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h, Val::tuple({1.0f, 0.0f, 0.0f}), Val(0.0f)};
         },
         true, false, Val::nil()},
    };
    // Pairs a value with the label printed on failure. The labels are also read by the code: the
    // loop below finds the topology entry by its text.
    struct Bad {
        const char* what;
        Val value;
    };
    // Four ways to be no session. The last passes a good node handle, which is a tuple like a
    // session might be, so a native has to tell the two kinds apart and not just test for a tuple.
    const Bad badSessions[] = {
        {"nil session", Val::nil()},
        {"destroyed session", H(destroyed_)},
        {"integer session", Val(3)},
        {"handle as session", H(a_)},
    };
    // These run from plainly wrong types to tuples that look right. The released and the forged
    // handle differ in how the object went: one was deleted through the native, the other is a
    // tuple made up by hand around the address of a deleted node.
    const Bad badHandles[] = {
        {"nil handle", Val::nil()},
        {"released handle", H(r_)},
        {"handle of a dead object", H(forged_)},
        {"handle of another session", H(x_)},
        {"topology handle", H(t_)},
        {"integer handle", Val(5)},
        {"string handle", Val("A")},
    };
    // Taken once, before the first call. As no refused call may alter the trees, the same texts
    // serve for the whole run; if one call does alter them, the later checks fail too, and the
    // first failing label names the culprit.
    const std::string shapeBefore = shape();
    const std::string otherBefore = shapeBelow(session(other_)->worldRoot);
    // Looks at both live sessions, since a native given X could reach into the session X belongs
    // to. The treeChanged tests hold just because the loops lower both flags right before each
    // call. The last line checks that the good handles were not released as a side effect.
    auto expectUnchanged = [&](const std::string& what) {
        EXPECT_EQ(shape(), shapeBefore) << what;
        EXPECT_EQ(shapeBelow(session(other_)->worldRoot), otherBefore) << what;
        EXPECT_EQ(session()->treeChanged, 0) << what;
        EXPECT_EQ(session(other_)->treeChanged, 0) << what;
        for (const Root* h : {&a_, &b_, &t_, &x_}) EXPECT_FALSE(released(*h)) << what;
    };
    for (const Native& n : natives) {
        for (const Bad& bad : badSessions) {
            // The flags are lowered again for each call. Without this, one native that raised a
            // flag would make all the calls after it fail as well, under the wrong labels.
            session()->treeChanged = 0;
            session(other_)->treeChanged = 0;
            const std::string what = std::string(n.name) + ", " + bad.what;
            // Good handles go with the bad session, so the nil cannot come from them. The answer
            // is nil for all rows, including the one whose bad handles give 0.
            EXPECT_TRUE(answer(n.name, n.args(bad.value, H(b_), H(a_))).isNil()) << what;
            expectUnchanged(what);
        }
        if (!n.takesHandle) continue;
        for (const Bad& bad : badHandles) {
            // The entry is recognised by its label. If the wording in badHandles changes, this
            // comparison has to change with it, or the topology handle would be offered to natives
            // that accept it.
            if (n.acceptsTopology && std::string(bad.what) == "topology handle") continue;
            session()->treeChanged = 0;
            session(other_)->treeChanged = 0;
            const std::string what = std::string(n.name) + ", " + bad.what;
            // The comparison is with the row's own answer and not simply with nil, because of the
            // ancestor row of M3isFather, where 0 is expected.
            EXPECT_EQ(answer(n.name, n.args(S(), bad.value, H(a_))), n.badHandleAnswer) << what;
            expectUnchanged(what);
        }
    }
    // The flags are lowered once for the calls that follow, which share a single check. They cover
    // a usable session with an argument that is no name: nil and the integer 7.
    session()->treeChanged = 0;
    EXPECT_TRUE(answer("M3getObj", {S(), Val::nil()}).isNil());
    EXPECT_TRUE(answer("M3getObj", {S(), Val(7)}).isNil());
    expectUnchanged("M3getObj without a name");
}

// ---- the geometry families: topologies, faces, vertices, polygon lists,
// meshes, vertex colours and exact models

class GeometryRefusals : public SceneFixture {
protected:
    // Builds two live sessions with the same contents, then the released, bare and forged objects.
    // The order matters: a material must be loaded in a session before filledTopology runs for it,
    // because that helper puts the session's first material on the faces.
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_EQ(answer("M3loadString", {S(), "material red {\ncolor ff0000\n}\n", Val()}),
                  Val(0));
        // The loaded material has no handle in the test's hands yet, so one is looked up in the
        // session's material table from the object itself.
        red_ = Root(machine(), tark::BlockRef(findHandle(&machine(), table(s3d_, S3D_MATERIALS),
                                                         session()->materials[0])));
        t_ = filledTopology(s3d_);
        // The mesh takes one reference on the topology, which is the count of 1 that
        // expectUnchanged asks for. otherM_ does the same for otherT_.
        m_ = call("M3createMesh", {S(), H(t_)}).value;
        // Gives the topology an exact model beforehand. The row for M3destroyExactModel then has
        // something to destroy, and expectUnchanged can see whether a refused call did so.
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
        // The topology's handle is cut loose directly in the table, where the mesh below goes
        // through M3delObj. The tuple stays in releasedT_ and serves as the "released topology".
        unbindHandle(&machine(), nodes(), HandleOf(releasedT_.word()));
        releasedM_ = call("M3createMesh", {S(), H(filledTopology(s3d_))}).value;
        call("M3delObj", {S(), H(releasedM_)});
        // The mesh is made from a filled topology and then switched to type 2, after which it
        // stands in the tests for a mesh without a topology. It is a live handle of the right
        // session, so natives that read geometry through a mesh must look further than the kind of
        // node.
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
        // Each machine value the fixture holds is let go before the base fixture is taken down.
        // The loop works on pointers, so the members themselves are emptied and not copies of
        // them.
        for (Root* r : {&red_, &t_, &m_, &shell_, &other_, &otherT_, &otherM_, &destroyed_,
                        &releasedT_, &releasedM_, &bare_, &forged_}) {
            *r = Root();
        }
        SceneFixture::TearDown();
    }
    // Four vertices and two faces, made by the natives.
    Root filledTopology(const Root& s) {
        // Works on whichever session it is given, so both sessions end up with topologies of the
        // same size and expectUnchanged can use the same numbers for both.
        const Val sv = Val::word(s.word());
        Root t = call("M3createTopo", {sv}).value;
        // The count is tested before the first material is read, so a session without materials
        // passes a null pointer to the lookup and does not index an empty list.
        Root mat(machine(), tark::BlockRef(findHandle(&machine(), table(s, S3D_MATERIALS),
                                                      this->session(s)->materials.count
                                                          ? this->session(s)->materials[0]
                                                          : nullptr)));
        call("M3topoAddVertices",
             {sv, H(t),
              Val::list({Val::tuple({0, 0, 0}), Val::tuple({100, 0, 0}), Val::tuple({0, 100, 0}),
                         Val::tuple({100, 100, 0})})});
        for (int f = 0; f < 2; f++) {
            // The third corner moves with the loop: face 0 uses vertices 0, 1, 2 and face 1 uses
            // 0, 1, 3. All of them lie within the four vertices added just before, which is why
            // the vertices have to come first.
            call("M3topoAddFace", {sv, H(t), Val::tuple({0, 1, 2 + f}), uvs(), Val(), H(mat)});
        }
        return t;
    }
    // One pair for each corner of a triangle. It needs no fixture state, so it is static and can
    // serve both filledTopology and the rows of the table.
    static Val uvs() {
        return Val::tuple({Val::tuple({0, 0}), Val::tuple({255, 0}), Val::tuple({0, 255})});
    }
    // A reinterpretation of the pointer with no check of its kind. It may be used just for handles
    // known to name a topology; a mesh or shell handle would be read as the wrong type.
    Topology* topo(const Root& h) { return reinterpret_cast<Topology*>(object(h)); }
    // Every topology's flags down, the sessions' bytes down.
    void settleAll() {
        // Sets the starting point that expectUnchanged compares with, and so has to run before
        // each call. The dirty flags and change marks go to 0, but isStatic goes to 1: editing is
        // expected to clear it, so the value that shows a change is the opposite one.
        for (const Root* s : {&s3d_, &other_}) {
            for (Topology* t : session(*s)->topologies) {
                t->geometryDirty = t->groupingDirty = 0;
                t->isStatic = 1;
            }
            session(*s)->topologiesChanged = session(*s)->treeChanged = 0;
        }
    }
    // The first loop tests the marks that settleAll has just set, the rest tests the contents made
    // in SetUp. A native that wrote data without raising a mark, or raised a mark without writing,
    // is caught by one or the other.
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
            // The numbers are those of filledTopology: 4 vertices and 2 faces. An accepted
            // M3topoAddVertex would give 5 and an accepted M3topoAddFace would give 3.
            EXPECT_EQ(topo(*t)->vertexCount, 4) << what;
            EXPECT_EQ(topo(*t)->faceCount, 2) << what;
            // One reference, held by the mesh made in SetUp. A refused call that had already taken
            // a reference to the topology would leave 2 here, and one that had detached the mesh
            // would leave 0.
            EXPECT_EQ(topo(*t)->referenceCount, 1) << what;
        }
        EXPECT_EQ(topo(t_)->hasExactModel, 1) << what;
        // The mesh must still point at its own topology, which guards the rows that replace a
        // mesh's geometry, its type or its levels.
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
    // Decides two things: whether the handle loop runs at all, and which live object of the wrong
    // kind is added to the bad handles for this row.
    Takes takes;
    // The arguments with a session, a handle and the material "red".
    std::function<std::vector<Val>(Val s, Val h, Val mat)> args;
};

// Same scheme as the node natives, with a third dimension: what counts as a bad handle depends on
// what the row takes. The values in the argument lists fit the topology from filledTopology, for
// example face 0 and vertex 0, which both exist.
TEST_F(GeometryRefusals, UnusableSessionsAndHandlesAnswerNilAndChangeNothing) {
    using A = std::vector<Val>;
    const Val v3 = Val::tuple({1, 2, 3});
    const Val vf = Val::tuple({1.0f, 2.0f, 3.0f});
    const Val points = Val::list({v3, v3});
    const Val pointsF = Val::list({vf, vf});
    // One group with no material and a triangle's worth of points. It is reused by the set, delta
    // and morph rows.
    const Val polygons = Val::list({Val::tuple({Val(), Val::list({v3, v3, v3})})});
    // The level names the live topology t_, so a native that worked through the list before
    // checking the mesh would take a reference to it, and the reference count check would show
    // that.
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
             // Vertex 3 exists, so the new triple is a valid one for face 0, and what stays wrong
             // in the call is the session or the handle.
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
             // The mesh is under test and the topology is good. The next row turns this round,
             // with m_ as the good mesh, and is therefore marked as taking a topology.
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
             // The good partner is the mesh m_, which has an exact model. The next row swaps the
             // two places, so both meshes of the test are checked.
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
    // Refused by each row that takes a handle, whatever its kind. Released and foreign entries
    // come both as topology and as mesh, so each kind of native meets one that would otherwise
    // suit it. The shell is a live node of the right session that has no geometry.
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
        // A fresh copy for each row, as the entries added next hold for that row alone.
        // M3topoCount gets the 9 common handles and the mesh, so with the 4 bad sessions it makes
        // 14 calls.
        std::vector<Bad> badHandles(std::begin(commonBadHandles), std::end(commonBadHandles));
        // The mesh is live and has a topology, and still it is refused: these natives want the
        // topology itself and do not look it up through the mesh.
        if (n.takes == Takes::Topology) badHandles.push_back({"mesh", H(m_)});
        if (n.takes == Takes::Mesh) badHandles.push_back({"topology", H(t_)});
        // Here both kinds are accepted, so neither can be used as the wrong one. What is left to
        // refuse is a mesh with no topology behind it.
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

// ---- transforms, world frames, cameras, relative frames, conversions and
// interpolation: the same refusals, and refused values. Nothing a refused
// call could touch changes: not even a dirty local matrix gets rebuilt.

namespace {

using namespace scene_test;

// What a refused frame native could have changed, for the nodes it was given.
struct FrameSnapshot {
    // Copies of a node's values, not pointers to them, so later changes to the node do not reach
    // the snapshot. The list order matters: snapshot() fills the struct by position.
    struct Node {
        KVector3 position, angles;
        float scale;
        // Kept so that a rebuild of the local matrix can be seen. The nodes are left with this
        // flag at 1, and a call that computed the matrix would bring it to 0 even if the position
        // and angles stayed the same.
        std::uint8_t dirty;
        float nearRange, farRange;
        KMatrix world;
        KVector3 worldPosition;
        float worldScale;
    };
    std::vector<Node> nodes;
    int focalX, focalY, width, height;
    float nearDistance, fogStart, farDistance;
    // Compared as an address and not followed. An answered M3calcMat stores the top of the node's
    // tree here, so a refused one must leave the old pointer.
    SceneNode* lastRendered;
    std::uint8_t treeChanged;

    // Floats are compared exactly and without a tolerance, which is right here: both sides are
    // plain copies of stored values, so any difference means that something was written. Going
    // member by member also keeps padding bytes out of the comparison.
    bool operator==(const FrameSnapshot& o) const {
        auto same = [](const KVector3& a, const KVector3& b) {
            return a.x == b.x && a.y == b.y && a.z == b.z;
        };
        // Must come before the loop, which uses one index for both lists.
        if (nodes.size() != o.nodes.size()) return false;
        for (std::size_t i = 0; i < nodes.size(); i++) {
            const Node &a = nodes[i], &b = o.nodes[i];
            if (!same(a.position, b.position) || !same(a.angles, b.angles) || a.scale != b.scale ||
                a.dirty != b.dirty || a.nearRange != b.nearRange || a.farRange != b.farRange ||
                !same(a.worldPosition, b.worldPosition) || a.worldScale != b.worldScale) {
                return false;
            }
            // All 16 floats of the matrix are compared, so a recomputed world matrix shows even
            // when the world position and scale come out the same.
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

// Adds a camera, a mesh without geometry and a topology to the tree of Refusals, and gives the
// nodes values that a wrongly accepted call would disturb. The sessions and bad handles are
// inherited.
class FrameRefusals : public Refusals {
protected:
    // The inherited SetUp has to run first, because the camera is hung under A and the mesh under
    // B.
    void SetUp() override {
        Refusals::SetUp();
        cam_ = adopt(new CameraNode(session()), &a_);
        auto* c = static_cast<CameraNode*>(object(cam_));
        // The lens differs from the form that the M3setCamera row offers. That form carries focal
        // lengths 100 and 200, half sizes 100 and 200, and distances 1, 2 and 3; if it were taken,
        // focalY would go from 100 to 200, the height from 200 to 400 and the near distance from
        // 0.1 to 0.01.
        c->focalX = c->focalY = 100;
        c->viewportWidth = c->viewportHeight = 200;
        c->nearDistance = 0.1f;
        c->farDistance = 50.0f;
        // Left without a topology on purpose: it is the mesh that M3getRadius and M3getRadiusF
        // have to refuse.
        mesh_ = adopt(new MeshNode(session()), &b_);
        Topology* geometry = new Topology(session(), 1, 0);
        session()->topologies.Append(geometry);
        geometry_ = handleFor(geometry);
        // Placed away from the origin and left dirty, so a refused call that
        // computed a world matrix would show.
        for (const Root* h : {&a_, &b_, &cam_, &mesh_, &x_}) {
            // X of the other session is prepared as well, because it is passed as a bad handle and
            // could be written to by a native that does not compare sessions.
            NodeTransform& t = object(*h)->transform;
            t.position.SetCoord(1.0f, 2.0f, 3.0f);
            t.angles.SetCoord(10.0f, 20.0f, 30.0f);
            t.scale = 2.0f;
            t.dirty = 1;
            object(*h)->nearRangeSquared = 4.0f;
        }
        // Comes last, since building the tree may have raised the flag and the snapshot includes
        // it.
        session()->treeChanged = 0;
    }
    // The roots added by this class go first, and the inherited teardown then handles the rest,
    // ending with the base fixture.
    void TearDown() override {
        cam_ = Root();
        mesh_ = Root();
        geometry_ = Root();
        Refusals::TearDown();
    }
    // Visits the same five nodes in the same order each time, so entry 0 is A in one snapshot and
    // in the next, and operator== can pair them by index.
    FrameSnapshot snapshot() {
        FrameSnapshot s;
        for (const Root* h : {&a_, &b_, &cam_, &mesh_, &x_}) {
            const SceneNode* n = object(*h);
            // The initialiser fills Node by position. Swapping two members of the same type there,
            // such as nearRange and farRange, would compile without complaint and mislabel the
            // values. The ranges are copied in the squared form the node stores.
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

    Root cam_, mesh_, geometry_;
};

// A native with a session, one handle in the place under test (h), another
// good handle (a) and a value (v).
struct FrameNative {
    const char* name;
    // Receives good values for all places but the one being tested, and puts them in the native's
    // own order.
    std::function<std::vector<Val>(Val s, Val h, Val a, Val v)> args;
    bool acceptsTopology;
    Val goodValue;               // the value argument of a call that is not refused
    // Empty for natives that take no value, so the value loop does nothing for them.
    std::vector<Val> badValues;  // values refused with nil
    bool needsCamera = false;    // only a camera is the right kind
    bool needsGeometry = false;  // only a mesh with a topology, or a topology
};

// Tests one wrong thing at a time: the session, the handle, the kind of node, then the value, each
// with everything else usable. A second pass makes the same calls with nothing wrong, to prove
// that the good arguments are good.
TEST_F(FrameRefusals, UnusableSessionsHandlesKindsAndValuesAnswerNilAndChangeNothing) {
    const Val i3 = Val::tuple({1, 2, 3});
    const Val f3 = Val::tuple({1.0f, 2.0f, 3.0f});
    const Val pair = Val::tuple({100, 200});
    const Val pairF = Val::tuple({100.0f, 200.0f});
    const Val camForm = Val::tuple({pair, pair, i3});
    // The names of these helpers spell the argument order: s for the session, h for the handle
    // under test, a for the other good handle, v for the value. So sahv gives session, good
    // handle, tested handle, value.
    auto sh = [](Val s, Val h, Val, Val) { return std::vector<Val>{s, h}; };
    auto shv = [](Val s, Val h, Val, Val v) { return std::vector<Val>{s, h, v}; };
    auto sha = [](Val s, Val h, Val a, Val) { return std::vector<Val>{s, h, a}; };
    auto sah = [](Val s, Val h, Val a, Val) { return std::vector<Val>{s, a, h}; };
    auto shav = [](Val s, Val h, Val a, Val v) { return std::vector<Val>{s, h, a, v}; };
    auto sahv = [](Val s, Val h, Val a, Val v) { return std::vector<Val>{s, a, h, v}; };
    // Triples refused: nil, the integer -1 (nil as tuples are tested), a
    // pair, a number.
    const std::vector<Val> badTriples = {Val::nil(), Val(-1), pair, Val(7)};
    // The same idea for natives that take two items: i3 has three, so it is a tuple of the wrong
    // length, just as the pair is among the bad triples.
    const std::vector<Val> badPairs = {Val::nil(), Val(-1), i3, Val(7)};
    // The bad values are chosen by row. Scales take a single number, so a triple is the wrong
    // shape there, while M3getGlobalVec also refuses a triple that has a nil among its items. The
    // third and fourth members may be left off: they default to false, so a row needs them just
    // when the kind of node matters.
    const FrameNative natives[] = {
        {"M3setObjRange", shv, false, pair, badPairs},
        {"M3setObjRangeF", shv, false, pairF, badPairs},
        {"M3getObjRange", sh, false, Val(), {}},
        {"M3getObjRangeF", sh, false, Val(), {}},
        {"M3setObjVec", shv, false, i3, badTriples},
        {"M3setObjVecF", shv, false, f3, badTriples},
        {"M3getObjVec", sh, false, Val(), {}},
        {"M3getObjVecF", sh, false, Val(), {}},
        {"M3setObjAng", shv, false, i3, badTriples},
        {"M3setObjAngF", shv, false, f3, badTriples},
        {"M3getObjAng", sh, false, Val(), {}},
        {"M3getObjAngF", sh, false, Val(), {}},
        {"M3setObjScale", shv, false, Val(50), {Val::nil(), Val(-1), i3}},
        {"M3setObjScaleF", shv, false, Val(0.5f), {Val::nil()}},
        {"M3getObjScale", sh, false, Val(), {}},
        {"M3getObjScaleF", sh, false, Val(), {}},
        {"M3movObj", shv, false, i3, badTriples},
        {"M3movObjF", shv, false, f3, badTriples},
        {"M3rotateObj", shv, false, i3, badTriples},
        {"M3rotateObjF", shv, false, f3, badTriples},
        {"M3movObjExt", shv, false, i3, badTriples},
        {"M3movObjExtF", shv, false, f3, badTriples},
        {"M3rotateObjExt", shv, false, i3, badTriples},
        {"M3rotateObjExtF", shv, false, f3, badTriples},
        {"M3calcMat", sh, false, Val(), {}},
        {"M3getObjVecRender", sh, false, Val(), {}},
        {"M3getObjVecRenderF", sh, false, Val(), {}},
        {"M3getObjMatrixRender", sh, false, Val(), {}},
        {"M3getObjMatrixRenderF", sh, false, Val(), {}},
        {"M3getCamera", sh, false, Val(), {}, true},
        {"M3setCamera", shv, false, camForm, {Val::nil(), Val(-1), pair}, true},
        {"M3calcPosRef", sha, false, Val(), {}},
        {"M3calcPosRef", sah, false, Val(), {}},
        {"M3calcPosRefF", sha, false, Val(), {}},
        {"M3calcPosRefF", sah, false, Val(), {}},
        {"M3getGlobalVec", shv, false, i3, {Val::nil(), Val(-1), pair, Val::tuple({1, Val(), 3})}},
        {"M3getGlobalVecF", shv, false, f3, {Val::nil(), pair, Val::tuple({1.0f, 2.0f, Val()})}},
        {"M3getRadius", sh, true, Val(), {}, false, true},
        {"M3getRadiusF", sh, true, Val(), {}, false, true},
        {"M3convVrt", shav, true, i3, badTriples},
        {"M3convVrt", sahv, true, i3, badTriples},
        {"M3convVrtF", shav, true, f3, badTriples},
        {"M3convVrtF", sahv, true, f3, badTriples},
        {"M3convVec", shav, true, i3, badTriples},
        {"M3convVec", sahv, true, i3, badTriples},
        {"M3convVecF", shav, true, f3, badTriples},
        {"M3convVecF", sahv, true, f3, badTriples},
        {"M3distance", sha, false, Val(), {}},
        {"M3distance", sah, false, Val(), {}},
    };
    struct Bad {
        const char* what;
        Val value;
    };
    // Each is passed together with a handle of the right kind and a good value, so the session is
    // the one thing left to refuse.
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
    // Taken once for the whole first loop, with no reset between the calls. If a refused call
    // changes something, it and all later checks fail, so the first label reported is the one to
    // look at.
    const FrameSnapshot before = snapshot();
    for (const FrameNative& n : natives) {
        // The right kind of node for the handle under test.
        const Val handle = n.needsCamera ? H(cam_) : n.needsGeometry ? H(geometry_) : H(b_);
        // Compares the stored values after each call, so a native that answers nil but has already
        // written, or rebuilt a matrix on the way, still fails.
        auto refused = [&](const std::vector<Val>& args, const std::string& what) {
            EXPECT_TRUE(answer(n.name, args).isNil()) << what;
            EXPECT_TRUE(snapshot() == before) << what;
        };
        for (const Bad& bad : badSessions) {
            refused(n.args(bad.value, handle, H(a_), n.goodValue),
                    std::string(n.name) + ", " + bad.what);
        }
        for (const Bad& bad : badHandles) {
            // Matched by label, so the text here and the one in badHandles must stay the same.
            if (n.acceptsTopology && std::string(bad.what) == "topology handle") continue;
            refused(n.args(S(), bad.value, H(a_), n.goodValue),
                    std::string(n.name) + ", " + bad.what);
        }
        // These handles are live and belong to the right session, and are refused for their kind
        // alone. M3setCamera makes 4 + 7 + 1 + 3 = 15 calls in this loop: sessions, handles, the
        // shell, and bad values.
        if (n.needsCamera || n.needsGeometry) {
            // A shell is the wrong kind; so is a mesh without a topology.
            refused(n.args(S(), H(a_), H(a_), n.goodValue), std::string(n.name) + ", a shell");
            if (n.needsGeometry) {
                refused(n.args(S(), H(mesh_), H(a_), n.goodValue),
                        std::string(n.name) + ", a mesh without a topology");
                refused(n.args(S(), H(cam_), H(a_), n.goodValue),
                        std::string(n.name) + ", a camera");
            }
        }
        // The value is printed in the label, since one row may hold several and they have no names
        // of their own.
        for (const Val& v : n.badValues) {
            refused(n.args(S(), handle, H(a_), v), std::string(n.name) + ", value " + v.str());
        }
    }
    // The same calls with usable arguments are answered: the refusals above
    // came from the arguments under test.
    for (const FrameNative& n : natives) {
        const Val handle = n.needsCamera ? H(cam_) : n.needsGeometry ? H(geometry_) : H(b_);
        EXPECT_FALSE(answer(n.name, n.args(S(), handle, H(a_), n.goodValue)).isNil()) << n.name;
    }
}

// These natives work on plain tuples, so what can be refused is the shape of the arguments: nil,
// -1, a wrong number of items, or a nil somewhere inside. In the two-tuple natives, bad shapes are
// tried in both places.
TEST_F(FrameRefusals, NativesWithoutASessionRefuseNilTriples) {
    const Val i3 = Val::tuple({1, 2, 3});
    const Val rows = Val::tuple({i3, i3, i3});
    // The outer tuple and all three rows have the right length; the fault is one nil in the middle
    // of the second row. It shows that each number is looked at and not just the tuples around
    // them.
    const Val nilRow = Val::tuple({i3, Val::tuple({1, Val(), 3}), i3});
    struct Case {
        const char* name;
        std::vector<Val> args;
    } cases[] = {
        {"M3angularFromMatrix", {Val::nil()}},
        {"M3angularFromMatrix", {Val(-1)}},
        {"M3angularFromMatrix", {Val::tuple({i3, i3})}},
        {"M3angularFromMatrix", {Val::tuple({i3, Val(), i3})}},
        {"M3angularFromMatrix", {nilRow}},
        {"M3angularFromMatrixF", {Val::nil()}},
        {"M3angularFromMatrixF", {Val::tuple({rows, rows, rows})}},
        {"M3angularTarget", {Val::nil(), i3}},
        {"M3angularTarget", {i3, Val(-1)}},
        {"M3angularTarget", {i3, Val::tuple({1, 2, Val()})}},
        {"M3angularTarget", {Val::tuple({1, 2}), i3}},
        {"M3angularTargetF", {Val::tuple({1.0f, Val(), 3.0f}), i3}},
        {"M3interpVec", {Val::nil(), i3, 0}},
        {"M3interpVec", {i3, Val(-1), 0}},
        {"M3interpVec", {i3, Val::tuple({1, 2}), 0}},
        {"M3interpVecF", {Val::nil(), i3, 0.5f}},
        {"M3interpAng", {i3, Val::nil(), 0}},
        {"M3interpAngF", {Val(-1), i3, 0.5f}},
    };
    // No handle is passed, yet the nodes are still watched: the calls run on the same machine as
    // the session, and must not leave a trace in it.
    const FrameSnapshot before = snapshot();
    for (const Case& c : cases) {
        // The arguments are wrapped in one tuple just to print them. The call itself gets them as
        // separate arguments.
        const std::string what = std::string(c.name) + " " + Val::tuple(c.args).str();
        EXPECT_TRUE(answer(c.name, c.args).isNil()) << what;
        EXPECT_TRUE(snapshot() == before) << what;
    }
}

}  // namespace
// ---- materials, textures, lights and sprites

// A session with one object of each kind these natives take, another live
// session with its own, a destroyed one, and handles released or forged.
class ResourceRefusals : public SceneFixture {
protected:
    // The order follows the dependencies: the material and texture come before the topology whose
    // faces use the material, the topology before the mesh, and the material before the sprite.
    // Then come the other session, the destroyed one, and finally the released and forged handles.
    void SetUp() override {
        SceneFixture::SetUp();
        mat_ = call("M3createMaterial", {S(), "m"}).value;
        auto* texture = new Texture(0);
        // The names match the strings used in the rows for M3getTexture and M3createTexture, so
        // "t.png" stands for a texture that exists and a nil answer points at the session.
        texture->SetName("t.png");
        texture->SetFileName("t.png");
        session()->textures.Append(texture);
        tex_ = resource(texture, S3D_TEXTURES, s3d_);
        call("M3chgMaterialTexture", {S(), H(mat_), H(tex_)});
        Topology* shape = Topology::New(session(), 3, 2);
        // The reference is set through the counting helper and not by plain assignment, because
        // state() prints the material's referenceCount and the natives rely on the count matching
        // the faces that use it.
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

        other_ = newSession();
        otherNode_ = shell("X", nullptr, &other_);
        // It has the same name as the first session's material, so the two can be told apart by
        // their session and not by their name.
        otherMat_ = call("M3createMaterial", {Val::word(other_.word()), "m"}).value;
        auto* otherTexture = new Texture(0);
        session(other_)->textures.Append(otherTexture);
        otherTex_ = resource(otherTexture, S3D_TEXTURES, other_);
        destroyed_ = newSession();
        call("M3destroy", {Val::word(destroyed_.word())});

        released_ = shell("R");
        call("M3delObj", {S(), H(released_)});
        releasedMat_ = call("M3createMaterial", {S(), "released"}).value;
        // Clears field 0 of the handle, which is where object<T>() finds the pointer. The material
        // itself stays in the session, so this is a dead handle to a living object, the reverse of
        // the forged ones.
        machine().store(HandleOf(releasedMat_.word()), 0, 0);
        releasedTex_ = resource(new Texture(0), S3D_TEXTURES, s3d_);
        // Has to come before the store on the next line: the texture is fetched back through its
        // own handle, and once field 0 is cleared that would give null.
        session()->textures.Append(object<Texture>(releasedTex_));
        machine().store(HandleOf(releasedTex_.word()), 0, 0);
        // Handle tuples naming objects that no longer exist.
        auto* gone = new Material(1);
        // Both tuples carry the address of one material and differ in their length, 1 item and 3.
        // They are built before the delete, while the pointer's value may still be read.
        forgedMat_ = forged(gone, 1);
        forgedNode_ = forged(gone, 3);
        delete gone;
    }
    void TearDown() override {
        for (Root* r : {&mat_, &tex_, &topo_, &mesh_, &grey_, &colour_, &sprite_, &shell_, &other_,
                        &otherNode_, &otherMat_, &otherTex_, &destroyed_, &released_, &releasedMat_,
                        &releasedTex_, &forgedMat_, &forgedNode_}) {
            *r = Root();
        }
        SceneFixture::TearDown();
    }
    // This name hides the base fixture's object() inside the class, and T cannot be worked out
    // from the argument, so callers must name the type, as in object<Texture>(h). The cast is
    // unchecked, and a handle whose field 0 was cleared gives null.
    template <class T>
    T* object(const Root& h) {
        return reinterpret_cast<T*>(machine().fetch(HandleOf(h.word()), 0));
    }
    // The field picks the table and the Root picks the session the handle is entered in, so the
    // same helper makes the foreign texture by being given other_.
    Root resource(const void* object, int field, const Root& s3d) {
        return Root(machine(),
                    tark::BlockRef(newResourceHandle(&machine(), object, table(s3d, field))));
    }
    // Needs at least one field, as item 0 is written without a test. The rest keep their default
    // value, so forged(gone, 3) is the halved address followed by two default items.
    Root forged(const void* object, int fields) {
        std::vector<Val> items(static_cast<std::size_t>(fields));
        items[0] = Val(static_cast<int>(reinterpret_cast<std::uintptr_t>(object) / 2));
        return call("KTest", {Val::tuple(items)}).value;
    }
    // What the natives could change, as text.
    std::string state(const Root& s3d) {
        // Turns a session into one line, so that two states can be compared with a string test and
        // a failure prints both. Pointers are printed as addresses: a material that got another
        // texture shows, even if the two textures hold equal values.
        Session* s = session(s3d);
        std::ostringstream o;
        // The int{} around the byte-sized members matters: streamed as they are, they would come
        // out as characters, and a 0 and a 1 would be unprintable instead of digits.
        o << shapeBelow(s->worldRoot) << " | " << int{s->treeChanged} << int{s->materialsChanged}
          << int{s->texturesChanged} << int{s->topologiesChanged} << s->defaultTextureFilter
          << int{s->lightModelClassic} << " |";
        for (const Material* m : s->materials) {
            // The reference count is part of the text, so a refused call that took a reference and
            // did not give it back is noticed. Of the ambient colour just the first component is
            // printed, as a sample.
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
        // For each face the material and one texture coordinate are printed. The first shows the
        // natives that replace a material, the second those that shift its texture.
        for (const Topology* t : s->topologies) {
            o << " " << int{t->isStatic} << int{t->groupingDirty};
            for (const Face& f : t->faces) o << "," << f.material << "," << f.uv1[1].u;
        }
        // Walks the first level under the world root and does not go deeper. The structure below
        // comes from shapeBelow, but a light or sprite hung under another node would not have its
        // own values printed.
        for (TreeNode* n = s->worldRoot->firstChild; n; n = n->next) {
            if (n->type == OBJ_LIGHT) {
                const auto* l = static_cast<LightNode*>(n);
                o << " L" << l->kind << "," << l->ambientLevel << "," << l->diffuse[0] << ","
                  << l->range << "," << l->coneAngle;
            } else if (n->type == OBJ_SPRITE) {
                const auto* p = static_cast<SpriteNode*>(n);
                o << " S" << p->halfWidth << "," << p->material << "," << int{p->followRoll} << ","
                  << p->uv1[1].u << "," << p->colours1[0].y << "," << p->angle;
            }
        }
        return o.str();
    }
    // Lowers the marks that state() prints. It has to run before the reference text is taken and
    // again before each call; otherwise marks raised while building the fixture, or by an earlier
    // call, would make equal contents look different.
    void clearMarks(const Root& s3d) {
        Session* s = session(s3d);
        s->treeChanged = s->materialsChanged = s->texturesChanged = s->topologiesChanged = 0;
        for (Topology* t : s->topologies) t->groupingDirty = 0;
    }

    Root mat_, tex_, topo_, mesh_, grey_, colour_, sprite_, shell_;
    Root other_, otherNode_, otherMat_, otherTex_, destroyed_;
    Root released_, releasedMat_, releasedTex_, forgedMat_, forgedNode_;
};

// The handle arguments of one call: the session, a node, a material, a
// texture; a native reads those its row names.
struct ResourceArgs {
    // Filled with good values and passed by row; a test copies it and overwrites a single member.
    // A row whose native takes no node leaves that member at its default.
    Val s, node, mat, tex;
};
enum Checked : unsigned {
    // The values are separate bits, so a row can combine them: SESSION | NODE | OR_TOPOLOGY is 1 +
    // 2 + 32 = 35. SESSION to TEXTURE say which slots are tested, while the two OR_ bits only take
    // entries out of the list of bad nodes.
    SESSION = 1,
    NODE = 2,  // a node of the row's kind
    // Unlike NODE, this adds no list of wrong kinds, because the native takes nodes, materials and
    // textures alike. What is left to refuse are the entries that are bad in any slot.
    ANY = 4,   // any object of the session's tables, in the node slot
    MATERIAL = 8,
    TEXTURE = 16,
    OR_TOPOLOGY = 32,  // the node slot also takes a topology
    OR_ANY_NODE = 64,  // the node slot takes a scene node of any kind
};
struct ResourceNative {
    const char* name;
    unsigned checked;
    // A pointer to the fixture's member, or null for rows without a node. The handle is read from
    // it when the row is run.
    const Root* node;  // the row's good node, if it takes one
    std::function<std::vector<Val>(const ResourceArgs&)> args;
};

// For each row the bits in checked choose the slots to test, and each slot is run through its bad
// values with all other arguments good. The full text of both live sessions is compared after each
// call.
TEST_F(ResourceRefusals, UnusableSessionsAndHandlesAnswerNilAndChangeNothing) {
    using A = const ResourceArgs&;
    using V = std::vector<Val>;
    const Val corners =
        Val::list({Val::tuple({1, 1}), Val::tuple({1, 1}), Val::tuple({1, 1}), Val::tuple({1, 1})});
    const Val cornersF = Val::list({Val::tuple({0.5f, 0.5f}), Val::tuple({0.5f, 0.5f}),
                                    Val::tuple({0.5f, 0.5f}), Val::tuple({0.5f, 0.5f})});
    const Val colours = Val::list({1, 2, 3, 4});
    // Short names for the common sets: SM is 9, ST is 17, SN is 3, SA is 5, ST3 is 35 and SWALK is
    // 67. The T3 and WALK sets are SN with an exception added, for natives that also take a
    // topology or walk down from a node of any kind.
    const unsigned SM = SESSION | MATERIAL, ST = SESSION | TEXTURE, SN = SESSION | NODE;
    const unsigned SA = SESSION | ANY, ST3 = SN | OR_TOPOLOGY, SWALK = SN | OR_ANY_NODE;
    // The mesh is the good node of most object rows, since it has a topology whose faces use the
    // material. The shell serves the rows that accept any object.
    const Root *R = &mesh_, *none = nullptr, *grey = &grey_, *colour = &colour_;
    const Root *sprite = &sprite_, *any = &shell_;
    // The argument shapes most rows share.
    const auto sOnly = [](A a) { return V{a.s}; };
    const auto sNode = [](A a) { return V{a.s, a.node}; };
    const auto sMat = [](A a) { return V{a.s, a.mat}; };
    const auto sMat9 = [](A a) { return V{a.s, a.mat, 9}; };
    const auto sTex = [](A a) { return V{a.s, a.tex}; };
    const ResourceNative natives[] = {
        {"M3createMaterial", SESSION, none,
         [](A a) {
             return V{a.s, "new"};
         }},
        {"M3getMat", SESSION, none,
         [](A a) {
             return V{a.s, "m"};
         }},
        {"M3materialName", SA, any, sNode},
        {"M3textureName", SA, any, sNode},
        {"M3renameMat", SA, any,
         [](A a) {
             return V{a.s, a.node, "renamed"};
         }},
        {"M3renameObj", SA, any,
         [](A a) {
             return V{a.s, a.node, "renamed"};
         }},
        {"M3listALLMaterials", SESSION, none, sOnly},
        {"M3listOfMaterials", ST3, R, sNode},
        {"M3recListOfMaterials", SWALK, R, sNode},
        {"M3setMaterialTransparencyOrder", MATERIAL, none,
         [](A a) {
             // These two natives take no session, so SESSION is absent from the row. It also means
             // that the other session's material is a usable argument here; the loop below leaves
             // it out.
             return V{a.mat, 3};
         }},
        {"M3getMaterialTransparencyOrder", MATERIAL, none, [](A a) { return V{a.mat}; }},
        {"M3getType", SM, none, sMat},
        {"M3getRealType", SM, none, sMat},
        {"M3setType", SM, none,
         [](A a) {
             return V{a.s, a.mat, 2};
         }},
        {"M3getMaterialFlat", SM, none, sMat},
        {"M3setMaterialFlat", SM, none,
         [](A a) {
             return V{a.s, a.mat, 0xFF};
         }},
        {"M3getMaterialTransparency", SM, none, sMat},
        {"M3setMaterialTransparency", SM, none, sMat9},
        {"M3getMaterialColor", SM, none,
         [](A a) {
             return V{a.s, a.mat, 1};
         }},
        {"M3setMaterialColor", SM, none,
         [](A a) {
             return V{a.s, a.mat, 2, 0xFF};
         }},
        {"M3textureFromMaterial", SM, none, sMat},
        {"M3textureBISFromMaterial", SM, none, sMat},
        {"M3chgMaterialTexture", SM | TEXTURE, none,
         [](A a) {
             // Both the material and the texture are tested. The row makes 4 calls for sessions,
             // 11 + 3 for the material and 10 + 2 for the texture, 30 in all; the texture has one
             // fewer because nil is allowed there.
             return V{a.s, a.mat, a.tex};
         }},
        {"M3chgMaterialTextureBIS", SM | TEXTURE, none,
         [](A a) {
             return V{a.s, a.mat, a.tex};
         }},
        {"M3getMaterialMultitex", SM, none, sMat},
        {"M3setMaterialMultitex", SM, none, sMat9},
        {"M3setMaterialAmbient", SM, none, sMat9},
        {"M3getMaterialAmbient", SM, none, sMat},
        {"M3setMaterialDiffuse", SM, none, sMat9},
        {"M3getMaterialDiffuse", SM, none, sMat},
        {"M3setMaterialSpecular", SM, none, sMat9},
        {"M3getMaterialSpecular", SM, none, sMat},
        {"M3materialCount", SA, any, sNode},
        {"M3textureCount", SA, any, sNode},
        {"M3fillMat", SM, none, sMat},
        {"M3fillMatObj", SN, R, sNode},
        {"M3recursFillMatObj", SWALK, R, sNode},
        {"M3copyObjMaterial", ST3 | MATERIAL, R,
         [](A a) {
             return V{a.s, a.node, a.mat};
         }},
        {"M3copyMaterial", SM, none,
         [](A a) {
             return V{a.s, a.mat, "copy"};
         }},
        {"M3chgObjMaterial", ST3 | MATERIAL, R,
         [this](A a) {
             // The material to be replaced is under test and the replacement is good. The next row
             // turns them round, so a native that checks just one of its two materials fails.
             return V{a.s, a.node, a.mat, H(mat_)};
         }},
        {"M3chgObjMaterial", ST3 | MATERIAL, R,
         [this](A a) {
             return V{a.s, a.node, H(mat_), a.mat};
         }},
        {"M3shiftTextureXY", ST3 | MATERIAL, R,
         [](A a) {
             return V{a.s, a.node, a.mat, 9, 9};
         }},
        {"M3shiftTextureXYF", ST3 | MATERIAL, R,
         [](A a) {
             return V{a.s, a.node, a.mat, 0.5f, 0.5f};
         }},
        {"M3textureSetGeneralDefaultType", SESSION, none,
         [](A a) {
             return V{a.s, 2};
         }},
        {"M3textureSetType", ST, none,
         [](A a) {
             return V{a.s, a.tex, 2};
         }},
        {"M3textureGetType", ST, none, sTex},
        {"M3listALLTextures", SESSION, none, sOnly},
        {"M3getTexture", SESSION, none,
         [](A a) {
             return V{a.s, "t.png"};
         }},
        {"M3renameTexture", ST, none,
         [](A a) {
             return V{a.s, a.tex, "renamed"};
         }},
        {"M3copyMaterialTexture", SM, none, sMat},
        {"M3isTextureFilled", ST, none, sTex},
        {"M3fillTexture", ST, none, sTex},
        {"M3freeTexture", ST, none, sTex},
        {"M3getTransparencyColor", ST, none, sTex},
        {"M3setTransparencyColor", ST, none,
         [](A a) {
             return V{a.s, a.tex, 0xFF};
         }},
        {"M3createTexture", SESSION, none,
         [](A a) {
             return V{a.s, "t.png"};
         }},
        {"M3setLightModel", SESSION, none,
         [](A a) {
             return V{a.s, 0};
         }},
        {"M3getLightModel", SESSION, none, sOnly},
        {"M3createLight", SESSION, none, [](A a) { return V{a.s, 0, 5, 5, 5, 0, 0}; }},
        {"M3getLight", SN, grey, sNode},
        {"M3setLight", SN, grey,
         [](A a) {
             return V{a.s, a.node, Val::tuple({1, 2, 3, 4, 5, 6})};
         }},
        {"M3createColorLight", SESSION, none, [](A a) { return V{a.s, 0, 1, 2, 3, 4, 5, 6}; }},
        {"M3getColorLight", SN, colour, sNode},
        {"M3setColorLight", SN, colour, [](A a) { return V{a.s, a.node, 0, 1, 2, 3, 4, 5, 6}; }},
        {"M3createSprite", SM, none,
         [](A a) {
             return V{a.s, 5, 5, a.mat, 0};
         }},
        {"M3createSpriteF", SM, none,
         [](A a) {
             return V{a.s, 5.0f, 5.0f, a.mat, 0};
         }},
        {"M3setSprite", SN | MATERIAL, sprite, [](A a) { return V{a.s, a.node, 5, 5, a.mat, 0}; }},
        {"M3setSpriteF", SN | MATERIAL, sprite,
         [](A a) { return V{a.s, a.node, 5.0f, 5.0f, a.mat, 0}; }},
        {"M3getSprite", SN, sprite, sNode},
        {"M3getSpriteF", SN, sprite, sNode},
        {"M3setSpriteTexCoord", SN, sprite,
         [&corners](A a) {
             // The lists are captured by reference, which works because they live in the same
             // function as the table and are created before it.
             return V{a.s, a.node, corners, corners};
         }},
        {"M3setSpriteTexCoordF", SN, sprite,
         [&cornersF](A a) {
             return V{a.s, a.node, cornersF, cornersF};
         }},
        {"M3getSpriteTexCoord", SN, sprite, sNode},
        {"M3getSpriteTexCoordF", SN, sprite, sNode},
        {"M3setSpriteVrtColors", SN, sprite,
         [&colours](A a) {
             return V{a.s, a.node, colours, colours};
         }},
        {"M3getSpriteVrtColors", SN, sprite, sNode},
        {"M3setSpriteAngle", SN, sprite,
         [](A a) {
             return V{a.s, a.node, 9};
         }},
        {"M3setSpriteAngleF", SN, sprite,
         [](A a) {
             return V{a.s, a.node, 0.5f};
         }},
        {"M3getSpriteAngle", SN, sprite, sNode},
        {"M3getSpriteAngleF", SN, sprite, sNode},
    };
    struct Bad {
        const char* what;
        Val value;
    };
    const Bad badSessions[] = {
        {"nil session", Val::nil()},
        {"destroyed session", H(destroyed_)},
        {"integer session", Val(3)},
        {"handle as session", H(mat_)},
    };
    // Bad in each kind of slot, apart from the exceptions handled in the loop. Nodes, materials
    // and textures are all present as released and as foreign handles, so a native meets one of
    // its own kind and some of the others.
    const Bad badAnything[] = {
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
    // Live objects of the right session, wrong just by their kind. They are also what the OR_ bits
    // refer to: the shell is dropped for rows that take any node, and the topology for rows that
    // take one.
    const Bad badNodes[] = {
        {"a node of another kind", H(shell_)},
        {"a material", H(mat_)},
        {"a texture", H(tex_)},
        {"a topology", H(topo_)},
    };
    const Bad badMaterials[] = {
        {"a texture", H(tex_)},
        {"a node", H(shell_)},
        {"a topology", H(topo_)},
    };
    const Bad badTextures[] = {
        {"a material", H(mat_)},
        {"a node", H(shell_)},
    };
    // The marks are lowered before the texts are recorded, since expectRefused lowers them before
    // each call too and the two have to start from the same point.
    clearMarks(s3d_);
    clearMarks(other_);
    const std::string before = state(s3d_), otherBefore = state(other_);
    // Clears the marks, makes the call, then compares both sessions. The other session is included
    // because its node, material and texture are among the arguments passed.
    auto expectRefused = [&](const ResourceNative& n, const ResourceArgs& a, const char* what) {
        clearMarks(s3d_);
        clearMarks(other_);
        const std::string label = std::string(n.name) + ", " + what;
        EXPECT_TRUE(answer(n.name, n.args(a)).isNil()) << label;
        EXPECT_EQ(state(s3d_), before) << label;
        EXPECT_EQ(state(other_), otherBefore) << label;
    };
    for (const ResourceNative& n : natives) {
        // Rows without a node get an empty value in that slot. Their args functions do not read
        // it, and the slot is not tested for them either.
        const ResourceArgs good{S(), n.node ? H(*n.node) : Val(), H(mat_), H(tex_)};
        if (n.checked & SESSION) {
            for (const Bad& bad : badSessions) {
                ResourceArgs a = good;
                a.s = bad.value;
                expectRefused(n, a, bad.what);
            }
        }
        // Runs one slot through its bad values. The member pointer says which argument to
        // overwrite, so the same code serves the node, material and texture slots. extra may be
        // null as long as extras is 0, as in the call for ANY.
        auto slot = [&](unsigned kind, Val ResourceArgs::*field, const Bad* extra, int extras) {
            if (!(n.checked & kind)) return;
            for (const Bad& bad : badAnything) {
                // Nil takes a material's texture away: not a refusal. Without
                // a session argument any live material is a material.
                if (kind == TEXTURE && bad.value.isNil()) continue;
                // Applies to the rows without SESSION, which are the transparency order natives.
                // They make 10 + 3 = 13 calls, where 11 entries would otherwise be tried from the
                // general list.
                if (!(n.checked & SESSION) && bad.value == H(otherMat_)) continue;
                // A fresh copy for each value, so the bad argument of one call does not stay
                // behind in the next.
                ResourceArgs a = good;
                a.*field = bad.value;
                expectRefused(n, a, bad.what);
            }
            for (int i = 0; i < extras; i++) {
                // Compares the value itself and not its label, so the texts of badNodes can change
                // freely. A row such as M3listOfMaterials skips the topology and makes 4 + 11 + 3
                // = 18 calls.
                if (kind == NODE && (n.checked & OR_TOPOLOGY) && extra[i].value == H(topo_))
                    continue;
                if (kind == NODE && (n.checked & OR_ANY_NODE) && extra[i].value == H(shell_))
                    continue;
                ResourceArgs a = good;
                a.*field = extra[i].value;
                expectRefused(n, a, extra[i].what);
            }
        };
        // Each call returns at once if the row does not have that bit. M3getSprite passes just the
        // NODE test, with 4 sessions, 11 general entries and 4 wrong kinds, 19 calls together.
        slot(ANY, &ResourceArgs::node, nullptr, 0);
        slot(NODE, &ResourceArgs::node, badNodes, static_cast<int>(std::size(badNodes)));
        slot(MATERIAL, &ResourceArgs::mat, badMaterials, static_cast<int>(std::size(badMaterials)));
        slot(TEXTURE, &ResourceArgs::tex, badTextures, static_cast<int>(std::size(badTextures)));
    }
}
