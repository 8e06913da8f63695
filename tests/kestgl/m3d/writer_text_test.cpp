// The exact text of the writer's blocks, through M3save and M3saveMat.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "collision/collision_node.h"
#include "kestgl/m3d/writer_support.h"
#include "m3d/m3d_numbers.h"
#include "m3d/m3d_writer.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/material.h"
#include "scene/shell_node.h"
#include "scene/sprite_node.h"
#include "scene/topology.h"

namespace {

using tark::Val;

// Both helpers read the fixture's current session through s3d_ and engineSession. A test that
// moves to another session has to renew the two together, or the node would be taken from one
// session and saved through the other.
class WriterText : public WriterTest {
protected:
    // Only the first son of the world root is saved, so a scene loaded for this helper needs a
    // single top-level node; saveScene gathers several. Mode 0 writes the node's own block, while
    // -1 leaves it out and writes just what lies below.
    std::string saveTop(int mode = 0) {
        return save(s3d_, handleOf(s3d_, engineSession->worldRoot->firstChild), mode);
    }
    // Takes the entry at count - 1, so it needs at least one material. When a test loads several,
    // it is the one loaded last.
    std::string saveLastMaterial() {
        return saveMaterial(s3d_, engineSession->materials[engineSession->materials.count - 1]);
    }
};

// Each case gives a scene, a save mode and the exact text expected back. The two texts differ
// where the writer has its own form: a node given without a scale gets 100 as its seventh number,
// colours lose their leading zeros (00ff00 becomes ff00), and animation keys go seven to a line,
// so the eighth position key starts a new "position" line.
TEST_F(WriterText, HeadersAndNodeBlocks) {
    struct Case {
        std::string scene;
        int mode;
        std::string text;
    } cases[] = {
        // a leaf saved without its own block: nothing at all
        {"shell s {\n0 0 0 0 0 0\n}\n", -1, ""},
        // position (1, 2, 3), 90 degrees about X and 45 about Y
        {"shell s {\n100 200 -300 8192 16384 0\n}\n", 0,
         "shell s {\n 100 200 -300  8192 16384 0 100\n}\n"},
        {"camera c {\n0 0 0 0 0 0\n320 240 161 121\n10 2000 5000\n}\n", 0,
         "camera c {\n 0 0 0  0 0 0 100\n 320 240 161 121\n10 2000 5000\n}\n"},
        {"light l {\n0 0 0 0 0 0\nspot 32 64 1000\n}\n", 0,
         "light l {\n 0 0 0  0 0 0 100\nspot 32 64 1000\n}\n"},
        {"colorlight c {\n0 0 0 0 0 0\nspot ff0000 00ff00 0000ff 45 50 25\n}\n", 0,
         "colorlight c {\n 0 0 0  0 0 0 100\nspot ff0000 ff00 ff 45 50 25\n}\n"},
        {"mesh m {\n0 0 0 0 0 0\n}\n", 0,  // an inline topology without vertices or faces
         "mesh m {\n 0 0 0  0 0 0 100\n}\n"},
        // every number comes back as the text wrote it
        {"coll c {\n0 0 0 0 0 0\nSph\n0 0 -100 50\n|\nObb\n1 2 3 4 5 6 7 8 9 10 11 12\n}\n", 0,
         "coll c {\n 0 0 0  0 0 0 100\nSph\n 0.000000 0.000000 -100.000000 50.000000\n|\n"
         "Obb\n 1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
         "9.000000 10.000000 11.000000 12.000000\n}\n"},
        // a group volume with children reads back as "Tri"
        {"coll g {\n0 0 0 0 0 0\nTri\n(\nSph\n0 0 0 5\n)\n}\n", 0,
         "coll g {\n 0 0 0  0 0 0 100\nTri\n(\nSph\n 0.000000 0.000000 0.000000 5.000000\n)\n}\n"},
        {"anim a {\nlength 9\nposition 0 1 2 3 1 1 1 1 2 1 1 1 3 1 1 1 4 1 1 1 5 1 1 1 6 1 1 1 7 "
         "1 1 1\nrotation 0 1 2 3 4\n}\n",
         0,
         "anim a {\nlength 9\n\n position 0 1.000000 2.000000 3.000000 1 1.000000 1.000000 "
         "1.000000 2 1.000000 1.000000 1.000000 3 1.000000 1.000000 1.000000 4 1.000000 1.000000 "
         "1.000000 5 1.000000 1.000000 1.000000 6 1.000000 1.000000 1.000000\n position 7 "
         "1.000000 1.000000 1.000000\n\n rotation 0 1.000000 2.000000 3.000000 4.000000\n}\n"},
    };
    // A session per case keeps the case's node the first son of the world root, which is the one
    // saveTop picks. Loading all the scenes into one session would leave nodes of earlier cases
    // beside it.
    for (const Case& c : cases) {
        tark::Root fresh = newSession();
        s3d_ = fresh;
        engineSession = session(s3d_);
        // A scene that does not load ends the whole test, since saveTop would then have no node to
        // work on; a wrong text only fails its own case and the loop goes on.
        ASSERT_EQ(load(c.scene), Val(0)) << c.scene << machine().logText();
        EXPECT_EQ(saveTop(c.mode), c.text) << c.scene;
    }
}

// Builds by hand what the text format has no words for: a collision node with only a second
// volume, a sprite between two shells, and an empty name.
TEST_F(WriterText, EmptyNamesAndSpritesAndAbsentFirstTrees) {
    ASSERT_EQ(load("shell s {\n0 0 0 0 0 0\ncoll c {\n0 0 0 0 0 0\nSph\n0 0 0 1\n}\n}\n"), Val(0));
    auto* shell = static_cast<SceneNode*>(engineSession->worldRoot->firstChild);
    auto* coll = static_cast<CollisionNode*>(shell->firstChild);
    // A second tree without a first is not written; an empty group stands in
    // for the first, which the reader needs.
    coll->secondVolume = coll->firstVolume;
    // The sphere now sits in the second slot alone. The expected text therefore shows a Tri
    // without members and no Sph at all.
    coll->firstVolume = nullptr;
    // A sprite has no block: its son is written in its place.
    auto* sprite = new SpriteNode(engineSession);
    sprite->Attach(shell);
    auto* son = new ShellNode(engineSession);
    // The son hangs two levels below the outer shell, yet the expected text has it directly inside
    // that shell's block, because the sprite between them adds no block of its own.
    son->Attach(sprite);
    // Both shells come out as "_": the outer one because its name is emptied here, the son because
    // it was never given one. A block header needs some word in the name's place.
    shell->SetName("");
    EXPECT_EQ(saveTop(),
              "shell _ {\n 0 0 0  0 0 0 100\ncoll c {\n 0 0 0  0 0 0 100\nTri\n}\n"
              "shell _ {\n 0 0 0  0 0 0 100\n}\n}\n");
}

// Three saves of growing oddness: a material with each colour and several types, one with two
// textures, and the same one stripped of textures and name. The type lines come in the writer's
// own order and include the lighting state, so "type LIGHT" appears although the first text never
// asked for it.
TEST_F(WriterText, Materials) {
    ASSERT_EQ(
        load("material m {\ncolor ff8000\nfacecolor1 00ff00\nfacecolor2 0000ff\ntype GOURAUD\n"
             "type COLOR1\ntype COLOR2\ntype COLOR_VERTEX\ntype ENV\ntype TRANSPARENCY40\n}\n"),
        Val(0));
    EXPECT_EQ(saveLastMaterial(),
              "material m {\ncolor ff8000\nfacecolor1 ff00\nfacecolor2 ff\ntype LIGHT\n"
              "type GOURAUD\ntype COLOR1\ntype COLOR2\ntype COLOR_VERTEX\ntype ENV\n"
              "type TRANSPARENCY40\n}\n");
    ASSERT_EQ(load("material t {\ntexture a.png\ntexturebis b.png 0.25\ntype NOLIGHT\n}\n"),
              Val(0));
    Material* t = engineSession->materials[engineSession->materials.count - 1];
    // With colour1 at -1 the facecolor1 line is left out, while color and facecolor2 are still
    // written, as ffffff, though the text set neither.
    t->colour1 = -1;
    t->flags &= ~kMatTexturedBis;  // the second texture is written all the same
    EXPECT_EQ(saveLastMaterial(),
              "material t {\ncolor ffffff\nfacecolor2 ffffff\ntexture a.png\n"
              "texturebis b.png 0.250000\ntype NOLIGHT\ntype TEXTURED\n}\n");
    // Without textures the two texture lines disappear, but "type TEXTURED" stays in the expected
    // body: that line does not depend on a texture being present.
    t->SetTexture(nullptr);
    t->SetTextureBis(nullptr);
    // Unnamed, it is written as "_" and its serial id, "_" appended while
    // another material has that name.
    t->SetName("");
    // The serial id is read from the material instead of being spelled out, so the test does not
    // depend on how many ids were handed out before it.
    const std::string standIn = "_" + std::to_string(t->serialId);
    const std::string body =
        " {\ncolor ffffff\nfacecolor2 ffffff\ntype NOLIGHT\ntype TEXTURED\n}\n";
    EXPECT_EQ(saveLastMaterial(), "material " + standIn + body);
    engineSession->materials[0]->SetNameStr(standIn);
    EXPECT_EQ(saveLastMaterial(), "material " + standIn + "_" + body);
}

// The topology named by two meshes gets one topo block ahead of the shell and a "topo shared" line
// in each mesh, while the mesh that listed its own vertices gets them back inline. Vertices are
// written with two colours, ffffff where the text gave none. Faces of the untextured m hold three
// indices; those of tx follow each index with two texture coordinates.
TEST_F(WriterText, TopologiesAreWrittenOnceOrInline) {
    ASSERT_EQ(load("material m {\n}\nmaterial tx {\ntexture a.png\n}\n"
                   "topo shared {\n0 0 0 ff0000\n100 0 0\n0 100 0\nm\n0 1 2\n}\n"
                   "shell s {\n0 0 0 0 0 0\n"
                   "mesh one {\n0 0 0 0 0 0\ntopo shared\n}\n"
                   "mesh two {\n0 0 0 0 0 0\ntopo shared\n}\n"
                   "mesh own {\n0 0 0 0 0 0 50\n0 0 0\n100 0 0\n0 100 0\ntx\n0 0 255 1 255 255 "
                   "2 255 0\n}\n}\n"),
              Val(0));
    // A face without a material is left out.
    Topology* own = engineSession->topologies[engineSession->topologies.count - 1];
    // The copy has valid vertex indices, so the missing material is the only reason for the writer
    // to drop it.
    own->faces.push_back(own->faces[0]);
    own->faces.back().material = nullptr;
    // The count is held apart from the list and must grow with it; otherwise the added face could
    // be passed over for lying beyond the count, and the test would prove nothing.
    own->faceCount++;
    EXPECT_EQ(saveTop(),
              "topo shared {\n 0.000000 0.000000 0.000000 ff0000 ffffff\n"
              " 100.000000 0.000000 0.000000 ffffff ffffff\n"
              " 0.000000 100.000000 0.000000 ffffff ffffff\nm\n  0  1  2\n}\n"
              "shell s {\n 0 0 0  0 0 0 100\n"
              "mesh one {\n 0 0 0  0 0 0 100\ntopo shared\n}\n"
              "mesh two {\n 0 0 0  0 0 0 100\ntopo shared\n}\n"
              "mesh own {\n 0 0 0  0 0 0 50\n 0.000000 0.000000 0.000000 ffffff ffffff\n"
              " 100.000000 0.000000 0.000000 ffffff ffffff\n"
              " 0.000000 100.000000 0.000000 ffffff ffffff\ntx\n  0 0 255  1 255 255  2 255 0\n}\n"
              "}\n");
}

// The numbers of a varied scene (headers of every sign and size, vertices
// at rounding carries, ties, negative zeros, huge, tiny and non-finite
// values) read back to the floats held, bit for bit, and a vertex takes
// six decimals exactly where printf's six decimals of it read back.
TEST_F(WriterText, NumbersReadBackToTheFloatsHeld) {
    ASSERT_EQ(load("material m {\n}\n"
                   "shell s {\n0 0 0 0 0 0\n"
                   "mesh v {\n0 0 0 0 0 0\n0 0 0\n1 0 0\n0 1 0\nm\n0 1 2\n}\n}\n"),
              Val(0));
    auto* shell = static_cast<SceneNode*>(engineSession->worldRoot->firstChild);
    Topology* t = engineSession->topologies[0];
    // There are 21 values, used three at a time in seven rounds. Among them are the smallest
    // normal float, the smallest denormal (1e-45f) and values close to the largest float.
    const float values[] = {
        0.0f,        -0.0f,           -1e-9f,      0.0078125f, -0.0234375f, 9.9999996f, 99.999999f,
        -999999.94f, 123456.79f,      16777216.0f, 3.0e9f,     -2.5e15f,    1e20f,      3.4e38f,
        -3.4e38f,    1.17549435e-38f, 1e-45f,      -7.15f,     0.6f,        60.000004f, 2937.91f};
    // Compares representations, since == would take -0.0f and 0.0f for the same number.
    auto bits = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    // Each round deals its three values to the three vertices in rotated order, so each value is
    // written once as x, once as y and once as z. k changes which vertex comes first: i = 3 gives
    // k = 1.
    for (std::size_t i = 0; i + 2 < std::size(values); i += 3) {
        SCOPED_TRACE(i);
        const std::size_t k = i / 3 % 3;
        t->vertices[k].position = KVector3(values[i], values[i + 1], values[i + 2]);
        t->vertices[(k + 1) % 3].position = KVector3(values[i + 1], values[i + 2], values[i]);
        t->vertices[(k + 2) % 3].position = KVector3(values[i + 2], values[i], values[i + 1]);
        // The header gets the same values divided or negated, which brings in further fractions
        // and both signs for the whole-number fields.
        shell->transform.position = KVector3(values[i] / 1e3f, -values[i + 1], values[i + 2]);
        shell->transform.angles = KVector3(values[i + 1], values[i + 2] / 7.0f, -values[i]);
        shell->transform.scale = values[i + 2] / 3.0f;
        shell->transform.m3dScale = 100.0f;
        const std::string text = saveTop();
        // All the values are finite, so the writer has no cause to log that it replaced a number.
        EXPECT_EQ(machine().logText().find("cannot hold"), std::string::npos);

        // Vertex numbers: six decimals where printf's six read back, else more.
        std::size_t at = text.find("mesh v {\n");
        // The inner find stops at the end of the "mesh v {" line and the outer one at the end of
        // the transform line below it, which leaves `at` on the first vertex line.
        at = text.find('\n', text.find('\n', at) + 1) + 1;
        for (const Vertex& w : t->vertices) {
            // The text holds z with its sign turned, so the token is compared with -z.
            const float xyz[3] = {w.position.x, w.position.y, -w.position.z};
            for (float c : xyz) {
                at = text.find_first_not_of(' ', at);
                // Two colours follow the coordinates on the line, so even the z token ends at a
                // space.
                const std::size_t end = text.find(' ', at);
                const std::string token = text.substr(at, end - at);
                at = end;
                char printed[400];
                // The text counts in hundredths. A float times 100 fits a double exactly, so
                // printf rounds only once, at the sixth decimal.
                std::snprintf(printed, sizeof printed, "%f", static_cast<double>(c) * 100.0);
                // Six decimals fail for tiny values: 1e-45f prints as 0.000000 and reads back as
                // zero, so the writer must give that token more digits.
                const bool sixHold = bits(M3DtokenHundredths(printed)) == bits(c);
                const std::size_t decimals = token.size() - token.find('.') - 1;
                EXPECT_EQ(decimals == 6, sixHold) << token << " for " << c;
                EXPECT_GE(decimals, 6u) << token;
                EXPECT_EQ(bits(M3DtokenHundredths(token.c_str())), bits(c)) << token;
            }
            // Skips the two colours and moves to the next vertex line.
            at = text.find('\n', at) + 1;
        }

        // Read into a fresh session: every float back, and the same text again.
        const tark::Root back = reload(s3d_, text);
        Session* b = session(back);
        const auto* s2 = static_cast<SceneNode*>(b->worldRoot->firstChild);
        ASSERT_NE(s2, nullptr);
        const Topology* t2 = b->topologies[b->topologies.count - 1];
        for (int v = 0; v < 3; v++) {
            EXPECT_EQ(bits(t2->vertices[v].position.x), bits(t->vertices[v].position.x));
            EXPECT_EQ(bits(t2->vertices[v].position.y), bits(t->vertices[v].position.y));
            EXPECT_EQ(bits(t2->vertices[v].position.z), bits(t->vertices[v].position.z));
        }
        // Whole fields come back to the value (a zero may lose its sign).
        const NodeTransform& n = shell->transform;
        const NodeTransform& n2 = s2->transform;
        EXPECT_EQ(n2.position.x, n.position.x);
        EXPECT_EQ(n2.position.y, n.position.y);
        EXPECT_EQ(n2.position.z, n.position.z);
        EXPECT_EQ(n2.angles.x, n.angles.x);
        EXPECT_EQ(n2.angles.y, n.angles.y);
        EXPECT_EQ(n2.angles.z, n.angles.z);
        EXPECT_EQ(n2.scale, n.scale);
        // Saved through the new session's own handle, because saveTop would write the old session
        // again.
        EXPECT_EQ(save(back, handleOf(back, s2), 0), text);
    }
}

// A float no number reads back to is written as the nearest that one does,
// and the save says so once.
TEST_F(WriterText, NonFiniteNumbersAreWrittenAsTheNearestHeld) {
    ASSERT_EQ(load("material m {\n}\n"
                   "shell s {\n0 0 0 0 0 0\n"
                   "mesh v {\n0 0 0 0 0 0\n0 0 0\n1 0 0\n0 1 0\nm\n0 1 2\n}\n}\n"),
              Val(0));
    auto* shell = static_cast<SceneNode*>(engineSession->worldRoot->firstChild);
    Topology* t = engineSession->topologies[0];
    // Drops what loading may have logged, so the searches below see only messages of the save.
    machine().clearLog();
    // Infinities are expected as the largest float with their sign, and NaN as zero. The NaN in
    // the shell's position checks the same rule for whole-number fields.
    t->vertices[0].position = KVector3(HUGE_VALF, -HUGE_VALF, NAN);
    shell->transform.position = KVector3(NAN, 1.0f, 0.0f);
    const std::string text = saveTop();
    char largest[400];
    std::snprintf(largest, sizeof largest, "%.6f", static_cast<double>(FLT_MAX) * 100.0);
    EXPECT_NE(text.find(std::string(" ") + largest + " -" + largest + " 0.000000 ffffff"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("shell s {\n 0 100 0 ", 0), 0u) << text;
    const std::string log = machine().logText();
    // Four numbers are replaced but one message is expected: the second search starts at the end
    // of the first message's line. It would also find nothing if there were no message at all,
    // hence the check that the first exists.
    const std::size_t first = log.find("number the text cannot hold written as ");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("cannot hold", log.find('\n', first)), std::string::npos) << log;
}

TEST_F(WriterText, ParticleObjects) {
    // Particle q gives size 1 and then size keys starting at 40; it is saved with "size
    // 40.000000", so the size line follows the first key. Type p gives no colour but still has
    // colour keys that can be edited.
    ASSERT_EQ(load("material m {\n}\ntopo puff {\n0 0 0\n}\ntopo lone {\n1 1 1\n}\n"
                   "particle p {\nlife 200\nrate 50\nweight 30\nsize 40\nspin 10\npolarity 20\n"
                   "topo puff\n}\n"
                   "particle q {\nmask billboard\nmask jitter\nlife 1\nrate 1\nweight 1\nsize 1\n"
                   "spin 1\npolarity 1\ntopo lone\ntsize 40 0\ntsize 20 100\ncolor ff000080\n}\n"
                   "effect bounce {\ntype plancoll\nvectorA 0 0 100\nvectorB 0 0 0\n"
                   "vectorC 0 0 0\n}\n"
                   "shell s {\n0 0 0 0 0 0\n"
                   "emitter a {\n0 0 0 0 0 0\nmask infinit additive\nlife 100\nvolume line\n"
                   "vectorA 1 2 3\nvectorB 0 0 0\nparticle p\neffect bounce\n}\n"
                   "emitter b {\n0 0 0 0 0 0\nmask 0\nlife 100\nvolume plan\n"
                   "vectorA 0 0 0\nvectorB 0 0 0\nparticle p\n}\n}\n"),
              Val(0))
        << machine().logText();
    // Values read in hundredths come back as the numbers they were.
    ParticleType* p = engineSession->particleTypes[0];
    // The keys of p now differ, so they are written as tcolor lines, where q keeps its single
    // color line. The 0.5 becomes 80 in hex: 0.5 * 255 = 127.5, rounded up to 128.
    p->colourKeys[1].rgba[0] = 1.0f;
    p->colourKeys[1].rgba[1] = 0.5f;
    EXPECT_EQ(saveTop(),
              // two emitters share one shape, written once
              "topo puff {\n 0.000000 0.000000 0.000000 ffffff ffffff\n}\n"
              "particle p {\n\tlife 200.000000\n\trate 50.000000\n\tweight 30.000000\n"
              "\tsize 40.000000\n\tspin 10.000000\n\tpolarity 20.000000\n\ttopo puff\n"
              "\ttcolor ffffffff 0.000000\n\ttcolor ff8000ff 100.000000\n}\n"
              // a type no emitter uses: its shape comes first
              "topo lone {\n 1.000000 1.000000 1.000000 ffffff ffffff\n}\n"
              "particle q {\n\tmask billboard\n\tmask jitter\n\tlife 1.000000\n\trate 1.000000\n"
              "\tweight 1.000000\n\tsize 40.000000\n\tspin 1.000000\n\tpolarity 1.000000\n"
              "\ttopo lone\n\ttsize 40.000000 0.000000\n\ttsize 20.000000 100.000000\n"
              "\tcolor ff000080\n}\n"
              "effect bounce {\n\ttype plancoll\n\tvectorA 0.000000 0.000000 100.000000\n"
              "\tvectorB 0.000000 0.000000 0.000000\n\tvectorC 0.000000 0.000000 0.000000\n}\n"
              "shell s {\n 0 0 0  0 0 0 100\n"
              "emitter a {\n 0 0 0  0 0 0 100\n\tmask infinit additive\n\tlife 100.000000\n"
              "\tvolume line\n\tvectorA 1.000000 2.000000 3.000000\n"
              "\tvectorB 0.000000 0.000000 0.000000\n\tparticle p\n\teffect bounce\n}\n"
              "emitter b {\n 0 0 0  0 0 0 100\n\tmask 0\n\tlife 100.000000\n\tvolume plan\n"
              "\tvectorA 0.000000 0.000000 0.000000\n\tvectorB 0.000000 0.000000 0.000000\n"
              "\tparticle p\n}\n}\n");
    // The bounce reads back as a bounce, and what follows it is still read.
    EXPECT_EQ(engineSession->effects[0]->effectType, kEffectPlanColl);
}

}  // namespace
