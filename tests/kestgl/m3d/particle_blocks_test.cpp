// The reader's "emitter", "particle" and "effect" blocks: fixed slots,
// masks, ranges, links by name, key tracks, and their failures.
#include <gtest/gtest.h>

#include <string>

#include "m3d_support.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/topology.h"

namespace {

using tark::Val;

// Builds emitter and particle texts from their body lines and finds what they made in the
// session's lists. Loads in one test share a session, so a topology read by the first load can
// still be named by particles in later ones, and the helpers have to be called again after each
// load to see its objects.
class ParticleBlocks : public M3dSessionTest {
protected:
    // The first emitter of the session.
    EmitterNode* emitter() {
        return engineSession->emitters.count
                   ? engineSession->emitters[engineSession->emitters.count - 1]
                   : nullptr;
    }
    // Takes the entry at the end of the list, where the type read last stands, or null when there
    // is none.
    ParticleType* lastType() {
        const int n = engineSession->particleTypes.count;
        return n ? engineSession->particleTypes[n - 1] : nullptr;
    }
    ParticleEffect* lastEffect() {
        const int n = engineSession->effects.count;
        return n ? engineSession->effects[n - 1] : nullptr;
    }
    // An emitter block from its lines between the header and the "}".
    static std::string emitterBlock(const std::string& body,
                                    const std::string& header = "100 200 300 0 0 0") {
        // The closing brace follows the body directly, so a body that is not empty must end with a
        // newline. Otherwise the brace would join its last line and no longer close the block.
        return "emitter e {\n" + header + "\n" + body + "}\n";
    }
    static std::string particleBlock(const std::string& name, const std::string& body) {
        return "particle " + name + " {\n" + body + "}\n";
    }
    // The seven lines a particle needs, in the order the reader takes them. The last one names
    // "puff", so that topology has to be loaded before the particle or the block fails.
    static constexpr const char* kSlots =
        "life 200\nrate 50\nweight 30\nsize 40\nspin 10\npolarity 20\ntopo puff\n";
};

TEST_F(ParticleBlocks, AnEmitterTakesItsSlotsLinksAndChildren) {
    // The topology, the particle type and the effect come before the emitter because it links them
    // by name while it is being read. A name that is defined only later would match nothing.
    ASSERT_EQ(load("topo puff {\n}\n" + particleBlock("smoke", kSlots) +
                   "effect wind {\ntype constant\nvectorA 100 0 50\nvectorB 0 0 0\nvectorC 0 0 "
                   "0\n}\n" +
                   "shell holder {\n0 0 0 0 0 0\n" +
                   emitterBlock("mask infinit additive\nlife 250\nvolume cone\nvectorA 100 300 "
                                "100\nvectorB 100 0 50\nparticle smoke\nparticle smoke\neffect "
                                "wind\nshell inside {\n0 0 0 0 0 0\n}\n",
                                "100 200 300 16384 0 0 50 250.7 RANGE_INFINITY") +
                   "}\n"),
              Val(0))
        << machine().logText();
    EmitterNode* e = emitter();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, "e");
    EXPECT_EQ(e->parent->name, "holder");
    ASSERT_NE(e->firstChild, nullptr);
    EXPECT_EQ(e->firstChild->name, "inside");
    EXPECT_EQ(e->flags, kPclInfinit | kPclAdditive);
    EXPECT_FLOAT_EQ(e->duration, 2.5f);
    EXPECT_EQ(e->volume, kVolumeCone);
    // Vector components are divided by 100, so 300 gives 3.
    EXPECT_FLOAT_EQ(e->vectorA.y, 3.0f);
    // Emitter vectors keep their z.
    EXPECT_FLOAT_EQ(e->vectorB.x, 1.0f);
    EXPECT_FLOAT_EQ(e->vectorB.z, 0.5f);
    // The header: position as any node's, the scale unread, the ranges cut
    // to whole numbers and stored as they stand.
    EXPECT_FLOAT_EQ(e->transform.position.z, -3.0f);
    EXPECT_FLOAT_EQ(e->transform.angles.y, 90.0f);
    EXPECT_EQ(e->transform.scale, 1.0f);
    EXPECT_EQ(e->transform.m3dScale, 100.0f);
    EXPECT_EQ(e->nearRangeSquared, 250.0f);
    EXPECT_EQ(e->farRangeSquared, -10.0f);
    // Naming the same particle twice makes two links; repeated names are not merged.
    ASSERT_EQ(e->links.size(), 2u);
    EXPECT_EQ(e->links[0].type, lastType());
    ASSERT_EQ(e->effects.size(), 1u);
    EXPECT_EQ(e->effectsLinked, 1);
    EXPECT_FLOAT_EQ(lastEffect()->vectorA.z, -0.5f);  // effects reverse z
    EXPECT_EQ(lastEffect()->effectType, kEffectConstant);
    EXPECT_EQ(e->stateFlags, 0u);  // not emitting until a script says so
    for (const void* o : {static_cast<const void*>(e), static_cast<const void*>(lastType()),
                          static_cast<const void*>(lastEffect())})
        EXPECT_TRUE(registered(o));
}

