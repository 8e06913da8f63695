// A tree as deep as a script may make it: a chain of 100,000 shells, each
// the only shell below the one above, with a mesh, a collision sphere and
// the listener at the bottom. Every walk of the tree (frames of both
// renderers, picks, world matrices, lookups, copies, collision and sound,
// the save, the reading of the saved text and every deletion) runs on a thread with
// a stack of 256 KiB, which a walk recursing once per level overflows long
// before the bottom.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dsound/test_hooks.h"
#include "render_support.h"
#include "scene/scene_node.h"
#include "sound/sound_device.h"
#include "sound/sound_state.h"
#include "support/small_stack_support.h"

namespace render_test {
namespace {

constexpr int kDepth = 100000;
constexpr std::size_t kSmallStack = std::size_t{256} << 10;

// The scene below the chain: the camera "eye" in the shell "world", and a
// red square "sq" straight ahead, which the chain will carry.
std::string deepScene() {
    return scene(flatMaterial("red", "ff0000"), square("sq", "red", 0, 0, 400));
}

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        n++;
    }
    return n;
}

class DeepTree : public RenderTest {
protected:
    DeepTree() : RenderTest(testing_support::ModuleOptions{false, false, true}) {}

    struct Chain {
        Root deepest;
        Root middle;  // the shell with half the chain's shells in its subtree
        Root top;
    };
    // Hangs `depth` new shells of session s under `top`, each linked under
    // the last as a script builds a chain, and the nodes under the deepest.
    // Each link's refusal of a cycle must not walk up the whole chain.
    Chain chain(const Root& s, const std::vector<Root>& bottom, const Root& top, int depth) {
        const Val sv = H(s);
        Chain c;
        c.top = call("M3createShell", {sv}).value;
        call("M3link", {sv, H(c.top), H(top)});
        Root above = c.top;
        for (int i = 1; i < depth; i++) {
            Root shell = call("M3createShell", {sv}).value;
            call("M3link", {sv, H(shell), H(above)});
            above = shell;
            if (i == depth - depth / 2) c.middle = shell;
        }
        c.deepest = above;
        for (const Root& n : bottom) call("M3link", {sv, H(n), H(c.deepest)});
        return c;
    }

    // Runs body on a thread with a small stack. The surface's OpenGL
    // context can be current on one thread only: this one lets it go for
    // the time of the body, whose thread lets it go again at its end.
    void onSmallStack(const std::function<void()>& body) {
        const wgl::Hglrc context = wgl::getCurrentContext();
        const wgl::Hdc dc = wgl::getCurrentDC();
        wgl::makeCurrent(0, 0);
        EXPECT_TRUE(testing_support::RunOnSmallStack(kSmallStack, [&] {
            body();
            wgl::makeCurrent(0, 0);
        }));
        if (context) wgl::makeCurrent(dc, context);
    }

    static ds::test::ListenerParams listener() {
        ds::test::ListenerParams p;
        EXPECT_TRUE(ds::test::listener(gSoundDevice->directSound, false, &p));
        return p;
    }
};

