// Objects without a name, saved and read back: each reference the save
// writes (a mesh's topology and distance levels, a face's material, an
// emitter's particle types and effects, a type's shape) is bound again to
// the object it was written from. All of them were written "_" (or as no
// name) once, so meshes on two unnamed topologies came back on the first,
// and an emitter linked one unnamed type twice.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kestgl/m3d/natives/scene_answers_support.h"

namespace {

using tark::Root;
using tark::Val;

class UnnamedObjects : public SceneAnswersTest {
protected:
    UnnamedObjects()
        : SceneAnswersTest(testing_support::FixtureSession::Software, {.stress = false}) {}

    // A mesh of that name on the topology, below `father`.
    void mesh(const Root& topology, const char* named, const Root& father) {
        const Root m = make("M3createMesh", {H(topology)});
        rename(m, named);
        link(m, father);
    }
    // An unnamed triangle of side `side`, its face of material `m`.
    Root triangle(int side, const Root& m) {
        const Root t = make("M3createTopo");
        const Val corners[] = {Val::tuple({0, 0, 0}), Val::tuple({side, 0, 0}),
                               Val::tuple({0, side, 0})};
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(answer("M3topoAddVertex", {S(), H(t), corners[i]}), Val(i));
        }
        const Val uv = Val::tuple({Val::tuple({0, 0}), Val::tuple({0, 0}), Val::tuple({0, 0})});
        call("M3topoAddFace", {S(), H(t), Val::tuple({0, 1, 2}), uv, Val(), H(m)});
        return t;
    }
    Root shell(const char* named) {
        const Root s = make("M3createShell");
        rename(s, named);
        return s;
    }
    // The serial id of the object a handle holds, as its stand-in gives it.
    std::string standIn(const Root& h) {
        return "_" + std::to_string(reinterpret_cast<const NamedObject*>(
                                        machine().fetch(tark::HandleOf(h.word()), 0))
                                        ->serialId);
    }
};

TEST_F(UnnamedObjects, ComeBackBoundToTheBlocksWrittenForThem) {
    struct Case {
        const char* what;
        std::function<void()> build;
    };
    const Case cases[] = {
        {"meshes on unnamed topologies, each held once and each shared",
         [&] {
             const Root m = make("M3createMaterial", {"m"}), top = shell("top");
             // The scene: answered [10 10] for [10 50] when shared.
             mesh(triangle(10, m), "a", top);
             mesh(triangle(50, m), "c", top);
             const Root t1 = triangle(20, m), t2 = triangle(70, m);
             for (const char* n : {"d", "e"}) mesh(t1, n, top);
             for (const char* n : {"f", "g"}) mesh(t2, n, top);
         }},
        {"distance levels on unnamed topologies",
         [&] {
             const Root m = make("M3createMaterial", {"m"});
             const Root near = triangle(10, m), far = triangle(40, m);
             const Root lv = make("M3createMesh", {H(near)});
             rename(lv, "levels");
             EXPECT_EQ(answer("M3meshSetType", {S(), H(lv), 2}), Val(0));  // levels
             EXPECT_EQ(
                 answer("M3meshSetMultiTopo",
                        {S(), H(lv),
                         Val::list({Val::tuple({H(far), 5000}), Val::tuple({H(near), 800})})}),
                 Val(0));
         }},
        {"faces of unnamed materials",
         [&] {
             const Root red = make("M3createMaterial", {""}), blue = make("M3createMaterial", {""});
             call("M3setMaterialFlat", {S(), H(red), 0xff});
             call("M3setMaterialFlat", {S(), H(blue), 0xff0000});
             const Root top = shell("top"), shared = triangle(30, blue);
             mesh(triangle(10, red), "own", top);
             for (const char* n : {"b1", "b2"}) mesh(shared, n, top);
         }},
        {"an emitter linking two unnamed particle types and two unnamed effects",
         [&] {
             const Root m = make("M3createMaterial", {"m"});
             const Root small = make("M3createParticle", {H(triangle(5, m)), 1, 15.0f, 250.0f, 3.0f,
                                                          120.0f, 7.0f, 0.5f});
             const Root large = make("M3createParticle", {H(triangle(90, m)), 2, 30.0f, 12.0f,
                                                          -1.0f, 40.0f, 0.0f, 0.0f});
             const Root rise =
                 make("M3createEffect", {1, Val::tuple({0.0f, 980.0f, 0.0f}), Val(), Val()});
             const Root fall =
                 make("M3createEffect", {3, Val::tuple({0.0f, -980.0f, 5.0f}), Val(), Val()});
             const Root e = make("M3createEmitter", {1, 300.0f, Val()});
             rename(e, "emitter");
             EXPECT_EQ(answer("M3linkParticleList", {S(), H(e), Val::list({H(small), H(large)})}),
                       Val(2));
             EXPECT_EQ(answer("M3linkEffectList", {S(), H(e), Val::list({H(rise), H(fall)})}),
                       Val(2));
         }},
        {"objects named as an unnamed one's stand-in",
         [&] {
             const Root m = make("M3createMaterial", {"m"}), top = shell("top");
             const Root unnamed = triangle(10, m), named = triangle(60, m);
             rename(named, standIn(unnamed));
             for (const char* n : {"u1", "u2"}) mesh(unnamed, n, top);
             for (const char* n : {"n1", "n2"}) mesh(named, n, top);
             const Root type =
                 make("M3createParticle", {H(unnamed), 1, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
             const Root other =
                 make("M3createParticle", {H(named), 2, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f});
             rename(other, standIn(type));
             const Root e = make("M3createEmitter", {1, 300.0f, Val()});
             rename(e, "emitter");
             call("M3linkParticleList", {S(), H(e), Val::list({H(type), H(other)})});
         }},
        {"a mesh named as the stand-in of the topology its sons share",
         [&] {
             // The mesh's own topology, written inline, reads back named
             // after the mesh: its 4 vertices were answered for the sons' 3.
             const Root m = make("M3createMaterial", {"m"});
             const Root own = triangle(40, m);
             EXPECT_EQ(answer("M3topoAddVertex", {S(), H(own), Val::tuple({9, 9, 9})}), Val(3));
             const Root shared = triangle(20, m);
             const Root father = make("M3createMesh", {H(own)});
             rename(father, standIn(shared));
             const Root top = shell("top");
             link(father, top);
             for (const char* n : {"m1", "m2"}) mesh(shared, n, father);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s3d_ = newSession();
        c.build();
        const std::string made = sceneAnswers(s3d_, session()->worldRoot);
        const std::string saved = saveScene(s3d_);
        const Root back = reload(s3d_, saved);
        EXPECT_EQ(sceneAnswers(back, session(back)->worldRoot), made) << saved;
        EXPECT_EQ(saveScene(back), saved);
        // Read again into the session that now holds the stand-ins, below a
        // shell: this load's references bind to this load's blocks.
        const Root again = call("M3createShell", {H(back)}).value;
        EXPECT_EQ(answer("M3loadString", {H(back), saved, H(again)}), Val(0));
        const auto* father =
            reinterpret_cast<const TreeNode*>(machine().fetch(tark::HandleOf(again.word()), 0));
        EXPECT_EQ(sceneAnswers(back, father), made);
    }
}

}  // namespace
