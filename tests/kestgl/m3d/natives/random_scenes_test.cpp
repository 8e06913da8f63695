// Random scenes of what natives make: shells, spheres and boxes, meshes on
// shared topologies (some with distance levels) whose faces have materials,
// emitters linked to particle types (with their shapes) and effects, grey
// and colour lights, each with values of its natives, resources named or
// not, names drawn from odd ones, positions, angles and scales, hung at
// random places of a chain up to 1,000 deep, and a camera. Each scene's
// save, read into a fresh session of the same renderer, answers every
// getter as the original does (each node's values and matrices, each mesh's
// topology and radius, emitter links, particle types and effects, bound
// alike), picks the same nodes, draws the same picture, in the software and
// in the OpenGL renderer, and saves to the same text. A kind a native makes
// is covered once it is a row here.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kestgl/m3d/natives/native_scenes_support.h"
#include "support/small_stack_support.h"
#include "surface/surface.h"
#include "wgl/wgl.h"

namespace {

using native_scenes::kSmallStack;
using tark::Root;
using tark::Val;

class RandomScenes : public native_scenes::NativeScenes {
protected:
    static constexpr int kWidth = 64, kHeight = 48;

    // Builds the scene of a seed in s3d_.
    void build(unsigned seed);

    // What the scene answers, picks below twelve points of the camera
    // "eye" among them. No frame is drawn: a frame moves the particles and
    // what the effects keep.
    std::string answers(const Root& s, bool openGL) {
        const Root eye = named(s, "eye");
        const Root bitmap(machine(), machine().newBitmap(kWidth, kHeight));
        std::vector<Probe> picks;
        for (int y : {-19, 0, 15}) {
            for (int x : {-27, -6, 0, 22}) {
                if (openGL)
                    picks.push_back({"MX3renderInfo", {H(eye), x, y}});
                else
                    picks.push_back({"M3scanlineInfo", {H(bitmap), H(eye), x, y}});
            }
        }
        return sceneAnswers(s, session(s)->worldRoot, picks);
    }

    // The picture of the camera "eye", three bytes a pixel.
    std::vector<std::uint8_t> picture(const Root& s, bool openGL) {
        const Root eye = named(s, "eye");
        std::vector<std::uint8_t> rgb;
        if (openGL) {
            const Root surface =
                call("_CRsurface", {Val::word(machine().defaultChannel()), kWidth, kHeight}).value;
            call("MX3render", {H(s), H(surface), H(eye), Val(), Val(), kBackground});
            const tark::Word window =
                machine().fetch(tark::HandleOf(surface.word()), ObjSurface::kWindow);
            int w = 0, h = 0;
            std::vector<std::uint8_t> rgba;
            EXPECT_TRUE(wgl::readGlBuffer(window, &rgba, &w, &h));
            for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
                rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
        } else {
            const Root bitmap(machine(), machine().newBitmap(kWidth, kHeight));
            call("M3scanline", {H(s), H(bitmap), H(eye), 0, 0, kBackground});
            tark::HostBitmapInfo info;
            EXPECT_TRUE(machine().bitmapInfo(bitmap.word(), &info));
            for (int y = 0; y < kHeight; y++) {
                const std::uint8_t* row = info.pixels + y * info.stride;
                rgb.insert(rgb.end(), row, row + 3 * kWidth);
            }
        }
        return rgb;
    }
    static int differingPixels(const std::vector<std::uint8_t>& a,
                               const std::vector<std::uint8_t>& b) {
        if (a.size() != b.size()) return kWidth * kHeight;
        int n = 0;
        for (std::size_t i = 0; i + 2 < a.size(); i += 3)
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
        return n;
    }
    static std::size_t colours(const std::vector<std::uint8_t>& p) {
        std::set<std::uint32_t> seen;
        for (std::size_t i = 0; i + 2 < p.size(); i += 3)
            seen.insert(std::uint32_t{p[i]} << 16 | std::uint32_t{p[i + 1]} << 8 | p[i + 2]);
        return seen.size();
    }