TEST_F(DeepTree, IsDrawnPickedCollidedCopiedSavedDeletedAndResetByAnOpenGLSession) {
    load(deepScene());
    const Root world = node("world"), eye = node("eye"), sq = node("sq");
    const Root probe = call("M3createSphere", {S(), 50}).value;
    const Root ball = call("M3createSphere", {S(), 50}).value;
    const Root ear = call("as3dListenerCreate", {S()}).value;
    ASSERT_TRUE(tark::IsRef(ear.word()));
    call("M3setObjVec", {S(), H(ear), Val::tuple({100, 200, -300})});
    EXPECT_EQ(answer("as3dListenerSetActive", {S(), H(ear)}), H(ear));
    const Chain c = chain(s3d_, {sq, probe, ear}, world, kDepth);
    const Root& deepest = c.deepest;
    std::string saved, bottom;
    onSmallStack([&] {
        // Both frames' walks: lists, matrices, culling, the sound update.
        EXPECT_EQ(render("MX3render", 0, 0), H(sq));
        EXPECT_EQ(pixel(32, 32), 0xFF0000u);
        EXPECT_EQ(pixel(4, 4), 0x000000u);
        const ds::test::ListenerParams heard = listener();
        EXPECT_NEAR(heard.position.x, 1.0f, 1e-4f);
        EXPECT_NEAR(heard.position.y, 2.0f, 1e-4f);
        EXPECT_NEAR(heard.position.z, -3.0f, 1e-4f);
        EXPECT_EQ(info("MX3renderInfo", 0, 0).items().at(0), H(sq));
        EXPECT_EQ(answer("M3calcMat", {S(), H(eye)}), Val(0));
        EXPECT_EQ(answer("M3getObjVecRender", {S(), H(sq)}), testing_support::ints(0, 0, 400));
        // Lookups by name reach the bottom; a copy is one node, top-level.
        EXPECT_EQ(answer("M3getObj", {S(), "sq"}), H(sq));
        const Root copy = call("M3copyObj", {S(), H(deepest)}).value;
        EXPECT_TRUE(answer("M3getFirstSon", {S(), H(copy)}).isNil());
        // The collision walks go down the whole chain to the probe.
        EXPECT_EQ(answer("M3testInter", {S(), H(world), H(ball)}), Val::tuple({H(probe), H(ball)}));
        call("M3setObjVec", {S(), H(ball), Val::tuple({-300, 0, 0})});
        const Val hit = answer("M3testColl", {S(), H(ball), H(world), Val::tuple({600, 0, 0}), 0});
        ASSERT_EQ(hit.items().size(), 4u);
        EXPECT_EQ(hit.items()[0], H(ball));
        EXPECT_EQ(hit.items()[1], H(probe));
        EXPECT_EQ(hit.items()[2], testing_support::ints(200, 0, 0));
        bottom = answer("M3save", {S(), H(deepest), 0}).asStr();
        saved = answer("M3save", {S(), H(world), 0}).asStr();
        // The upper half goes and leaves the lists in order, then the rest.
        // (The newest nodes go first: the handle table finds them at once.)
        const Root above = call("M3getFather", {S(), H(c.middle)}).value;
        EXPECT_EQ(answer("M3unLink", {S(), H(c.middle)}), Val(0));
        EXPECT_EQ(answer("M3delObj", {S(), H(c.top)}), Val(0));
        const PtrArray<SceneNode>& shells = session()->worldRoot->renderLists.shells;
        EXPECT_EQ(shells.count, kDepth / 2 + 1);
        EXPECT_EQ(shells.items[0], object(world));
        EXPECT_EQ(shells.items[1], object(c.middle));
        EXPECT_TRUE(released(c.top));
        EXPECT_TRUE(released(above));
        EXPECT_FALSE(released(c.middle));
        EXPECT_EQ(answer("M3reset", {S()}), Val(0));
        for (const Root* gone : {&c.middle, &sq, &probe, &ear, &deepest}) {
            EXPECT_TRUE(released(*gone));
        }
        EXPECT_EQ(session()->listener, nullptr);
    });
    for (const Root* gone : {&world, &eye}) EXPECT_TRUE(released(*gone));

    // Every shell a block, each closed after its sons: the world's camera,
    // then the chain, the deepest shell as it saves on its own.
    std::string expected =
        "shell world {\n 0 0 0  0 0 0 100\n"
        "camera eye {\n 0 0 0  0 0 0 100\n 32 32 32 32\n10 5000 4000\n}\n";
    for (int i = 1; i < kDepth; i++) expected += "shell _ {\n 0 0 0  0 0 0 100\n";
    expected += bottom;
    for (int i = 1; i < kDepth; i++) expected += "}\n";
    expected += "}\n";
    EXPECT_EQ(bottom.compare(0, 10, "shell _ {\n"), 0) << bottom;
    EXPECT_EQ(count(bottom, "mesh sq {\n"), 1) << bottom;
    EXPECT_TRUE(saved == expected) << saved.size() << " bytes, not " << expected.size();

    // The reader nests blocks without a frame per level: the text reads
    // back whole, and saves again as it was.
    const Root other = newSession(true);
    ASSERT_EQ(answer("M3loadString", {H(other), flatMaterial("red", "ff0000"), Val()}), Val(0));
    machine().clearLog();
    Val loaded;
    std::string again;
    onSmallStack([&] {
        loaded = answer("M3loadString", {H(other), saved, Val()});
        const Root top = call("M3getObj", {H(other), "world"}).value;
        again = answer("M3save", {H(other), H(top), 0}).asStr();
    });
    EXPECT_EQ(loaded, Val(0)) << machine().logText().substr(0, 2000);
    EXPECT_TRUE(again == saved) << again.size() << " bytes, not " << saved.size();
}

TEST_F(DeepTree, IsDrawnAndPickedByASoftwareSessionAndGoesWithIt) {
    const Root soft = newSession(false);
    const Root bitmap(machine(), machine().newBitmap(kSide, kSide));
    tark::HostBitmapInfo pixels;
    ASSERT_TRUE(machine().bitmapInfo(bitmap.word(), &pixels));
    const Val sv = H(soft);
    ASSERT_EQ(answer("M3loadString", {sv, deepScene(), Val()}), Val(0));
    const Root world = call("M3getObj", {sv, "world"}).value;
    const Root eye = call("M3getObj", {sv, "eye"}).value;
    const Root sq = call("M3getObj", {sv, "sq"}).value;
    const Root deepest = chain(soft, {sq}, world, kDepth).deepest;
    onSmallStack([&] {
        EXPECT_EQ(answer("M3scanline", {sv, H(bitmap), H(eye), 0, 0, 0}), H(sq));
        const std::uint8_t* p = pixels.pixels + 32 * pixels.stride + 3 * 32;
        EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, 0xFF0000);
        EXPECT_EQ(answer("M3scanlineInfo", {sv, H(bitmap), H(eye), 0, 0}).items().at(0), H(sq));
        EXPECT_EQ(answer("M3destroy", {sv}), Val(0));
    });
    for (const Root* gone : {&world, &eye, &sq, &deepest}) EXPECT_TRUE(released(*gone));
}

}  // namespace
}  // namespace render_test
