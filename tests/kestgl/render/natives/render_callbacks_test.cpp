// Script render callbacks: topologies whose geometry a script function
// gives anew at every render call.
#include <functional>

#include "render_support.h"
#include "scene/mesh_node.h"
#include "support/refusal_support.h"

namespace render_test {
namespace {

// A vertex entry in the form a callback gives it: a position triple in script units (100 to one
// unit of depth), then two colour fields, which get the same value here.
Val vertex(float x, float y, float z, int colour = 0xFFFFFF) {
    return Val::tuple({Val::tuple({x, y, z}), colour, colour});
}
// A face with first coordinates (0, 0), (1, 0), (1, 1) on its corners.
Val face(const Val& material, int a, int b, int c) {
    // The entry has 16 fields: the material, then for each corner its vertex index and four
    // coordinates, of which the second pair repeats the first. One field fewer makes the entry
    // malformed, as the 15-field case below relies on.
    return Val::tuple({material, a, 0.0f, 0.0f, 0.0f, 0.0f, b, 1.0f, 0.0f, 1.0f, 0.0f, c, 1.0f,
                       1.0f, 1.0f, 1.0f});
}
// A callback's answer is a pair, the vertex list first and the face list second.
Val result(std::vector<Val> vertices, std::vector<Val> faces) {
    return Val::tuple({Val::list(std::move(vertices)), Val::list(std::move(faces))});
}
// The square of side 2 at depth 4 in script units, as two faces.
Val squareResult(const Val& material) {
    // The corners run round the square, so faces 0-1-2 and 0-2-3 share the diagonal from corner 0
    // to corner 2. On the first face the coordinates follow the position: u = (x + 100) / 200 and
    // v = (y + 100) / 200.
    return result({vertex(-100, -100, 400), vertex(100, -100, 400), vertex(100, 100, 400),
                   vertex(-100, 100, 400)},
                  {face(material, 0, 1, 2), face(material, 0, 2, 3)});
}

// A mesh "holder" showing the topology "shape" (a speck far off to the
// side until a callback gives it geometry), and a second mesh "other" with
// its own topology "spare".
std::string callbackScene() {
    // Each topology starts with 3 vertices and 1 face, so the tests read those counts as "geometry
    // untouched". Each material is used by one topology only, which the tests of released
    // materials depend on.
    return flatMaterial("red", "ff0000") + flatMaterial("blue", "0000ff") +
           "topo shape {\n0 0 0\n1 0 0\n0 1 0\nred\n0 1 2\n}\n"
           "topo spare {\n0 0 0\n1 0 0\n0 1 0\nblue\n0 1 2\n}\n" +
           shell("world", camera() + "  mesh holder {\n  3000 0 0 0 0 0\n  topo shape\n  }\n" +
                              "  mesh other {\n  3000 0 0 0 0 0\n  topo spare\n  }\n");
}

// Fixture for the callback tests. A Body gets the machine and the call's arguments, stores its
// answer in the last parameter and returns a status: 0 for success, a negative one to fail the
// render that called it.
class RenderCallbacks : public RenderTest {
protected:
    using Body = std::function<int(tark::Machine&, const std::vector<Word>&, Word*)>;

