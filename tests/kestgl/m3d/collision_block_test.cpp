// "coll" blocks: the collision node, the grammar of its volume trees, and
// the failures of each step.
#include <gtest/gtest.h>

#include <string>

#include "collision/collision_node.h"
#include "kestgl/m3d/m3d_support.h"
#include "m3d/m3d_reader.h"
#include "scene/object_type.h"
#include "scene/shell_node.h"

namespace {

using tark::Val;

// A volume tree as text: S sphere, B box, G group, children in brackets
// with "|" between the two.
std::string describe(const CollisionNode* n) {
    if (!n) return "-";
    std::string s = n->shape == kCollSphere ? "S" : n->shape == kCollObb ? "B" : "G";
    if (n->firstVolume) {
        s += "(" + describe(n->firstVolume);
        if (n->secondVolume) s += "|" + describe(n->secondVolume);
        s += ")";
    }
    return s;
}

class CollBlocks : public M3dSessionTest {
protected:
    // The block inside a shell named "f", so its messages name a father.
    static std::string collText(const std::string& body, const char* header) {
        return "shell f {\n0 0 0 0 0 0\ncoll c {\n" + std::string(header) + "\n" + body;
    }
    Val loadColl(const std::string& body, const char* header = "0 0 0 0 0 0") {
        machine().clearLog();
        return load(collText(body, header));
    }
    // The same through a load of the test's own, made as M3loadString makes
    // it, which keeps the short forms the load added in shortForms.
    int readColl(const std::string& body, const char* header = "0 0 0 0 0 0") {
        machine().clearLog();
        const std::string text = collText(body, header);
        M3dLoad load(&machine(), kSessions.Of(&machine(), s3d_.word()));
        const int result = M3DloadText(load, text.c_str(), engineSession->worldRoot, kM3dScale);
        shortForms = load.errorText.substr(1);
        return result;
    }
    TreeNode* father() { return engineSession->worldRoot->firstChild; }
    CollisionNode* coll() {
        TreeNode* n = father() ? father()->firstChild : nullptr;
        return n && n->type == kObjCollision ? static_cast<CollisionNode*>(n) : nullptr;
    }
    std::string trees() {
        CollisionNode* c = coll();
        if (!c) return "no node";
        std::string s = describe(c->firstVolume);
        if (c->secondVolume) s += " | " + describe(c->secondVolume);
        return s;
    }
    // The natives' scale, hundredths.
    static constexpr float kM3dScale = 100.0f;
    std::string shortForms;
};

TEST_F(CollBlocks, TheGrammarBuildsTheTrees) {
    const char* box = "Obb\n0 0 0 50 0 0 0 50 0 0 0 50\n";
    const std::string twelve = "1 2 3 4 5 6 7 8 9 10 11 12\n";
    struct Case {
        const char* what;
        std::string body;
        const char* trees;
    } cases[] = {
        {"a sphere", "Sph\n100 200 300 50\n", "S"},
        {"a box", box, "B"},
        {"a sphere around one box", std::string("Sph\n0 0 0 90\n(\n") + box + ")\n", "S(B)"},
        {"a sphere around two volumes",
         std::string("Sph\n0 0 0 90\n(\n") + box + "|\nSph\n0 0 0 10\n)\n", "S(B|S)"},
        {"two trees", std::string("Sph\n0 0 0 90\n|\n") + box, "S | B"},
        {"a shape word without data stays a group", "Sph\n(\nSph\n0 0 0 1\n)\n", "G(S)"},
        {"triangles are passed over", "Tri\n" + twelve + "\n" + twelve + "(\nSph\n0 0 0 1\n)\n",
         "G(S)"},
        {"nested spheres",
         "Sph\n0 0 0 3\n(\nSph\n0 0 0 2\n(\nSph\n0 0 0 1\n|\nSph\n0 0 0 1\n)\n)\n", "S(S(S|S))"},
        {"blank lines and comments between",
         "\n# the body\nSph\n\n0 0 0 90 # radius\n(\n\n" + std::string(box) + ")\n", "S(B)"},
        {"an empty group before a child block", "shell inside {\n0 0 0 0 0 0\n}\n", "G"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(loadColl(c.body + "}\n}\n"), Val(0)) << c.what << machine().logText();
        EXPECT_EQ(trees(), c.trees) << c.what;
    }
    // The child block of the last case hangs below the collision node.
    ASSERT_NE(coll()->firstChild, nullptr);
    EXPECT_EQ(coll()->firstChild->name, "inside");
    EXPECT_EQ(coll()->firstChild->type, kObjShell);
}

TEST_F(CollBlocks, ShapesTakeTheirLastDataLineInTheLoadScale) {
    ASSERT_EQ(loadColl("Sph\n1 1 1 1\n100 200 300 50\n}\n}\n"), Val(0));
    const CollisionNode* s = coll()->firstVolume;
    EXPECT_EQ(s->shape, kCollSphere);
    EXPECT_FLOAT_EQ(s->centre.x, 1);
    EXPECT_FLOAT_EQ(s->centre.y, 2);
    EXPECT_FLOAT_EQ(s->centre.z, -3);
    EXPECT_FLOAT_EQ(s->radius, 0.5f);

    ASSERT_EQ(loadColl("Obb\n100 200 300 10 20 30 40 50 60 70 80 90\n}\n}\n"), Val(0));
    const CollisionNode* b = coll()->firstVolume;
    EXPECT_EQ(b->shape, kCollObb);
    EXPECT_FLOAT_EQ(b->centre.z, -3);
    const float axes[3][3] = {{0.1f, 0.2f, -0.3f}, {0.4f, 0.5f, -0.6f}, {0.7f, 0.8f, -0.9f}};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(b->halfAxes[i].x, axes[i][0]) << i;
        EXPECT_FLOAT_EQ(b->halfAxes[i].y, axes[i][1]) << i;
        EXPECT_FLOAT_EQ(b->halfAxes[i].z, axes[i][2]) << i;
    }
    EXPECT_EQ(b->radius, 0.0f);
}

TEST_F(CollBlocks, TheNodeIsAGroupWithTheHeadersTransformAndAHandle) {
    ASSERT_EQ(loadColl("Sph\n0 0 0 1\n}\n}\n", "100 200 300 16384 8192 0 200 4 900"), Val(0));
    CollisionNode* c = coll();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "c");
    EXPECT_EQ(c->shape, kCollGroup);
    EXPECT_EQ(c->parent, father());
    EXPECT_TRUE(registered(c));
    EXPECT_FLOAT_EQ(c->transform.position.x, 1);
    EXPECT_FLOAT_EQ(c->transform.position.z, -3);
    EXPECT_FLOAT_EQ(c->transform.angles.y, 90);
    EXPECT_FLOAT_EQ(c->transform.angles.x, 45);
    EXPECT_FLOAT_EQ(c->transform.scale, 2);
    EXPECT_EQ(c->transform.dirty, 1);
    EXPECT_EQ(c->transform.m3dScale, 100.0f);
    // This header has no ranges.
    EXPECT_EQ(c->nearRangeSquared, 0.0f);
    EXPECT_EQ(c->farRangeSquared, kRangeInfiniteSquared);
    // Volumes are no scene nodes.
    EXPECT_FALSE(registered(c->firstVolume));
    EXPECT_EQ(c->firstVolume->parent, nullptr);
    EXPECT_EQ(c->firstChild, nullptr);
}

