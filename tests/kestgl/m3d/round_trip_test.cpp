// Scenes written by M3save (with their materials by M3saveMat) read back
// unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kestgl/m3d/writer_support.h"
#include "support/paths_support.h"

namespace {

using tark::Val;

// saveLoaded compares the saved text with the loaded one character by character, so its texts must
// already have the writer's layout: a leading space, two spaces between position and angles, and
// the scale written out. Texts in a looser form go through expectRoundTrip.
class RoundTrip : public WriterTest {
protected:
    // The text M3save writes for the node that `text` holds, read into the
    // test's session; the node is deleted again.
    std::string saveLoaded(const std::string& text) {
        // A failed load is only recorded, because the ASSERT macros return without a value and
        // cannot stand in a function that returns a string.
        EXPECT_EQ(load(text), Val(0)) << machine().logText();
        // The node read last is the root's first child, so `text` should hold one top-level node;
        // of several, only the last would be saved. Topologies written ahead of the node do not
        // count, as they are not in the tree.
        const Val node = handleOf(s3d_, engineSession->worldRoot->firstChild);
        const std::string saved = save(s3d_, node, 0);
        // Deleting the node keeps the session's tree from growing over the hundreds of calls one
        // test makes.
        call("M3delObj", {Val::word(s3d_.word()), node});
        return saved;
    }
};

// The reader keeps token / 100 in single precision, often just below the
// decimal value: the writer gives back the token, not one unit less.
TEST_F(RoundTrip, ScaledIntegersComeBackAsWritten) {
    // 1871 divided by 100 is held as about 18.709999 in single precision, and cutting a hundred
    // times that to a whole number would give 1870. The texts put such values into positions of
    // both signs, scales, camera distances and a light's range.
    const std::string texts[] = {
        "shell s {\n 1871 -1871 1871  0 0 0 147\n}\n",
        "shell s {\n 0 0 0  16384 -8192 32767 146\n}\n",
        "camera c {\n 0 0 0  0 0 0 100\n 320 240 160 120\n1871 1871 1871\n}\n",
        "light l {\n 3 57 -113  0 0 0 29\nomni 10 20 300\n}\n",
    };
    for (const std::string& text : texts) EXPECT_EQ(saveLoaded(text), text);
    // Headers of many values: each comes back once, and so stays.
    unsigned seed = 12345;
    // Gives a number from 0 to range - 1. The seed is fixed, so a failure can be repeated, and
    // unsigned arithmetic wraps without undefined behaviour. The low eight bits are dropped
    // because in a generator of this kind they repeat after few steps.
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    int drifted = 0;
    for (int i = 0; i < 300; i++) {
        // Positions run from -100000 to 100000, angles over the whole signed 16-bit range from
        // -32768 to 32767, and the scale from 1 to 100000, so that it is never zero.
        const std::string header =
            " " + std::to_string(next(200001) - 100000) + " " +
            std::to_string(next(200001) - 100000) + " " + std::to_string(next(200001) - 100000) +
            "  " + std::to_string(next(65536) - 32768) + " 0 " +
            std::to_string(next(65536) - 32768) + " " + std::to_string(next(100000) + 1) + "\n";
        const std::string text = "shell s {\n" + header + "}\n";
        if (saveLoaded(text) != text) {
            ADD_FAILURE() << text;
            // Five differing headers are enough to show a pattern; stopping there keeps a general
            // error from printing all 300.
            if (++drifted == 5) break;
        }
    }
}

// Each node read becomes the first son of its father, so brothers are
// written last son first: a save of a load is the text loaded.
TEST_F(RoundTrip, BrothersKeepTheirOrder) {
    // In the first text the sons are read as a, b, c, d and stand in the tree as d, c, b, a, so
    // writing from the last one restores the order, and the same holds for b1 and b2 inside b. In
    // the second text t1 comes before t2 because mesh a, the first one written, uses it.
    const std::string texts[] = {
        "shell top {\n 0 0 0  0 0 0 100\nshell a {\n 0 0 0  0 0 0 100\n}\n"
        "shell b {\n 0 0 0  0 0 0 100\nshell b1 {\n 0 0 0  0 0 0 100\n}\n"
        "shell b2 {\n 0 0 0  0 0 0 100\n}\n}\ncamera c {\n 0 0 0  0 0 0 100\n"
        " 1 1 1 1\n1 2 3\n}\nshell d {\n 0 0 0  0 0 0 100\n}\n}\n",
        // shared topologies come first, in the order their meshes are written
        "topo t1 {\n 0.000000 0.000000 0.000000 ffffff ffffff\n}\n"
        "topo t2 {\n 1.000000 0.000000 0.000000 ffffff ffffff\n}\n"
        "shell top {\n 0 0 0  0 0 0 100\nmesh a {\n 0 0 0  0 0 0 100\ntopo t1\n}\n"
        "mesh b {\n 0 0 0  0 0 0 100\ntopo t2\n}\nmesh c {\n 0 0 0  0 0 0 100\ntopo t1\n}\n"
        "mesh d {\n 0 0 0  0 0 0 100\ntopo t2\n}\n}\n",
    };
    for (const std::string& text : texts) EXPECT_EQ(saveLoaded(text), text);
}

TEST_F(RoundTrip, TheSampleYard) {
    // M3load is given only a file name, and the folder to look in comes from this setting, so it
    // has to be in place before the call.
    machine().setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
    ASSERT_EQ(answer("M3load", {Val::word(s3d_.word()), Val("yard.m3d"), Val::nil()}), Val(0))
        << machine().logText();
    expectRoundTrip(s3d_);
}

// The scenes the reader's tests load, each on its own.
TEST_F(RoundTrip, TheReadersScenes) {
    // The vertex lines end with a newline, so the scenes can put a material name and face lines
    // straight after them.
    const std::string quad = "0 0 0\n100 0 0\n100 100 0\n0 100 0\n";
    // The face in puff names the material m, and the particle lines below name puff, so the scenes
    // that use them give the material first, then the topology, then the particle.
    const std::string puff = "topo puff {\n 0 0 0\n 10 0 0\n 0 10 0\nm\n0 1 2\n}\n";
    const std::string slots =
        "life 200\nrate 50\nweight 30\nsize 40\nspin 10\npolarity 20\ntopo puff\n";
    // Each entry is the text of a whole scene, written as the reader accepts it and not as the
    // writer lays it out: headers of six numbers, indented children, mixed case in type words. The
    // saved text therefore need not equal the entry.
    const std::string scenes[] = {
        // headers and node kinds
        "shell s {\n100 200 300 16384 0 0 50\n}\n",
        "shell s {\n0 0 0 0 8192 -16384 200 33\n}\n",
        "camera cam {\n0 0 0 0 0 0\n320 240 160 120\n10 2000 5000\n}\n",
        "light l {\n0 0 0 0 0 0\nSpOt 32 64 1000\n}\nlight k {\n0 0 0 0 0 0\nspotlight\n}\n"
        "light p {\n1 2 3 0 0 0\npara 10 20\n}\nlight o {\n0 0 0 0 0 0\nomni 1 2 300\n}\n",
        "colorlight c {\n0 0 0 0 0 0\nomni FFFFFF 808080\n}\n"
        "colorlight d {\n0 0 0 0 0 0\nspot ff0000 00ff00 0000ff 45 50 25\n}\n",
        "shell a {\n0 0 0 0 0 0\n  shell b {\n  0 0 0 0 0 0\n    camera c {\n    0 0 0 0 0 0\n"
        "    1 1 1 1\n    1 2 3\n    }\n  }\n  shell z {\n  0 0 0 0 0 0\n  }\n}\n",
        // topologies and meshes
        "material m {\n}\ntopo t {\n" + quad +
            "m\n0 1 2\n0 1 2 3\n0 0 255 1 255 255 2 255 0\n}\n"
            "mesh one {\n0 0 0 0 0 0\ntopo t\n}\nmesh two {\n0 0 0 0 0 0\ntopo t\n}\n",
        "material m {\ntexture none.png\n}\ntopo t {\n" + quad +
            "m\n0 0 0 1 255 0 2 255 255 3 0 255\n0 0 0 255 255 1 300 0 0 0 2 0 255 0 0\n}\n"
            "mesh a {\n0 0 0 0 0 0\ntopo t\n}\nmesh b {\n0 0 0 0 0 0\ntopo t\n}\n",
        "material m {\n}\ntopo t {\n100 200 300 ff0000 00ff00\n0 0 0 0000ff\n1 1 1\nm\n0 1 2\n}\n"
        "topo empty {\n}\nmesh x {\n0 0 0 0 0 0\ntopo t\n}\nmesh y {\n0 0 0 0 0 0\ntopo t\n}\n",
        "material m {\n}\ntopo a {\n" + quad +
            "m\n0 1 2\n}\ntopo b {\n}\n"
            "mesh levels {\n0 0 0 0 0 0\ntopo a 0\ntopo b RANGE_INFINITY\n}\n"
            "mesh far {\n0 0 0 0 0 0\ntopo a 250\ntopo b 1000\n}\n",
        "material m {\n}\nmesh parent {\n0 0 0 0 0 0\n" + quad +
            "m\n0 1 2\n  mesh child {\n  0 0 0 0 0 0\n  0 0 0\n  m\n  0 1 4\n  }\n}\n"
            "mesh inline {\n0 0 0 0 0 0\n}\n",
        // materials of every kind
        "material m {\ncolor ff8000\nfacecolor1 00ff00\nfacecolor2 0000ff\ntype GOURAUD\n"
        "type COLOR1\ntype COLOR2\ntype COLOR_VERTEX\ntype ENV\ntype TRANSPARENCY40\n}\n"
        "material n {\ntexture a.png\ntexturebis b.png 0.25\ntype NOLIGHT\n}\n"
        "topo t {\n" +
            quad +
            "m\n0 1 2\nn\n0 0 0 1 255 0 2 255 255 3 0 255 4 9 9\n0 1 2 3\n}\n"
            "mesh a {\n0 0 0 0 0 0\ntopo t\n}\nmesh b {\n0 0 0 0 0 0\ntopo t\n}\n",
        // collision trees
        "shell f {\n0 0 0 0 0 0\ncoll c {\n0 0 0 0 0 0\nSph\n0 0 0 87\n(\nObb\n"
        "1 2 3 50 0 0 0 50 0 0 0 50\n|\nSph\n4 5 6 7\n(\nSph\n1 1 1 1\n)\n)\n|\nSph\n9 9 9 "
        "9\n}\n}\n",
        "coll top {\n0 0 0 0 0 0\nSph\n0 0 0 1\n  coll inner {\n  0 0 0 0 0 0\n  Sph\n  0 0 0 1\n"
        "  }\n}\n",
        "coll g {\n10 20 30 0 0 0\nTri\n(\nSph\n0 0 0 5\n|\nTri\n1 2 3 4 5 6 7 8 9 10 11 12\n(\n"
        "Obb\n0 0 0 1 0 0 0 1 0 0 0 1\n)\n)\n}\n",
        // animations
        "anim a {\nlength 40\nposition 0 100 0 0 10 200 300 400\nrotation 0 1 2 3 4\n}\n",
        "shell s {\n0 0 0 0 0 0\n  anim spin {\n  length 1\n  }\n}\n",
        "anim many {\nlength 9\nposition 0 1 1 1 1 1 1 1 2 1 1 1 3 1 1 1 4 1 1 1 5 1 1 1 6 1 1 1"
        " 7 1 1 1 8 1 1 1\nrotation 0 0 0 0 1 1 0 0 0 1 2 0 0 0 1 3 0 0 0 1 4 0 0 0 1 5 0 0 0 1 6"
        " 0 0 0 1 7 0 0 0 1\n}\n",
        // particle systems
        "material m {\n}\n" + puff + "particle smoke {\n" + slots +
            "}\n"
            "effect wind {\ntype constant\nvectorA 100 0 50\nvectorB 0 0 0\nvectorC 0 0 0\n}\n"
            "shell holder {\n0 0 0 0 0 0\nemitter e {\n100 200 300 16384 0 0 50\n"
            "mask infinit additive\nlife 250\nvolume cone\nvectorA 100 300 100\n"
            "vectorB 100 0 50\nparticle smoke\nparticle smoke\neffect wind\n"
            "shell inside {\n0 0 0 0 0 0\n}\n}\n}\n",
        "material m {\n}\n" + puff + "particle a {\nmask billboard\nmask jitter\nmask rainbow\n" +
            slots +
            "tsize 100 0\ntsize 30 100\ntspin 5 0\ntspin 6 50\ncolor ff000080\n}\n"
            "topo lone {\n 1 2 3\n}\nparticle unused {\nlife 1\nrate 1\nweight 1\nsize 1\n"
            "spin 1\npolarity 1\ntopo lone\n}\n"
            "effect bounce {\ntype plancoll\nvectorA 0 100 0\nvectorB 0 0 0\nvectorC 50 50 50\n}\n"
            "effect odd {\ntype Constant\nvectorA 1 2 3\nvectorB 4 5 6\nvectorC 7 8 9\n}\n"
            "emitter e {\n0 0 0 0 0 0\nmask 0\nlife 300\nvolume line\nvectorA 100 0 0\n"
            "vectorB 0 0 0\nparticle a\neffect bounce\n}\n",
    };
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        // Each scene gets a session of its own because names such as m, t and puff come back with
        // different contents. In a shared session a reference by name could meet an object left by
        // an earlier scene.
        tark::Root s = newSession();
        ASSERT_EQ(loadInto(s, scene), Val(0)) << machine().logText();
        expectRoundTrip(s);
    }
}

}  // namespace