    // A callback that counts its calls and answers what `answer` builds.
    Root callback(int* calls, std::function<Val()> answer) {
        // The answer is built afresh at each call, so a test can change a captured variable
        // between two renders. The counter goes up before the answer is built, so a call that then
        // fails is counted too.
        return function([calls, answer](tark::Machine& m, const std::vector<Word>&, Word* out) {
            ++*calls;
            // Pushing turns the Val into a machine word, which the pop then hands over; a failed
            // push becomes the callback's own failure status.
            if (m.pushVal(answer()) != 0) return -1;
            *out = m.pop();
            return 0;
        });
    }
    Root function(Body body) { return Root(machine(), machine().makeFunction(1, std::move(body))); }
    // The native answers the topology's handle when it accepts the pair and nil when it refuses.
    Val setCallback(const Root& topo, const Root& fn) {
        return answer("M3setRenderCallback", {S(), H(topo), H(fn)});
    }
    // Looked up by name at each use, so it follows a reloaded scene but needs the handle to be
    // still bound.
    Topology* shape() { return object<Topology>(topology("shape")); }
    PtrArray<Topology>& listed() { return session()->renderCallbackTopologies; }
};

TEST_F(RenderCallbacks, TheResultIsDrawnAndPickedAndEachRenderCallsOnce) {
    load(callbackScene());
    const Val red = H(material("red"));
    int calls = 0;
    Root fn = callback(&calls, [&] { return squareResult(red); });
    EXPECT_EQ(setCallback(topology("shape"), fn), H(topology("shape")));
    // Registering the callback alone clears this flag, before any render has run.
    EXPECT_EQ(shape()->isStatic, 0);
    // The mesh moves the square off-screen; it is drawn where it is once
    // the mesh comes back to the camera's axis.
    object<MeshNode>(node("holder"))->transform.position.x = 0.0f;
    // The position was written straight into the node, so the flag is set by hand to have the
    // change taken up.
    object<MeshNode>(node("holder"))->transform.dirty = 1;

    // The point meets the square at (0.5, -0.25), so u is 0.75 and v 0.375; times 255 they give
    // 191.25 and 95.625, rounded to 191 and 96. The depth is 400, the distance along the ray 100 *
    // sqrt(16.3125), or 404, and the 0 is the face's index.
    EXPECT_EQ(render("MX3renderEx", 4, -2),
              Val::tuple({H(node("holder")), red, 0, 191, 96, 400, 404}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pixel(32, 32), 0xFF0000u);
    // The answer replaces the speck's geometry instead of adding to it: 4 vertices and 2 faces,
    // not 7 and 3.
    EXPECT_EQ(shape()->vertexCount, 4);
    EXPECT_EQ(shape()->faceCount, 2);
    EXPECT_EQ(shape()->parentLinked, 0);

    // Every render native runs the callbacks, the picks without a frame not.
    for (const char* native :
         {"MX3render", "MX3renderm", "MX3wire", "MX3wireOrtho", "MX3renderExF"}) {
        render(native, Val(), Val());
    }
    // One call from the first render and one from each of the five natives above.
    EXPECT_EQ(calls, 6);
    info("MX3renderInfo", 4, -2);
    EXPECT_EQ(calls, 6);

    // Given twice, listed once; taken away, never called again.
    setCallback(topology("shape"), fn);
    EXPECT_EQ(listed().count, 1);
    // Nil in place of the function takes the callback away, and the answer is still the topology's
    // handle.
    EXPECT_EQ(answer("M3setRenderCallback", {S(), H(topology("shape")), Val()}),
              H(topology("shape")));
    EXPECT_EQ(listed().count, 0);
    render("MX3render", Val(), Val());
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(shape()->isStatic, 0);  // not given back
}

TEST_F(RenderCallbacks, NilKeepsTheGeometryAndAnEmptyPairClearsIt) {
    load(callbackScene());
    const Val red = H(material("red"));
    int calls = 0;
    // Captured by reference below, so assigning to it changes what the next render is given.
    Val next = squareResult(red);
    Root fn = callback(&calls, [&] { return next; });
    setCallback(topology("shape"), fn);
    render("MX3render", Val(), Val());
    ASSERT_EQ(shape()->faceCount, 2);
    shape()->geometryDirty = 0;

    next = Val();
    render("MX3render", Val(), Val());
    EXPECT_EQ(shape()->vertexCount, 4);
    EXPECT_EQ(shape()->faceCount, 2);

    // Unlike a plain nil, this is a well-formed answer with two empty lists, so it replaces the
    // geometry with nothing.
    next = Val::tuple({Val(), Val()});
    render("MX3render", Val(), Val());
    EXPECT_EQ(shape()->vertexCount, 0);
    EXPECT_EQ(shape()->faceCount, 0);
    EXPECT_TRUE(shape()->faces.empty());
}

// Vertices are read before faces, and what precedes a malformed part is kept. An answer that is no
// pair changes nothing, so its expected counts are the speck's 3 and 1.
TEST_F(RenderCallbacks, ResultsAreReadUpToTheirFirstMalformedPart) {
    const Val v0 = vertex(0, 0, 400), v1 = vertex(100, 0, 400), v2 = vertex(0, 100, 400);
    struct Case {
        const char* what;
        std::function<Val(const Val& red)> answer;
        int vertices, faces;
    } cases[] = {
        {"not a pair", [](const Val&) { return Val(5); }, 3, 1},
        {"a triple",
         [](const Val&) {
             return Val::tuple({Val(), Val(), Val()});
         },
         3, 1},
        {"a vertex entry of another shape",
         [&](const Val&) {
             // The third entry has two fields instead of three, so reading stops after v0 and v1,
             // and the good v2 behind it is lost.
             return result({v0, v1, Val::tuple({1, 2}), v2}, {});
         },
         2, 0},
        {"a vertex cell of three words",
         [&](const Val&) {
             // The list is built by hand from its cells, each a pair of an entry and the rest. The
             // second cell has three words, so its v1 is not taken although the entry itself is
             // good.
             return Val::tuple({Val::tuple({v0, Val::tuple({v1, Val(), Val()})}), Val()});
         },
         1, 0},
        {"a face entry of 15 fields",
         [&](const Val& red) {
             // The last face is good but stands behind the malformed one, so only the first is
             // kept.
             return result({v0, v1, v2},
                           {face(red, 0, 1, 2), Val::tuple(std::vector<Val>(15, Val(0))),
                            face(red, 0, 1, 2)});
         },
         3, 1},
        {"a face without a material",
         [&](const Val& red) {
             return result({v0, v1, v2},
                           {face(red, 0, 1, 2), face(Val(), 0, 1, 2), face(red, 0, 1, 2)});
         },
         3, 1},
        {"a face whose material is no material handle",
         [&](const Val& red) {
             // The bad material comes first, so no face is kept, while the three vertices read
             // before it stay.
             return result({v0, v1, v2}, {face(Val(7), 0, 1, 2), face(red, 0, 1, 2)});
         },
         3, 0},
        {"a negative index skips its face",
         [&](const Val& red) {
             // The exception to stopping: a negative index drops only its own face, and the good
             // one after it is still read.
             return result({v0, v1, v2}, {face(red, 0, -1, 2), face(red, 0, 1, 2)});
         },
         3, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from the speck: 3 vertices, 1 face.
        call("M3reset", {S()});
        load(callbackScene());
        // Built after the load, since the reset and reload give "red" a new handle in each case.
        const Val answer = c.answer(H(material("red")));
        int calls = 0;
        Root fn = callback(&calls, [&] { return answer; });
        setCallback(topology("shape"), fn);
        render("MX3render", Val(), Val());
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_EQ(shape()->vertexCount, c.vertices) << c.what;
        // The stored counts and the containers' sizes have to agree, also after an answer cut
        // short.
        EXPECT_EQ(static_cast<int>(shape()->vertices.size()), c.vertices) << c.what;
        EXPECT_EQ(shape()->faceCount, c.faces) << c.what;
        EXPECT_EQ(static_cast<int>(shape()->faces.size()), c.faces) << c.what;
    }
}

TEST_F(RenderCallbacks, IndicesPastTheVerticesLinkTheFaceToTheFatherMesh) {
    load(callbackScene());
    const Val red = H(material("red"));
    int calls = 0;
    Root fn = callback(&calls, [&] {
        // With two vertices, indices 0 and 1 are in range. The second face's index 2 equals the
        // vertex count, so it is already past the end.
        return result({vertex(0, 0, 400), vertex(100, 0, 400)},
                      {face(red, 0, 1, 1), face(red, 0, 1, 2)});
    });
    setCallback(topology("shape"), fn);
    render("MX3render", Val(), Val());
    ASSERT_EQ(shape()->faceCount, 2);
    EXPECT_EQ(shape()->faces[0].linked, 0);
    EXPECT_EQ(shape()->faces[1].linked, 1);
    // One linked face is enough to mark the whole topology.
    EXPECT_EQ(shape()->parentLinked, 1);
    // The faces take their material with a counted reference.
    EXPECT_EQ(object<Material>(material("red"))->referenceCount, 2);
}

TEST_F(RenderCallbacks, AFailedCallbackEndsTheNativeAndItsStatusIsPassedOn) {
    load(callbackScene());
    int later = 0;
    Root failing = function([](tark::Machine&, const std::vector<Word>&, Word*) { return -5; });
    Root counted = callback(&later, [] { return Val(); });
    setCallback(topology("shape"), failing);
    // Registered second, so its callback would run after the failing one; its count staying 0
    // shows that the first failure ends the round.
    setCallback(topology("spare"), counted);
    call("_FILLsurface", {Surf(), 0x00FF00});
    // Called directly on the machine, because the test needs the status and not just the answer.
    tark::CallResult r = machine().call("MX3render", {S(), Surf(), H(node("eye")), 0, 0, 0});
    EXPECT_EQ(r.status, -5);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(pixel(2, 2), 0x00FF00u);  // nothing drawn
    EXPECT_EQ(shape()->faceCount, 1);
}

TEST_F(RenderCallbacks, ACallbackMayDeleteItsMeshOrTakeItselfAway) {
    load(callbackScene());
    const Val blue = H(material("blue"));
    // The handles are held from before the render, since the names find nothing once the objects
    // are gone.
    const Root shapeH = topology("shape"), holder = node("holder");
    int calls = 0;
    // Takes its own callback away first: its answer is then not applied.
    Root quitting = function([&](tark::Machine& m, const std::vector<Word>& args, Word* out) {
        calls++;
        // The callback's first argument is the handle of the topology being asked for, so it can
        // be passed straight back to the native.
        m.call("M3setRenderCallback", {S(), Val::word(args[0]), Val()});
        m.call("M3delObj", {S(), H(holder)});
        if (m.pushVal(squareResult(blue)) != 0) return -1;
        *out = m.pop();
        return 0;
    });
    setCallback(shapeH, quitting);
    render("MX3render", Val(), Val());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(listed().count, 0);
    // Its mesh gone, the topology went at the end of the same call.
    EXPECT_TRUE(released(holder));
    EXPECT_TRUE(released(shapeH));
    EXPECT_EQ(topology("shape").word(), tark::NIL_VALUE);

    // Deleting the mesh only: the answer is applied, then the sweep takes
    // the topology out of the list along with the session.
    const Root spareH = topology("spare"), other = node("other");
    // The callback stays registered here, so only the deleted mesh sets this case apart from the
    // one above.
    Root deleting = callback(&calls, [&] {
        machine().call("M3delObj", {S(), H(other)});
        return squareResult(blue);
    });
    setCallback(spareH, deleting);
    render("MX3render", Val(), Val());
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(released(spareH));
    EXPECT_EQ(listed().count, 0);
    // The list no longer holds the topology, so this render must not reach the callback: the count
    // stays at 2.
    render("MX3render", Val(), Val());
    EXPECT_EQ(calls, 2);
}

TEST_F(RenderCallbacks, ARenderInsideACallbackNeitherRecursesNorSweeps) {
    load(callbackScene());
    const Val red = H(material("red"));
    const Root shapeH = topology("shape");
    int calls = 0;
    bool aliveAfterNested = false;
    Root fn = callback(&calls, [&] {
        // Without its mesh the topology is due to be swept, so a sweep by the nested render would
        // take it while the outer call still waits for this answer.
        machine().call("M3delObj", {S(), H(node("holder"))});
        tark::CallResult nested =
            machine().call("MX3renderm", {S(), Surf(), H(node("eye")), Val(), Val(), 0});
        EXPECT_TRUE(nested.ok()) << nested.error;
        // Noted inside the callback, because the outer call sweeps the topology before the test
        // can look.
        aliveAfterNested = !released(shapeH);
        return squareResult(red);
    });
    setCallback(shapeH, fn);
    render("MX3render", Val(), Val());
    // The nested render did not call the callback again, or the count would be higher.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(aliveAfterNested);
    EXPECT_TRUE(released(shapeH));  // swept by the outer call
}

TEST_F(RenderCallbacks, AMaterialOnlyTheCallbackUsedGoesWhenItIsLeftOut) {
    load(callbackScene() + flatMaterial("green", "00ff00"));
    // The script keeps its handles; "red" goes as soon as the speck stops
    // using it, "blue" stays with the other topology.
    const Root greenH = material("green"), redH = material("red"), blueH = material("blue");
    const Val green = H(greenH), blue = H(blueH);
    Val next = squareResult(green);
    int calls = 0;
    Root fn = callback(&calls, [&] { return next; });
    setCallback(topology("shape"), fn);
    render("MX3render", Val(), Val());
    // No topology of the scene text uses "green", so the faces from the callback are what keeps
    // it.
    EXPECT_FALSE(released(greenH));
    EXPECT_TRUE(released(redH));
    next = squareResult(blue);
    render("MX3render", Val(), Val());
    // The new answer replaced the last faces using "green". "blue" would outlive such a change, as
    // the topology "spare" uses it too.
    EXPECT_TRUE(released(greenH));
    EXPECT_FALSE(released(blueH));
    EXPECT_EQ(shape()->faceCount, 2);
}

TEST_F(RenderCallbacks, EntriesWithoutAFunctionOrAHandleAreSkipped) {
    load(callbackScene());
    int calls = 0;
    Root fn = callback(&calls, [] { return Val::tuple({Val(), Val()}); });
    // Listed with a word that is no function.
    EXPECT_EQ(answer("M3setRenderCallback", {S(), H(topology("spare")), 5}), H(topology("spare")));
    setCallback(topology("shape"), fn);
    ASSERT_EQ(listed().count, 2);
    // Listed, but its handle gone.
    Topology* shapeTopology = shape();
    // Only the handle goes; the topology stays in the session and in the list. The pointer was
    // taken beforehand because the lookup by name needs the handle.
    unbindHandle(&machine(), table(s3d_, kS3DNodes), HandleOf(topology("shape").word()));
    render("MX3render", Val(), Val());
    // Had the callback run, its empty pair would also have cleared the speck's face checked below.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(shapeTopology->faceCount, 1);
    EXPECT_EQ(object<Topology>(topology("spare"))->faceCount, 1);
}

TEST_F(RenderCallbacks, OnlyTopologiesOfTheSessionTakeACallback) {
    load(callbackScene());
    Root other = newSession(true);
    call("M3loadString", {Val::word(other.word()), callbackScene(), Val()});
    Root fn = function([](tark::Machine&, const std::vector<Word>&, Word* out) {
        *out = tark::NIL_VALUE;
        return 0;
    });
    Topology* foreign = nullptr;
    Session* otherSession = session(other);
    // Leaves the last topology of the other session, whose handle is then found in that session's
    // own node table.
    for (Topology* t : otherSession->topologies) foreign = t;
    const BlockHandle otherNodes = table(other, kS3DNodes);
    const Val foreignH = Val::word(tark::BlockRef(findHandle(&machine(), otherNodes, foreign)));
    using namespace refusal_rows;
    const Args<NoPlace> args = {Refused{S(), {{"nil session", Val()}}},
                                Refused{H(topology("shape")),
                                        {{"nil handle", Val()},
                                         {"a mesh", H(node("holder"))},
                                         {"a topology of another session", foreignH}}},
                                H(fn)};
    eachRefusal("M3setRenderCallback", args,
                [&](const std::vector<Val>& refused, const std::string& what) {
                    EXPECT_EQ(answer("M3setRenderCallback", refused), Val()) << what;
                });
    EXPECT_EQ(listed().count, 0);
    EXPECT_EQ(otherSession->renderCallbackTopologies.count, 0);
    // Still set, where an accepted registration would have cleared it, so the refusal left the
    // other session's topology alone.
    EXPECT_EQ(foreign->isStatic, 1);
}

}  // namespace
}  // namespace render_test