TEST_F(CollBlocks, FailuresReportTheirForms) {
    struct Case {
        const char* what;
        std::string body;
        const char* logged;  // null: the failure has no long form
        const char* shortForm;
    } cases[] = {
        {"the end after the header", "", "unexpected end of file - M3DloadColl in BaseNode : f\n",
         "unexpected end of file - M3DloadColl"},
        {"a trailing separator", "Sph\n0 0 0 2\n(\nSph\n0 0 0 1\n|\nSph\n0 0 0 1\n|\n}\n}\n",
         ") expected - M3DloadCollRec\n", ") expected "},
        {"no node after an opening", "Sph\n0 0 0 1\n(\n)\n}\n}\n", nullptr,
         "empty collision node - M3DloadColNode"},
        {"an unknown shape word", "Box\n}\n}\n", nullptr, "empty collision node - M3DloadColNode"},
        {"the end inside a sphere", "Sph\n0 0 0 1\n", "unexpected end of file - M3DloadColSph \n",
         "unexpected end of file - M3DloadColSph"},
        {"the end inside a box", "Obb\n", "unexpected end of file - M3DloadColObb \n",
         "unexpected end of file - M3DloadColObb"},
        {"the end inside triangles", "Tri\n", "unexpected end of file - M3DloadColTri \n",
         "unexpected end of file - M3DloadColTri"},
        {"the end after an opening", "Sph\n0 0 0 1\n(\n",
         "unexpected end of file - M3DloadCollRec\n", "unexpected end of file - M3DloadCollRec"},
        {"the end after the children", "Sph\n0 0 0 1\n(\nSph\n0 0 0 1\n)\n",
         "unexpected end of file - M3DloadCollRec\n", "unexpected end of file - M3DloadCollRec"},
        {"the end before a second tree", "Sph\n0 0 0 1\n|\n",
         "unexpected end of file - M3DloadColl in BaseNode : f\n",
         "unexpected end of file - M3DloadCollRec"},
        {"words after the trees", "Sph\n0 0 0 1\nstray words\n}\n}\n",
         "} expected - M3DloadColl in BaseNode : f\n", "} expected - M3DloadColl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readColl(c.body), -1) << c.what;
        EXPECT_EQ(shortForms, c.shortForm) << c.what;
        if (c.logged) {
            EXPECT_TRUE(logged(c.logged)) << c.what << "\n" << machine().logText();
        } else {
            EXPECT_EQ(machine().logText(), "") << c.what;
        }
    }
    // A header of fewer than six numbers is only noted in the error text.
    EXPECT_EQ(readColl("Sph\n0 0 0 1\n}\n}\n", "0 0 0"), -1);
    EXPECT_EQ(shortForms, "position expected - M3DloadColl");
    EXPECT_EQ(machine().logText(), "");
}

// A failing read keeps what was read before the failing line: the volume
// whose lines failed goes, and so does a group left without children; a
// node left without a first tree goes with its handle, for a volume-less
// node touches everything at any distance.
TEST_F(CollBlocks, WhatFailsIsNotKept) {
    const struct {
        const char* what;
        std::string body;
        const char* header;
        const char* trees;
    } cases[] = {
        {"the first tree's child ends the input", "Sph\n0 0 0 1\n(\nSph\n0 0 0 1\n", "0 0 0 0 0 0",
         "S"},
        {"the first child stays when the second fails",
         "Sph\n0 0 0 9\n(\nSph\n0 0 0 1\n|\nBad\n)\n}\n}\n", "0 0 0 0 0 0", "S(S)"},
        {"the second tree's child fails", "Sph\n0 0 0 1\n|\nSph\n0 0 0 2\n(\n)\n", "0 0 0 0 0 0",
         "S | S"},
        {"a group whose only child fails goes, and the node with it",
         "Tri\n(\nSph\n0 0 0 1e41\n)\n}\n}\n", "0 0 0 0 0 0", "no node"},
        {"a sphere of a radius no float holds", "Sph\n0 0 0 1e41\n}\n}\n", "0 0 0 0 0 0",
         "no node"},
        {"an unknown shape", "Ball\n}\n}\n", "0 0 0 0 0 0", "no node"},
        {"a header of a number no float holds", "Sph\n0 0 0 1\n}\n}\n", "1e41 0 0 0 0 0",
         "no node"},
        {"a header too short", "Sph\n0 0 0 1\n}\n}\n", "0 0 0", "no node"},
        {"the input ends after the header", "", "0 0 0 0 0 0", "no node"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s3d_ = newSession();
        engineSession = session(s3d_);
        EXPECT_EQ(loadColl(c.body, c.header), Val(-1));
        EXPECT_EQ(trees(), c.trees);
        if (coll()) {
            EXPECT_TRUE(registered(coll()));
        }
        // The father and what the text held before the block stay.
        ASSERT_NE(father(), nullptr);
        EXPECT_EQ(father()->name, "f");
        EXPECT_EQ(handleCount(&machine(), table(s3d_, kS3DNodes)), coll() ? 2 : 1);
    }
}

// A ball 100,000 units from the object of a refused block meets nothing:
// a node left without a volume would touch everything at any distance. The
// kept volume still meets a ball beside it.
TEST_F(CollBlocks, ARefusedBlockLeavesNothingThatMeetsAFarBall) {
    const struct {
        const char* what;
        const char* body;
        bool kept;  // a sphere of radius 50 at the origin
    } cases[] = {
        {"the only volume refused", "Sph\n0 0 0 1e41\n}\n}\n", false},
        {"the second tree refused", "Sph\n0 0 0 50\n|\nSph\n0 0 1e45 9\n}\n}\n", true},
        {"a child refused", "Sph\n0 0 0 50\n(\nObb\n0 0 0 1e99 0 0 0 1 0 0 0 1\n)\n}\n}\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s3d_ = newSession();
        engineSession = session(s3d_);
        EXPECT_EQ(loadColl(c.body), Val(-1));
        EXPECT_NE(machine().logText().find("number beyond the float range"), std::string::npos);
        const Val f = answer("M3getObj", {S(), "f"});
        const Val ball = answer("M3createSphere", {S(), 100});
        for (const int x : {10000000, 0}) {
            SCOPED_TRACE(x);
            ASSERT_EQ(answer("M3setObjVec", {S(), ball, Val::tuple({x, 0, 0})}), Val(0));
            const bool meets = c.kept && x == 0;
            EXPECT_EQ(answer("M3testInter", {S(), f, ball}) != Val(), meets);
            EXPECT_EQ(answer("M3testColl", {S(), ball, f, Val::tuple({0, 0, 1000}), 0}) != Val(),
                      meets);
        }
    }
}

// Volumes nest as deep as the text goes (they were refused past 256 once);
// a failure however deep keeps what was read before it.
TEST_F(CollBlocks, VolumesNestAsDeepAsTheTextGoes) {
    // Every third level has a box as its second child.
    auto chain = [](int levels, bool closed) {
        std::string s = "Sph\n0 0 0 1\n";
        for (int i = 0; i < levels; i++) s += "(\nSph\n0 0 0 1\n";
        for (int i = 0; i < levels && closed; i++) {
            if (i % 3 == 0) s += "|\nObb\n0 0 0 1 0 0 0 1 0 0 0 1\n";
            s += ")\n";
        }
        return s + "}\n}\n";
    };
    for (int levels : {256, 257, 3000}) {
        SCOPED_TRACE(levels);
        ASSERT_EQ(loadColl(chain(levels, true)), Val(0)) << machine().logText().substr(0, 300);
        int depth = 0, boxes = 0;
        for (const CollisionNode* n = coll()->firstVolume; n; n = n->firstVolume) {
            depth++;
            if (n->secondVolume && n->secondVolume->shape == kCollObb) boxes++;
        }
        EXPECT_EQ(depth, levels + 1);
        EXPECT_EQ(boxes, (levels + 2) / 3);
        EXPECT_EQ(loadColl(chain(levels, false)), Val(-1));
        EXPECT_TRUE(logged(") expected - M3DloadCollRec\n"));
        depth = 0;
        for (const CollisionNode* n = coll()->firstVolume; n; n = n->firstVolume) depth++;
        EXPECT_EQ(depth, levels + 1);
    }
}

TEST_F(CollBlocks, CollBlocksOpenAtTheTopAndInsideEveryNodeBlock) {
    ASSERT_EQ(load("coll top {\n0 0 0 0 0 0\nSph\n0 0 0 1\n"
                   "  coll inner {\n  0 0 0 0 0 0\n  Sph\n  0 0 0 1\n  }\n}\n"),
              Val(0))
        << machine().logText();
    TreeNode* top = engineSession->worldRoot->firstChild;
    ASSERT_EQ(top->type, kObjCollision);
    EXPECT_EQ(top->name, "top");
    ASSERT_NE(top->firstChild, nullptr);
    EXPECT_EQ(top->firstChild->name, "inner");
    EXPECT_EQ(top->firstChild->type, kObjCollision);
}

}  // namespace
