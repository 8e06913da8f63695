// Collision volume trees through the natives: a tree of any depth loads,
// saves, reads back to the same text and answers the collision natives on a
// small stack (trees were read by a call per level and refused past 256),
// and whatever a refused read of a "coll" block leaves saves as a block the
// reader reads (it saved as one without a first tree, which the reader
// refuses, so the load of the whole save failed and lost what followed).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kestgl/m3d/writer_support.h"
#include "support/small_stack_support.h"

namespace {

using tark::Root;
using tark::Val;

constexpr std::size_t kTreeStack = std::size_t{256} << 10;

class CollisionTrees : public WriterTest {
protected:
    // Deep trees make long texts: collecting on every allocation would cost
    // their length for each one.
    CollisionTrees() : WriterTest(testing_support::FixtureSession::Software, {.stress = false}) {}

    Root named(const Root& s, const char* name) { return call("M3getObj", {H(s), name}).value; }
    // What the collision natives answer of a probe sphere of radius 10 at
    // each place against the node: intersections and a sweep, with the
    // handles of the answers as the names of their nodes.
    std::string collisions(const Root& s, const Root& node, const std::vector<int>& places) {
        const Root probe = call("M3createSphere", {H(s), 10}).value;
        auto shown = [&](const Val& v) {
            std::string t = v.str();
            for (const Root* r : {&probe, &node}) {
                const std::string ref = Val::word(r->word()).str();
                const std::string mark = r == &probe ? "probe" : "node";
                for (std::size_t at = t.find(ref); at != std::string::npos; at = t.find(ref))
                    t.replace(at, ref.size(), mark);
            }
            return t;
        };
        std::string out;
        for (int x : places) {
            call("M3setObjVec", {H(s), H(probe), Val::tuple({x, 0, 0})});
            out += shown(answer("M3testInter", {H(s), H(probe), H(node)})) + " ";
            call("M3setObjVec", {H(s), H(probe), Val::tuple({x, 0, -300})});
            out +=
                shown(answer("M3testColl", {H(s), H(probe), H(node), Val::tuple({0, 0, 600}), 0})) +
                "\n";
        }
        EXPECT_EQ(answer("M3delObj", {H(s), H(probe)}), Val(0));
        return out;
    }
};

TEST_F(CollisionTrees, OfAnyDepthLoadSaveAndReadBackOnASmallStack) {
    // Spheres of radius 1000 around the origin, each holding the next and,
    // at every third level, a box as a second volume; the deepest is a small
    // sphere at x = 500. A probe meets the node only where it meets that one:
    // the tests go all the way down.
    constexpr int kDepth = 100000;
    std::string text = "shell top {\n0 0 0 0 0 0\ncoll deep {\n0 0 0 0 0 0\nSph\n0 0 0 1000\n";
    for (int i = 0; i < kDepth; i++) text += "(\nSph\n0 0 0 1000\n";
    text += "(\nSph\n500 0 0 100\n)\n";
    for (int i = 0; i < kDepth; i++) {
        if (i % 3 == 0) text += "|\nObb\n0 0 0 100 0 0 0 100 0 0 0 100\n";
        text += ")\n";
    }
    text += "}\n}\n";
    const std::vector<int> places = {500, -500, 2000};
    std::string saved, again, before, after;
    Root back;
    ASSERT_TRUE(testing_support::RunOnSmallStack(kTreeStack, [&] {
        ASSERT_EQ(loadInto(s3d_, text), Val(0)) << machine().logText().substr(0, 300);
        saved = save(s3d_, Val::word(named(s3d_, "top").word()), 0);
        back = newSession();
        ASSERT_EQ(loadInto(back, saved), Val(0)) << machine().logText().substr(0, 300);
        again = save(back, Val::word(named(back, "top").word()), 0);
        before = collisions(s3d_, named(s3d_, "deep"), places);
        after = collisions(back, named(back, "deep"), places);
        EXPECT_EQ(answer("M3destroy", {H(back)}), Val(0));
        EXPECT_EQ(answer("M3destroy", {S()}), Val(0));
    }));
    EXPECT_TRUE(again == saved);
    EXPECT_GT(saved.size(), text.size() / 2);
    EXPECT_EQ(after, before);
    // Met at x = 500 only, where the deepest sphere is.
    EXPECT_NE(before.substr(0, before.find('\n')).find("probe node"), std::string::npos) << before;
    EXPECT_NE(before.find("\nnil"), std::string::npos) << before;
}

TEST_F(CollisionTrees, WhatARefusedReadLeavesSavesAsABlockTheReaderReads) {
    const struct {
        const char* what;
        const char* block;
    } cases[] = {
        {"own with no tree", "coll c {\n 0 0 0  0 0 0 100 own\n}\n"},
        {"( first", "coll c {\n 0 0 0  0 0 0 100\n(\nSph\n0 0 0 10\n)\n}\n"},
        {"an unclosed (", "coll c {\n 0 0 0  0 0 0 100\nSph\n0 0 0 10\n(\nSph\n0 0 0 5\n}\n"},
        {"the input ending after coll {", "coll c {\n"},
        {"the input ending in the header", "coll c {\n 0 0 0  0 0 0"},
        {"a second tree that fails", "coll c {\n 0 0 0  0 0 0 100\nSph\n0 0 0 10\n|\n(\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s3d_ = newSession();
        const Root r = call("M3createShell", {S()}).value;
        EXPECT_EQ(answer("M3loadString", {S(), c.block, H(r)}), Val(-1));
        EXPECT_EQ(answer("M3loadString", {S(), "shell after {\n 0 0 0  0 0 0 100\n}\n", H(r)}),
                  Val(0));
        const std::string saved = save(s3d_, H(r), -1);
        const Root v = newSession();
        EXPECT_EQ(loadInto(v, saved), Val(0)) << saved << machine().logText();
        EXPECT_FALSE(named(v, "after").word() == tark::NIL_VALUE) << saved;
        const Root top = call("M3createShell", {H(v)}).value;
        // Linked as they were below r, each made the first son.
        for (const char* name : {"c", "after"}) {
            call("M3link", {H(v), Val::word(named(v, name).word()), H(top)});
        }
        EXPECT_EQ(save(v, H(top), -1), saved);
        EXPECT_EQ(collisions(v, named(v, "c"), {0, 50}),
                  collisions(s3d_, named(s3d_, "c"), {0, 50}));
    }
}

}  // namespace
