// Scenes made by natives, saved with M3save and read into a fresh session:
// the load answers 0 and the reloaded scene saves to the same text, at any
// depth, with unnamed objects, collision nodes whose shape is their own and
// names the text cannot hold; the reloaded spheres and boxes answer the
// collision natives as the originals do.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kestgl/m3d/natives/native_scenes_support.h"
#include "m3d/m3d_writer.h"
#include "support/small_stack_support.h"

namespace {

using native_scenes::kSmallStack;
using native_scenes::NativeScenes;
using tark::Root;
using tark::Val;

struct SceneCase {
    const char* what;
    std::function<void()> build;
    // Names the reloaded session must hold.
    std::vector<std::string> names;
};

TEST_F(NativeScenes, ReadBackAndSaveAsTheyWere) {
    auto particles = [this] {
        const Root shape = make("M3createTopo");
        const Root type = make("M3createParticle", {Val::word(shape.word()), 1, 15.0f, 250.0f, 3.0f,
                                                    120.0f, 7.0f, 0.5f});
        const Root effect =
            make("M3createEffect", {1, Val::tuple({0.0f, -980.0f, 5.0f}), Val(), Val()});
        const Root emitter = make("M3createEmitter", {1, 300.0f, Val()});
        const Val s = S();
        EXPECT_EQ(answer("M3linkParticleList", {s, H(emitter), Val::list({H(type)})}), Val(1));
        EXPECT_EQ(answer("M3linkEffectList", {s, H(emitter), Val::list({H(effect)})}), Val(1));
        link(emitter, make("M3createShell"));
    };
    auto chained = [this](int depth) {
        return [this, depth] {
            const Root top = make("M3createShell");
            rename(top, "top");
            rename(chain(top, depth), "bottom");
            rename(make("M3createShell"), "after");
        };
    };
    const SceneCase cases[] = {
        {"an unnamed sphere", [this] { make("M3createSphere", {50}); }, {}},
        {"a named sphere, moved",
         [this] {
             const Root ball = make("M3createSphere", {80});
             rename(ball, "ball");
             call("M3setObjVec", {S(), H(ball), Val::tuple({100, 0, 0})});
         },
         {"ball"}},
        {"an unnamed box",
         [this] {
             make("M3createObb", {Val::tuple({200, 400, 400})});
         },
         {}},
        {"a named box, moved, below a shell",
         [this] {
             const Root box = make("M3createObb", {Val::tuple({300, 400, 0})});
             rename(box, "box");
             call("M3setObjVec", {S(), H(box), Val::tuple({0, -100, 0})});
             link(box, make("M3createShell"));
         },
         {"box"}},
        {"an unnamed emitter",
         [this] {
             make("M3createEmitter", {0, 100.0f, Val()});
         },
         {}},
        {"a particle type and an effect under an emitter", particles, {}},
        // Their sons' opening lines come right after the vertex lines.
        {"meshes without faces, with sons",
         [this] {
             const Root two = make("M3createTopo");
             call("M3topoAddVertex", {S(), H(two), Val::tuple({0, 0, 0})});
             call("M3topoAddVertex", {S(), H(two), Val::tuple({100, 0, 0})});
             const Root bare = make("M3createMesh", {H(two)});
             rename(bare, "bare");
             const Root empty = make("M3createMesh", {H(make("M3createTopo"))});
             rename(empty, "empty");
             link(empty, bare);
             const Root leaf = make("M3createShell");
             rename(leaf, "leaf");
             link(leaf, empty);
             const Root lamp = make("M3createLight", {2, 30, 50, 1000, 0, 0});
             rename(lamp, "lamp");
             link(lamp, bare);
         },
         {"bare", "empty", "leaf", "lamp"}},
        {"a chain of 257", chained(257), {"top", "bottom", "after"}},
        {"a chain of 1,000", chained(1000), {"top", "bottom", "after"}},
        {"a chain of 100,000", chained(100000), {"top", "bottom", "after"}},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.what);
        s3d_ = newSession();
        c.build();
        std::string saved;
        Root back;
        ASSERT_TRUE(
            testing_support::RunOnSmallStack(kSmallStack, [&] { back = roundTrip(&saved); }));
        for (const std::string& name : c.names)
            EXPECT_FALSE(named(back, name).word() == tark::NIL_VALUE) << name;
        const std::vector<Root> before = collisionNodes(s3d_), after = collisionNodes(back);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t i = 0; i < before.size(); i++) {
            EXPECT_EQ(collisionAnswers(back, after[i]), collisionAnswers(s3d_, before[i]));
        }
        // The next case's sessions go; this one's deep chains go on the small
        // stack as well.
        ASSERT_TRUE(testing_support::RunOnSmallStack(kSmallStack, [&] {
            EXPECT_EQ(answer("M3destroy", {H(back)}), Val(0));
            EXPECT_EQ(answer("M3destroy", {S()}), Val(0));
        }));
    }
}

// A shell renamed to what no token of the text holds is written with "_"
// for each byte the text cannot hold (and cut to a line's length); the save
// says so once, and the rest of the scene reads back.
TEST_F(NativeScenes, NamesTheTextCannotHoldAreWrittenSoThatTheyReadBack) {
    const struct {
        std::string name, written;
    } cases[] = {
        {"a b", "a_b"},
        {"#x", "_x"},
        {"x#", "x#"},
        {"{", "{"},
        {"}", "}"},
        {"tab\there", "tab_here"},
        {"line\nend", "line_end"},
        {"caf\xc3\xa9", "caf__"},
        {std::string(1500, 'n'), std::string(kM3dMaxNameBytes, 'n')},
        {"", "_"},
    };
    std::vector<Root> shells;
    for (const auto& c : cases) {
        shells.push_back(make("M3createShell"));
        rename(shells.back(), c.name);
    }
    machine().clearLog();
    std::string saved;
    const Root back = roundTrip(&saved);
    EXPECT_EQ(countLines("name the text cannot hold written as a_b - M3save\n"), 1)
        << machine().logText();
    for (const auto& c : cases) {
        EXPECT_FALSE(named(back, c.written).word() == tark::NIL_VALUE) << c.written;
    }
}

}  // namespace