TEST_F(ParticleBlocks, MasksAddTheirWordsAndRangesNeedNineTokens) {
    struct Case {
        const char* masks;
        int flags;
    };
    // Here infinit is 2 and additive is 1, so both give 3, on one line or on two, and a repeated
    // word leaves the value at 2. In the line with an unknown word between them, only the infinit
    // after it counts.
    const Case cases[] = {
        {"mask infinit\nmask additive\n", 3}, {"mask infinit additive\n", 3},       {"mask 0\n", 0},
        {"mask infinit\nmask infinit\n", 2},  {"mask additive other infinit\n", 2}, {"", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(emitterBlock(std::string(c.masks) + "life 100\nvolume line\nvectorA 1 2 "
                                                           "3\nvectorB 4 5 6\n",
                                    "0 0 0 0 0 0 100 5")),
                  Val(0))
            << c.masks;
        EXPECT_EQ(emitter()->flags, c.flags) << c.masks;
        // Eight tokens leave the ranges as a new node has them.
        EXPECT_EQ(emitter()->nearRangeSquared, 0.0f);
        EXPECT_LT(emitter()->farRangeSquared, 0.0f);
    }
}

TEST_F(ParticleBlocks, MisplacedSlotsPassTheirLinesOver) {
    // "volume" before "life": the life slot passes it over, and the volume
    // slot the "life" line.
    ASSERT_EQ(load(emitterBlock("volume line\nlife 300\nvectorA 100 0 0\nvectorB 0 0 0\n")), Val(0))
        << machine().logText();
    // A slot uses up one line whether or not it matches, so the slots behind it stay in step. The
    // duration and the volume keep the values of a new emitter, while vectorA still reads 100 as
    // 1.
    EXPECT_EQ(emitter()->duration, 0.0f);
    EXPECT_EQ(emitter()->volume, kVolumeSphere);
    EXPECT_FLOAT_EQ(emitter()->vectorA.x, 1.0f);
    // An effect without its type line: every slot shifts and the "}" goes.
    machine().clearLog();
    // The type slot takes the vectorA line, vectorA takes vectorB, vectorB takes vectorC and
    // vectorC takes the brace, which leaves nothing to close the block.
    EXPECT_EQ(load("effect x {\nvectorA 0 0 100\nvectorB 0 0 0\nvectorC 0 0 0\n}\n"), Val(-1));
    EXPECT_TRUE(logged("unexpected end of file - M3DloadEffect in effect : x\n"))
        << machine().logText();
    // The effect stays in the session's list although its block failed, with type 0 and its vector
    // unset.
    ASSERT_NE(lastEffect(), nullptr);
    EXPECT_EQ(lastEffect()->effectType, 0);
    EXPECT_EQ(lastEffect()->vectorA.z, 0.0f);
}

TEST_F(ParticleBlocks, LinksNameEarlierTypesAndEffectsInTheirOrder) {
    // Mask lines may be left out, so these four lines are the whole of what an emitter needs
    // before its links.
    const std::string slots = "life 1\nvolume sphere\nvectorA 1 1 1\nvectorB 1 1 1\n";
    // A name that matches nothing links nothing, without a message.
    ASSERT_EQ(load(emitterBlock(slots + "particle nobody\neffect nothing\n")), Val(0));
    EXPECT_TRUE(emitter()->links.empty());
    EXPECT_TRUE(emitter()->effects.empty());
    EXPECT_EQ(machine().logText().find("nobody"), std::string::npos);
    // A link line of three tokens ends the links and the block fails.
    machine().clearLog();
    // A link line has exactly two tokens. With a third it is neither a link nor a child, so the
    // reader expects the closing brace in its place.
    EXPECT_EQ(load(emitterBlock(slots + "particle a b\n")), Val(-1));
    EXPECT_TRUE(logged("} expected - M3DloadEmitter in emitter : e\n")) << machine().logText();
    // Effects before particles: the particle lines are no links.
    machine().clearLog();
    // Particle links come first and effect links after them. Once an effect line has been read, a
    // particle line can no longer be a link.
    EXPECT_EQ(load(emitterBlock(slots + "effect x\nparticle y\n")), Val(-1));
    EXPECT_TRUE(logged("} expected - M3DloadEmitter in emitter : e\n"));
}

