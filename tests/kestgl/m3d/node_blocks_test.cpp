/*
 * Loads short texts of shell, camera and light blocks into a session and checks the nodes they
 * leave in its tree, from the converted header numbers to the messages of blocks that fail. Each
 * test goes through load, which answers 0 or -1, and then reads the newest node at the front of
 * the world root's children. Loads within one test add to the same session, so the front node has
 * to be fetched again after each of them. The failure tests look for their message in the
 * machine's log and clear it first, so that text from an earlier case cannot satisfy the check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "kestgl/m3d/m3d_support.h"
#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "support/small_stack_support.h"

namespace {

using tark::HandleOf;
using tark::Val;

class NodeBlocks : public M3dSessionTest {
protected:
    using M3dSessionTest::M3dSessionTest;
    // A new node goes in front of its older brothers, so this is the node of the last top-level
    // block read, or null in an empty scene. The cast is unchecked: a caller has to know which
    // kind of block it loaded, or test the type before going on to a camera's or a light's own
    // fields.
    SceneNode* top() { return static_cast<SceneNode*>(engineSession->worldRoot->firstChild); }
};

TEST_F(NodeBlocks, HeadersOfEveryLength) {
    // The columns follow the header's order, in which the y angle comes before the x angle.
    // Positions are divided by 100 and z changes sign (300 gives -3), 65536 makes a full turn
    // (16384 gives 90 degrees), and a scale of 50 gives 0.5. Left out, the scale is 1 and the
    // ranges are 0 and -10. A lone eighth number, the 33, leaves the near range at 0, and a tenth,
    // the 12, is passed over.
    struct Case {
        const char* header;
        float x, y, z, ay, ax, az, scale, nearSq, farSq;
    } cases[] = {
        {"100 200 300 16384 0 0 50", 1, 2, -3, 90, 0, 0, 0.5f, 0, -10},
        {"0 0 0 0 0 0", 0, 0, 0, 0, 0, 0, 1, 0, -10},
        {"0 0 0 0 8192 -16384 200 33", 0, 0, 0, 0, 45, -90, 2, 0, -10},
        {"0 0 0 0 0 0 100 RANGE_INFINITY RANGE_INFINITY", 0, 0, 0, 0, 0, 0, 1, 0, -10},
        {"0 0 0 0 0 0 100 4 900 12", 0, 0, 0, 0, 0, 0, 1, 4, 900},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(std::string("shell s {\n") + c.header + "\n}\n"), Val(0)) << c.header;
        SceneNode* n = top();
        // The type is asserted before the fields are compared, so a wrong node at the front stops
        // the test here.
        ASSERT_EQ(n->type, kObjShell);
        EXPECT_FLOAT_EQ(n->transform.position.x, c.x) << c.header;
        EXPECT_FLOAT_EQ(n->transform.position.y, c.y);
        EXPECT_FLOAT_EQ(n->transform.position.z, c.z);
        EXPECT_FLOAT_EQ(n->transform.angles.y, c.ay);
        EXPECT_FLOAT_EQ(n->transform.angles.x, c.ax);
        EXPECT_FLOAT_EQ(n->transform.angles.z, c.az);
        EXPECT_FLOAT_EQ(n->transform.scale, c.scale);
        // The range numbers are kept as they stand in the text, neither squared nor divided by
        // 100: 4 and 900 come back as 4 and 900.
        EXPECT_FLOAT_EQ(n->nearRangeSquared, c.nearSq);
        EXPECT_FLOAT_EQ(n->farRangeSquared, c.farSq);
        // This stays 100 in each case, whatever scale the header gives.
        EXPECT_EQ(n->transform.m3dScale, 100.0f);
        EXPECT_EQ(n->transform.dirty, 1);
        EXPECT_TRUE(registered(n));
    }
}

TEST_F(NodeBlocks, CameraProjectionAndDepth) {
    // After the header come four projection numbers, then the near, fog and far distances. The
    // distances are divided by 100 as positions are, so 10 2000 5000 gives 0.1, 20 and 50.
    ASSERT_EQ(load("camera cam {\n0 0 0 0 0 0\n320 240 160 120\n10 2000 5000\n}\n"), Val(0));
    auto* cam = static_cast<CameraNode*>(top());
    ASSERT_EQ(cam->type, kObjCamera);
    EXPECT_EQ(cam->name, "cam");
    EXPECT_EQ(cam->focalX, 320);
    EXPECT_EQ(cam->focalY, 240);
    EXPECT_EQ(cam->viewportWidth, 320);
    EXPECT_EQ(cam->viewportHeight, 240);
    // This is the arctangent of one half in degrees, a ratio both axes have here: 160 to 320 and
    // 120 to 240.
    EXPECT_NEAR(cam->halfFov, 26.565f, 1e-3f);
    EXPECT_FLOAT_EQ(cam->nearDistance, 0.1f);
    EXPECT_FLOAT_EQ(cam->fogStart, 20.0f);
    EXPECT_FLOAT_EQ(cam->farDistance, 50.0f);
}

TEST_F(NodeBlocks, GreyAndColourLights) {
    // The type word is matched without regard to case. Grey levels count 64 as full, so 32 gives
    // 0.5 and 64 gives 1.0 in the colour components. The range is kept twice, as written and
    // divided by 100.
    ASSERT_EQ(load("light l {\n0 0 0 0 0 0\nSpOt 32 64 1000\n}\n"), Val(0));
    auto* l = static_cast<LightNode*>(top());
    EXPECT_EQ(l->greyForm, 1);
    EXPECT_EQ(l->kind, kLightSpot);
    EXPECT_FLOAT_EQ(l->ambient[0], 0.5f);
    EXPECT_FLOAT_EQ(l->diffuse[2], 1.0f);
    EXPECT_EQ(l->ambientLevel, 32);
    EXPECT_EQ(l->diffuseLevel, 64);
    EXPECT_FLOAT_EQ(l->scaledRange, 10.0f);
    EXPECT_EQ(l->range, 1000);

    ASSERT_EQ(load("light k {\n0 0 0 0 0 0\nspotlight\n}\n"), Val(0));
    EXPECT_EQ(static_cast<LightNode*>(top())->kind, kLightAmbient);  // a longer word is no type

    ASSERT_EQ(load("colorlight c {\n0 0 0 0 0 0\nomni FFFFFF 808080\n}\n"), Val(0));
    auto* c = static_cast<LightNode*>(top());
    EXPECT_EQ(c->greyForm, 0);
    EXPECT_EQ(c->kind, kLightOmni);
    // A colour light gets its levels from its colours, on the same scale of 64: FFFFFF gives 64,
    // and 808080, about half, gives 32. The numbers this line leaves out take the defaults checked
    // below.
    EXPECT_EQ(c->ambientLevel, 64);
    EXPECT_EQ(c->diffuseLevel, 32);
    EXPECT_EQ(c->coneAngle, 180);
    EXPECT_FLOAT_EQ(c->constantAttenuation, 1.0f);
    EXPECT_FLOAT_EQ(c->quadraticAttenuation, 0.0f);

    // With the whole line given, the third colour is the specular one and the cone angle is taken
    // as written. The two attenuation numbers are hundredths: 50 gives 0.5 and 25 gives 0.25.
    ASSERT_EQ(load("colorlight d {\n0 0 0 0 0 0\nspot ff0000 00ff00 0000ff 45 50 25\n}\n"), Val(0));
    auto* d = static_cast<LightNode*>(top());
    EXPECT_FLOAT_EQ(d->ambient[0], 1.0f);
    EXPECT_FLOAT_EQ(d->diffuse[1], 1.0f);
    EXPECT_FLOAT_EQ(d->specular[2], 1.0f);
    EXPECT_EQ(d->coneAngle, 45);
    EXPECT_FLOAT_EQ(d->constantAttenuation, 0.5f);
    EXPECT_FLOAT_EQ(d->quadraticAttenuation, 0.25f);
}

TEST_F(NodeBlocks, ChildrenNestAndResourcesInsideNodesAreSkipped) {
    ASSERT_EQ(load("shell a {\n0 0 0 0 0 0\n"
                   "  material m {\n  }\n"
                   "  shell b {\n  0 0 0 0 0 0\n    camera c {\n    0 0 0 0 0 0\n    1 1 1 1\n    "
                   "1 2 3\n    }\n  }\n"
                   "  odd x {\n  }\n"
                   "}\n"),
              Val(0));
    SceneNode* a = top();
    ASSERT_NE(a->firstChild, nullptr);
    EXPECT_EQ(a->firstChild->name, "b");
    // With no brother beside b, neither the material nor the block of an unknown kind has become a
    // child, and their closing braces did not end the shell early.
    EXPECT_EQ(a->firstChild->next, nullptr);
    ASSERT_NE(a->firstChild->firstChild, nullptr);
    EXPECT_EQ(a->firstChild->firstChild->type, kObjCamera);
}

TEST_F(NodeBlocks, FailuresReportTheirMessages) {
    // The reporting function depends on how far the block got. A shell whose text ends before any
    // child is reported by M3DloadShell, but once a child has been read the end is reported by
    // M3DrecursObj, still under the name of the block left open.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"shell s {\n0 0 0\n}\n", "position expected - M3DloadShell in Shell : s\n"},
        {"shell s {\n", "unexpected end of file - M3DloadShell in Shell : s\n"},
        {"shell s {\n0 0 0 0 0 0\nstray words here\n", "} expected - M3DloadShell in Shell : s\n"},
        {"shell s {\n0 0 0 0 0 0\nshell t {\n0 0 0 0 0 0\n}\n",
         "unexpected end of file - M3DrecursObj in BaseNode : s\n"},
        {"camera c {\n0 0 0 0 0 0\n1 2 3\n}\n",
         "projection parameters expected - M3DloadCam in Camera : c\n"},
        {"camera c {\n0 0 0 0 0 0\n1 2 3 4\n1 2\n}\n",
         "z parameters expected - M3DloadCam in Camera : c\n"},
        {"light l {\n0 0 0 0 0 0\nomni\nx y z\n", "} expected - M3DloadLight in Light : l\n"},
        {"colorlight l {\n0 0 0\n", "position expected - M3DloadColorLight in Light : l\n"},
    };
    for (const Case& c : cases) {
        machine().clearLog();
        EXPECT_EQ(load(c.text), Val(-1)) << c.text;
        EXPECT_TRUE(logged(c.message)) << c.message << machine().logText();
    }
}

TEST_F(NodeBlocks, NodesMadeBeforeAFailureStay) {
    // The second header has two of its six numbers, yet its node is already in the tree under its
    // name: a shell is linked before its header is read, and a failure does not take it out again.
    EXPECT_EQ(load("shell kept {\n0 0 0 0 0 0\n}\nshell broken {\n0 0\n"), Val(-1));
    SceneNode* first = top();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "broken");
    EXPECT_EQ(first->next->name, "kept");
}

}  // namespace

namespace {

// Blocks nest as deep as the text goes; a text that ends deep inside is
// reported for the innermost block, and what was read stays.
TEST_F(NodeBlocks, NestingIsBoundedByTheTextAlone) {
    std::string text;
    for (int i = 0; i < 300; i++) text += "shell s" + std::to_string(i) + " {\n0 0 0 0 0 0\n";
    std::string closed = text;
    for (int i = 0; i < 300; i++) closed += "}\n";
    ASSERT_EQ(load(closed + "shell after {\n0 0 0 0 0 0\n}\n"), Val(0)) << machine().logText();
    ASSERT_EQ(top()->name, "after");
    // The chain of 300 hangs on the node behind "after", which was read later and so stands in
    // front.
    const TreeNode* n = top()->next;
    for (int i = 0; i < 300; i++, n = n->firstChild) {
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(n->name, "s" + std::to_string(i));
        ASSERT_EQ(n->next, nullptr);
    }
    EXPECT_EQ(n, nullptr);
    machine().clearLog();
    // The single brace closes s299, so s298 is the innermost block still open and the one the
    // message names.
    EXPECT_EQ(load(text + "}\n"), Val(-1));
    EXPECT_TRUE(logged("unexpected end of file - M3DrecursObj in BaseNode : s298\n"))
        << machine().logText();
    EXPECT_EQ(top()->name, "s0");
}

// A hostile text of nothing but unnamed openings nests one level a line, on
// a small stack, and costs what its nodes hold. (Collecting on every
// allocation would make this case's time grow with the square of its nodes.)
class DeepNodeBlocks : public NodeBlocks {
protected:
    DeepNodeBlocks() : NodeBlocks(testing_support::FixtureSession::Software, {.stress = false}) {}
};

TEST_F(DeepNodeBlocks, AnUnclosedChainOfOpeningsEndsAtTheText) {
    std::string hostile;
    for (int i = 0; i < 100000; i++) hostile += "shell {\n0 0 0 0 0 0\n";
    Val answer;
    // The stack is 256 KiB, 262144 bytes, for 100000 levels: under three bytes a level, so a
    // reader that called itself for each nested block could not get through.
    ASSERT_TRUE(
        testing_support::RunOnSmallStack(std::size_t{256} << 10, [&] { answer = load(hostile); }));
    EXPECT_EQ(answer, Val(-1));
    EXPECT_TRUE(logged("unexpected end of file - M3DloadShell in Shell : \n"))
        << machine().logText().substr(0, 400);
    EXPECT_EQ(top()->name, "");
}

TEST_F(NodeBlocks, FatherMustBeANodeOfTheSameSession) {
    ASSERT_EQ(load("shell here {\n0 0 0 0 0 0\n}\n"), Val(0));
    tark::Root other = newSession();
    tark::Root foreign = call("M3createShell", {Val::word(other.word())}).value;
    // The foreign father has to be a real handle, or the nil below could come from a bad argument
    // and not from the other session.
    ASSERT_TRUE(tark::IsRef(foreign.word()));
    // A father from another session is answered with nil, which a caller can tell from the -1 of a
    // text that fails to load.
    EXPECT_TRUE(answer("M3loadString", {Val::word(s3d_.word()), Val("shell a {\n0 0 0 0 0 0\n}\n"),
                                        Val::word(foreign.word())})
                    .isNil());
    tark::Root own = call("M3createShell", {Val::word(s3d_.word())}).value;
    EXPECT_EQ(answer("M3loadString", {Val::word(s3d_.word()), Val("shell a {\n0 0 0 0 0 0\n}\n"),
                                      Val::word(own.word())}),
              Val(0));
}

TEST_F(NodeBlocks, AFailedHandleRegistrationFailsTheBlock) {
    // The limit lets no allocation through, then one, so that the load fails at different points.
    // It is lifted with -1 before the result is examined. Running out shows as an answer of -1
    // with an empty error, not as a raised error.
    for (long allowed : {0L, 1L}) {
        machine().failAllocAfter(allowed);
        tark::CallResult r = machine().call(
            "M3loadString",
            {Val::word(s3d_.word()), Val("shell a {\n0 0 0 0 0 0\n}\n"), Val::nil()});
        machine().failAllocAfter(-1);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(machine().decode(r.word(), "I"), Val(-1)) << allowed;
    }
}

}  // namespace
