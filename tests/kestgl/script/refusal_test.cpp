// Every native of the tree and node families refuses unusable sessions and
// handles the same way: nil, one word left, nothing changed.
#include <gtest/gtest.h>

#include <functional>

#include "scene/shell_node.h"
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

}  // namespace