TEST_F(ParticleBlocks, EmitterFailuresReportTheirMessages) {
    struct Case {
        std::string text;
        const char* message;
    };
    // The first header is one number short of the six it needs. The other two texts end among the
    // slots, one after its masks and one after its volume.
    const Case cases[] = {
        {"emitter e {\n1 2 3 4 5\n}\n", "position expected - M3DloadEmitter in emitter : e\n"},
        {"emitter e {\n0 0 0 0 0 0\nmask infinit\n",
         "unexpected end of file - M3DloadEmitter in emitter : e\n"},
        {"emitter e {\n0 0 0 0 0 0\nlife 1\nvolume cone\n",
         "unexpected end of file - M3DloadEmitter in emitter : e\n"},
    };
    for (const Case& c : cases) {
        machine().clearLog();
        EXPECT_EQ(load(c.text), Val(-1)) << c.text;
        EXPECT_TRUE(logged(c.message)) << c.text << machine().logText();
    }
    // Nothing is made before the slots are read.
    EXPECT_EQ(engineSession->emitters.count, 0);
}

TEST_F(ParticleBlocks, AParticleTypeTakesItsSlotsShapeAndTracks) {
    // Mask lines come before the slots and track lines after them.
    ASSERT_EQ(load("topo puff {\n}\n" +
                   particleBlock("spark", "mask billboard\nmask jitter\nmask rainbow\n" +
                                              std::string(kSlots) +
                                              "tsize 100 0\ntsize 300 50\ntspin 5 10\n"
                                              "tcolor ff000080 0\ntcolor 00ff00ff 100\n")),
              Val(0))
        << machine().logText();
    ParticleType* t = lastType();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "spark");
    EXPECT_EQ(t->flags, kPclBillboard | kPclJitter | kPclRainbow);
    EXPECT_FLOAT_EQ(t->life, 2.0f);
    EXPECT_FLOAT_EQ(t->rate, 0.5f);
    EXPECT_FLOAT_EQ(t->weight, 0.3f);
    EXPECT_FLOAT_EQ(t->polarity, 0.2f);
    // The type points at the session's own topology and counts as one reference to it.
    EXPECT_EQ(t->shape, engineSession->topologies[0]);
    EXPECT_EQ(t->shape->referenceCount, 1);
    // Keys given in the block replace the default ones; added to them, there would be three here.
    // A key's value is divided by 100 but its time is not: "300 50" is 3.0 at time 50.
    ASSERT_EQ(t->sizeKeys.size(), 2u);
    EXPECT_FLOAT_EQ(t->sizeKeys[1].value, 3.0f);
    EXPECT_EQ(t->sizeKeys[1].time, 50.0f);
    ASSERT_EQ(t->spinKeys.size(), 1u);
    EXPECT_FLOAT_EQ(t->spinKeys[0].value, 0.05f);
    ASSERT_EQ(t->colourKeys.size(), 2u);
    EXPECT_EQ(t->colourKeys[0].rgba[0], 1.0f);
    // The last two hex digits are the alpha: 80 is 128, and the factor is 1/255 in single
    // precision, which gives about 0.502.
    EXPECT_FLOAT_EQ(t->colourKeys[0].rgba[3], 128.0f * 0.003921569f);
    EXPECT_EQ(t->colourKeys[1].time, 100.0f);
    EXPECT_TRUE(registered(t));
}