    static constexpr int kBackground = 0x402010;
};

void RandomScenes::build(unsigned seed) {
    // Names no object of its kind shares after the writer's changes: each
    // named resource, which meshes, emitters and types name, gets its own;
    // many have none.
    const std::vector<std::string> oddNames = {
        "", "plain", "a b", "#x", "x#y", "{", "}", "tab\tname", "caf\xc3\xa9", "topo", "particle"};
    std::uint32_t state = seed * 2654435761u;
    auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    auto pick = [&](const std::vector<Root>& from) {
        return H(from[static_cast<std::size_t>(next(static_cast<int>(from.size())))]);
    };
    // Numbers of two places up to `whole`, as a script's text gives them.
    auto twoPlaces = [&](int whole) {
        return static_cast<float>(next(200 * whole + 1) - 100 * whole) / 100.0f;
    };
    auto hundredths = [&] { return twoPlaces(1000); };
    auto vector = [&] { return Val::tuple({hundredths(), hundredths(), hundredths()}); };
    int names = 0;
    auto uniqueName = [&] {
        return next(3) == 0 ? std::string() : oddNames[1 + next(10)] + std::to_string(++names);
    };

    std::vector<Root> materials, topologies, shapes, types, effects;
    for (int i = 0; i < 4; i++) {
        materials.push_back(make("M3createMaterial", {uniqueName()}));
        call("M3setMaterialFlat", {S(), H(materials.back()), next(0x1000000)});
        call("M3setType", {S(), H(materials.back()), next(2) * 64});  // flat or vertex colours
    }
    for (int i = 0; i < 5; i++) {
        const Root t = make("M3createTopo");
        rename(t, uniqueName());
        const int vertices = 3 + next(6);
        for (int v = 0; v < vertices; v++) {
            if (next(2))
                call("M3topoAddVertexF",
                     {S(), H(t), Val::tuple({twoPlaces(3000), twoPlaces(3000), twoPlaces(3000)})});
            else
                call("M3topoAddVertex",
                     {S(), H(t),
                      Val::tuple({next(6001) - 3000, next(6001) - 3000, next(6001) - 3000})});
            if (next(3) == 0)
                call("M3topoSetColorVertex", {S(), H(t), v, 1 + next(2), next(0x1000000)});
        }
        for (int f = 1 + next(5); f > 0; f--) {
            // The text keeps no coordinates for a material without a
            // texture: the faces have the ones the reader gives them.
            const Val uv =
                Val::tuple({Val::tuple({0, 0}), Val::tuple({255, 0}), Val::tuple({0, 255})});
            call("M3topoAddFace",
                 {S(), H(t), Val::tuple({next(vertices), next(vertices), next(vertices)}), uv, uv,
                  pick(materials)});
        }
        topologies.push_back(t);
    }
    for (int i = 0; i < 3; i++) {
        shapes.push_back(make("M3createTopo"));
        rename(shapes.back(), uniqueName());
    }
    for (int i = 0; i < 4; i++) {
        types.push_back(
            make("M3createParticle", {pick(shapes), next(8), hundredths(), hundredths(),
                                      hundredths(), hundredths(), hundredths(), hundredths()}));
        const Val type = H(types.back());
        rename(types.back(), uniqueName());
        auto keys = [&](bool colours) {
            std::vector<Val> k;
            for (int n = 1 + next(3); n > 0; n--) {
                const Val value =
                    colours ? answer("make_rgba", {next(256), next(256), next(256), next(128)})
                            : Val(hundredths());
                k.push_back(Val::tuple({value, static_cast<float>(next(101))}));
            }
            return Val::list(k);
        };
        call("M3setParticleColors", {S(), type, keys(true)});
        call("M3setParticleSizes", {S(), type, keys(false)});
        call("M3setParticleSpins", {S(), type, keys(false)});
    }
    for (int i = 0; i < 3; i++) {
        effects.push_back(make("M3createEffect", {1 + next(7), vector(), vector(), vector()}));
        rename(effects.back(), uniqueName());
    }

    // What a native makes at a random place: the rows of node kinds, and
    // whether the kind's block reads its header's scale (an emitter's
    // passes it over).
    struct Kind {
        std::function<Root()> make;
        bool scaled;
    };
    const std::vector<Kind> kinds = {
        {[&] { return make("M3createShell"); }, true},
        {[&] { return make("M3createSphere", {next(2000)}); }, true},
        {[&] {
             return make("M3createObb", {Val::tuple({next(900), next(900), next(900)})});
         },
         true},
        {[&] {
             const Root e =
                 make("M3createEmitter",
                      {next(4), hundredths(), Val::tuple({1 + next(4), vector(), vector()})});
             std::vector<Val> linked, fx;
             for (int n = next(3); n > 0; n--) linked.push_back(pick(types));
             for (int n = next(3); n > 0; n--) fx.push_back(pick(effects));
             call("M3linkParticleList", {S(), H(e), Val::list(linked)});
             call("M3linkEffectList", {S(), H(e), Val::list(fx)});
             return e;
         },
         false},
        {[&] {
             return make("M3createLight", {next(4), next(65), next(65), 1 + next(100000), 0, 0});
         },
         true},
        {[&] {
             return make("M3createColorLight",
                         {next(4), next(0x1000000), next(0x1000000), next(0x1000000), next(181),
                          next(1000), next(1000)});
         },
         true},
        {[&] {
             const Root m = make("M3createMesh", {pick(topologies)});
             if (next(4) == 0) {
                 // Distance levels instead of the one topology.
                 EXPECT_EQ(answer("M3meshSetType", {S(), H(m), 2}), Val(0));
                 std::vector<Val> levels;
                 for (int n = 1 + next(3); n > 0; n--)
                     levels.push_back(Val::tuple({pick(topologies), next(100000)}));
                 call("M3meshSetMultiTopo", {S(), H(m), Val::list(levels)});
             }
             return m;
         },
         true},
    };
    const Root top = make("M3createShell");
    std::vector<Root> places{top};
    Root above = top;
    for (int depth = next(1000); depth > 0; depth--) {
        Root shell = make("M3createShell");
        link(shell, above);
        places.push_back(shell);
        above = shell;
    }
    for (int i = 0; i < 60; i++) {
        const Kind& kind = kinds[static_cast<std::size_t>(next(static_cast<int>(kinds.size())))];
        const Root node = kind.make();
        rename(node, oddNames[static_cast<std::size_t>(next(static_cast<int>(oddNames.size())))]);
        call("M3setObjVec",
             {S(), H(node),
              Val::tuple({next(20001) - 10000, next(20001) - 10000, next(20001) - 10000})});
        call("M3setObjAng", {S(), H(node), Val::tuple({next(65536), next(65536), next(65536)})});
        if (kind.scaled) call("M3setObjScale", {S(), H(node), 1 + next(300)});
        // Some stay at the top, the others go below any node made so far.
        if (next(4) != 0)
            link(node, places[static_cast<std::size_t>(next(static_cast<int>(places.size())))]);
        places.push_back(node);
    }
    // No native makes a camera: a text does, and natives move it. It draws
    // the tree it is in.
    ASSERT_EQ(
        answer("M3loadString",
               {S(), "camera eye {\n0 0 -20000 0 0 0\n32 32 32 24\n10 50000 40000\n}\n", H(top)}),
        Val(0));
    const Root eye = named(s3d_, "eye");
    call("M3setObjVec",
         {S(), H(eye), Val::tuple({next(2001) - 1000, next(2001) - 1000, -20000 - next(5000)})});
    call("M3setObjAng",
         {S(), H(eye), Val::tuple({next(4001) - 2000, next(4001) - 2000, next(65536)})});
}

TEST_F(RandomScenes, ReadBackAnsweringAndDrawingAsTheOriginals) {
    for (bool openGL : {false, true}) {
        for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
            SCOPED_TRACE(std::string(openGL ? "OpenGL" : "software") + " seed " +
                         std::to_string(seed));
            s3d_ = newSession(openGL);
            build(seed);
            ASSERT_FALSE(HasFatalFailure());
            std::string made, saved, again, got;
            std::vector<std::uint8_t> drawnFirst, drawnAgain;
            Root back;
            ASSERT_TRUE(testing_support::RunOnSmallStack(kSmallStack, [&] {
                made = answers(s3d_, openGL);
                saved = saveScene(s3d_);
                back = reload(s3d_, saved, openGL);
                got = answers(back, openGL);
                again = saveScene(back);
                // Both trees are now below a shell of the same place. The
                // topologies read back are static (drawn from display
                // lists); the originals whose vertex colours were set are
                // not (drawn face by face), and draw the same.
                drawnFirst = picture(s3d_, openGL);
                drawnAgain = picture(back, openGL);
            }));
            expectSameAnswers(got, made);
            EXPECT_TRUE(again == saved);
            EXPECT_EQ(differingPixels(drawnAgain, drawnFirst), 0);
            // Something of the scene is in sight.
            EXPECT_GT(colours(drawnFirst), 1u);
            ASSERT_TRUE(testing_support::RunOnSmallStack(kSmallStack, [&] {
                EXPECT_EQ(answer("M3destroy", {H(back)}), Val(0));
                EXPECT_EQ(answer("M3destroy", {S()}), Val(0));
            }));
        }
    }
}

}  // namespace