TEST_F(ParticleBlocks, TracksTheBlockDoesNotGiveKeepTheirDefaults) {
    ASSERT_EQ(
        load("topo puff {\n}\n" + particleBlock("a", std::string(kSlots) + "color ff000080\n")),
        Val(0))
        << machine().logText();
    ParticleType* t = lastType();
    // A plain color line makes a single key at time 0, in place of the two a type has when no
    // colour is given.
    ASSERT_EQ(t->colourKeys.size(), 1u);
    EXPECT_EQ(t->colourKeys[0].time, 0.0f);
    EXPECT_EQ(t->colourKeys[0].rgba[1], 0.0f);
    ASSERT_EQ(t->sizeKeys.size(), 1u);
    // Without a tsize line the track is one key with the value of the size slot, 40 divided by
    // 100.
    EXPECT_FLOAT_EQ(t->sizeKeys[0].value, 0.4f);

    ASSERT_EQ(load(particleBlock("b", kSlots)), Val(0));
    EXPECT_EQ(lastType()->colourKeys.size(), 2u);
    EXPECT_EQ(lastType()->spinKeys.size(), 1u);

    // Without size and spin lines both are 100.
    ASSERT_EQ(load(particleBlock("c", "life 1\nrate 1\nweight 1\nx\ny\npolarity 1\ntopo puff\n")),
              Val(0));
    // The default is 100.0 itself, not divided by 100 as a written size is; a line "size 100"
    // would give 1.0.
    EXPECT_EQ(lastType()->sizeKeys[0].value, 100.0f);
    EXPECT_EQ(lastType()->spinKeys[0].value, 100.0f);

    // A key line that is not whole empties no track, and the block fails.
    machine().clearLog();
    // A tsize key needs a value and a time, and this one has no time. The type is in the list all
    // the same and keeps its one key from the size slot.
    EXPECT_EQ(load(particleBlock("d", std::string(kSlots) + "tsize 100\n")), Val(-1));
    EXPECT_TRUE(logged("unexpected end of file - M3DrecursObj in BaseNode : \n"))
        << machine().logText();
    ASSERT_EQ(lastType()->name, "d");
    EXPECT_EQ(lastType()->sizeKeys.size(), 1u);
}

TEST_F(ParticleBlocks, ParticleFailuresReportTheirMessages) {
    // Puff exists from here on, so a case that names it alone gets past the topology slot and
    // fails at the point it is meant to test.
    load("topo puff {\n}\n");
    struct Case {
        std::string text;
        const char* message;
    };
    // The messages are matched as they are worded: a particle that ends after its masks is
    // reported as an emitter, and one that ends after its slots is reported for a BaseNode with an
    // empty name. A brace closes the block only when it stands alone on its line, so "} x" reads
    // on to the end of the text.
    const Case cases[] = {
        {particleBlock("p", "life 1\nrate 1\nweight 1\nsize 1\nspin 1\npolarity 1\ntopo none\n"),
         "topology expected - M3DloadParticle in particle : p\n"},
        {particleBlock("p", "life 1\nrate 1\nweight 1\nsize 1\nspin 1\npolarity 1\ntopo puff x\n"),
         "topology expected - M3DloadParticle in particle : p\n"},
        {"particle p {\nmask jitter\n", "unexpected end of file - M3DloadEmitter in emitter : p\n"},
        {"particle p {\n" + std::string(kSlots) + "tsize 1 2\n",
         "unexpected end of file - M3DrecursObj in BaseNode : \n"},
        {"particle p {\n" + std::string(kSlots) + "} x\n",
         "unexpected end of file - M3DrecursObj in BaseNode : \n"},
    };
    for (const Case& c : cases) {
        machine().clearLog();
        EXPECT_EQ(load(c.text), Val(-1)) << c.text;
        EXPECT_TRUE(logged(c.message)) << c.text << machine().logText();
    }
}

TEST_F(ParticleBlocks, AnEffectTakesItsTypeWordAndVectors) {
    struct Case {
        const char* word;
        int type;
    };
    // The numbers do not follow the order of the words: chaotic1 is 7 and plancoll is 6. Case
    // matters here, unlike in a light's type, and a word that is not known gives type 0 without
    // failing the block.
    const Case cases[] = {{"constant", 1}, {"electric", 2}, {"magnetic", 3}, {"helicoid", 4},
                          {"chaotic0", 5}, {"chaotic1", 7}, {"plancoll", 6}, {"Constant", 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(load(std::string("effect f {\ntype ") + c.word +
                       "\nvectorA 0 0 100\nvectorB 100 200 300\nvectorC 1 2 3\n}\n"),
                  Val(0))
            << c.word;
        const ParticleEffect* e = lastEffect();
        EXPECT_EQ(e->effectType, c.type) << c.word;
        // Each component is divided by 100 and z also changes sign, so 100 gives -1.
        EXPECT_FLOAT_EQ(e->vectorA.z, -1.0f);
        EXPECT_FLOAT_EQ(e->vectorB.y, 2.0f);
        EXPECT_FLOAT_EQ(e->vectorC.x, 0.01f);
        EXPECT_EQ(e->name, "f");
    }
    machine().clearLog();
    // The text goes on where the brace should stand, so the message asks for the brace and does
    // not report the end of the file.
    EXPECT_EQ(load("effect g {\ntype constant\nvectorA 0 0 0\nvectorB 0 0 0\nvectorC 0 0 0\nend\n"),
              Val(-1));
    EXPECT_TRUE(logged("} expected - M3DloadEffect in effect : g\n"));
}

}  // namespace
