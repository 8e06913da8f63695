// Values the text gives in hundredths (life, rate, weight, size, spin,
// polarity, the key tracks' values, the emitter and effect vectors) are
// written back as the numbers they were read from.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/units.h"
#include "kestgl/m3d/writer_support.h"
#include "m3d/m3d_lines.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/topology.h"

namespace {

using tark::Val;

// n hundredths as "%f" prints them, made from the digits alone.
std::string decimalText(long long n) {
    const unsigned long long a = static_cast<unsigned long long>(n < 0 ? -n : n);
    char t[48];
    std::snprintf(t, sizeof t, "%s%llu.%02llu0000", n < 0 ? "-" : "", a / 100, a % 100);
    return t;
}

// The same number as a script writer would type it: "20", "12.3", "0.07".
std::string shortText(long long n) {
    std::string t = decimalText(n);
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
    return t;
}

std::string written(float value) {
    char t[64];
    std::snprintf(t, sizeof t, "%f", hundredthsOf(value));
    return t;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The text of one number, read and written again; reports the first few
// that change.
class Drift {
public:
    void Check(const std::string& text, const std::string& expected) {
        const float v = M3DtokenHundredths(text.c_str());
        const std::string out = written(v);
        if (out == expected) return;
        if (++count_ <= 8) ADD_FAILURE() << text << " was written " << out;
    }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

TEST(Hundredths, EveryNumberOfTwoDecimalsIsWrittenAsRead) {
    Drift drift;
    // Every integer to 100,000, both signs, as typed and as written.
    for (long long i = -100000; i <= 100000; i++) {
        drift.Check(std::to_string(i), decimalText(i * 100));
        drift.Check(decimalText(i * 100), decimalText(i * 100));
    }
    // Every number of two decimals to 1,000, and some up to where floats
    // still tell hundredths apart.
    for (long long n = -100000; n <= 100000; n++) drift.Check(shortText(n), decimalText(n));
    for (long long n :
         {123456LL, 819199LL, 1000001LL, 5432109LL, 6553601LL, 9999999LL, 10239999LL, 10000001LL}) {
        drift.Check(shortText(n), decimalText(n));
        drift.Check(shortText(-n), decimalText(-n));
    }
    // A zero keeps its sign.
    drift.Check("-0", "-0.000000");
    drift.Check("0.00", "0.000000");
    EXPECT_EQ(drift.Count(), 0);
}

// Whatever the writer writes, from a float of any size down to a quarter,
// reads back as that very float.
TEST(Hundredths, WhatIsWrittenReadsBackUnchanged) {
    std::vector<float> values = {0.0f,     -0.0f, 0.25f,  -0.25f,  1.0f / 3.0f, 123.456f,
                                 16777215, 1e10f, -3e20f, FLT_MAX, -FLT_MAX};
    unsigned x = 2024;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    for (int i = 0; i < 100000; i++) {
        // Exponents from a quarter up, every mantissa, both signs.
        const unsigned exponent = 125u + next() % 129u;
        const unsigned bits = (next() & 0x80000000u) | (exponent << 23) | (next() & 0x7fffffu);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        values.push_back(f);
    }
    int changed = 0;
    for (float v : values) {
        const std::string text = written(v);
        const float back = M3DtokenHundredths(text.c_str());
        if (!sameBits(back, v) && ++changed <= 8) {
            ADD_FAILURE() << v << " was written " << text << ", read back as " << back;
        }
    }
    EXPECT_EQ(changed, 0);
}

// The numbers of one scene's slots, in the order the scene text lists them.
constexpr int kSlots = 24;
constexpr int kEmitterLife = 17;  // the emitter keeps its life's size only

// A particle type, an effect and an emitter per row of slot values, in the
// form the writer writes them.
std::string particleScene(const std::vector<std::vector<std::string>>& rows) {
    std::string types, effects, emitters;
    for (std::size_t r = 0; r < rows.size(); r++) {
        const std::vector<std::string>& v = rows[r];
        const std::string id = std::to_string(r);
        types += "particle p" + id + " {\n\tlife " + v[0] + "\n\trate " + v[1] + "\n\tweight " +
                 v[2] + "\n\tsize " + v[3] + "\n\tspin " + v[4] + "\n\tpolarity " + v[5] +
                 "\n\ttopo puff\n\ttsize " + v[3] + " 0.000000\n\ttsize " + v[6] +
                 " 100.000000\n\ttspin " + v[4] + " 0.000000\n\ttspin " + v[7] +
                 " 50.000000\n\tcolor ff000080\n}\n";
        effects += "effect e" + id + " {\n\ttype constant\n\tvectorA " + v[8] + " " + v[9] + " " +
                   v[10] + "\n\tvectorB " + v[11] + " " + v[12] + " " + v[13] + "\n\tvectorC " +
                   v[14] + " " + v[15] + " " + v[16] + "\n}\n";
        std::string life = v[kEmitterLife];
        if (life[0] == '-') life.erase(0, 1);
        emitters += "emitter m" + id + " {\n 0 0 0  0 0 0 100\n\tmask 0\n\tlife " + life +
                    "\n\tvolume cone\n\tvectorA " + v[18] + " " + v[19] + " " + v[20] +
                    "\n\tvectorB " + v[21] + " " + v[22] + " " + v[23] + "\n\tparticle p" + id +
                    "\n\teffect e" + id + "\n}\n";
    }
    return "topo puff {\n 0.000000 0.000000 0.000000 ffffff ffffff\n}\n" + types + effects +
           emitters;
}

class HundredthsSaved : public WriterTest {
protected:
    // Loads the scene into a fresh session and saves it whole.
    std::string loadAndSave(const std::string& text) {
        tark::Root s = newSession();
        EXPECT_EQ(loadInto(s, text), Val(0)) << machine().logText();
        return saveScene(s);
    }
};

TEST_F(HundredthsSaved, EveryFieldComesBackAsWritten) {
    const std::vector<std::string> values = {
        // integers, whose hundredths a reading rounded to float before
        // scaling would often leave one float low (20 as 19.999998)
        "10.000000", "20.000000", "30.000000", "40.000000", "60.000000", "29.000000", "0.000000",
        "-0.000000", "1.000000", "7.000000", "99.000000", "100.000000", "255.000000", "1000.000000",
        "4097.000000", "12345.000000", "65536.000000", "99999.000000", "100000.000000",
        "-20.000000", "-100000.000000",
        // numbers of one and two decimals
        "0.010000", "0.070000", "0.100000", "0.290000", "0.500000", "1.150000", "2.350000",
        "12.340000", "99.990000", "333.330000", "1234.560000", "8191.990000", "54321.090000",
        "99999.990000", "-0.010000", "-12.340000", "-99999.990000"};
    const std::size_t n = values.size();
    // Each value once in every slot, beside other values.
    std::vector<std::vector<std::string>> rows(n, std::vector<std::string>(kSlots));
    for (std::size_t r = 0; r < n; r++) {
        for (int s = 0; s < kSlots; s++) rows[r][s] = values[(r + static_cast<std::size_t>(s)) % n];
    }
    const std::string text = particleScene(rows);
    EXPECT_EQ(loadAndSave(text), text);
}

// Every integer to 1,000, each in every slot, comes back as written.
TEST_F(HundredthsSaved, TheFirstThousandIntegersInEverySlot) {
    constexpr int kCount = 1001;
    std::vector<std::vector<std::string>> rows(kCount, std::vector<std::string>(kSlots));
    for (int r = 0; r < kCount; r++) {
        for (int s = 0; s < kSlots; s++) rows[r][s] = decimalText((r + s * 37) % kCount * 100LL);
    }
    const std::string text = particleScene(rows);
    EXPECT_EQ(loadAndSave(text), text);
}

// Six-decimal texts of the float just below 20, 10, 60 and 30 settle: the
// first save writes them in the writer's form, and what it wrote is saved
// again unchanged.
TEST_F(HundredthsSaved, OldSixDecimalTextsSettle) {
    const char* const numbers[] = {"19.999998", "9.999999", "59.999996", "29.999998"};
    std::vector<std::string> row(kSlots);
    for (int s = 0; s < kSlots; s++) row[s] = numbers[s % 4];
    tark::Root s = newSession();
    ASSERT_EQ(loadInto(s, particleScene({row})), Val(0)) << machine().logText();
    expectRoundTrip(s);
}

// Typed numbers come back in the writer's form with the same value.
TEST_F(HundredthsSaved, TypedNumbersComeBackInTheWritersForm) {
    std::vector<std::string> typed(kSlots), expected(kSlots);
    const char* const numbers[] = {"20", "10", "60", "30", "12.34", ".5", "-7", "0.07"};
    for (int s = 0; s < kSlots; s++) {
        typed[s] = numbers[s % 8];
        expected[s] = decimalText(static_cast<long long>(std::stod(typed[s]) * 100.0 +
                                                         (typed[s][0] == '-' ? -0.5 : 0.5)));
    }
    EXPECT_EQ(loadAndSave(particleScene({typed})), particleScene({expected}));
}

}  // namespace

namespace {

using tark::Val;

// A value a float holds is kept however large (1e39 hundredths is 1e37)
// and comes back, written whole; one it cannot hold (1e41) fails its line,
// whichever slot it stands in, with a line naming it, and the block makes
// nothing of that line.
TEST_F(HundredthsSaved, ValuesBeyondTheFloatRangeFailTheirLine) {
    const std::vector<std::string> large(kSlots, "1e39"), negative(kSlots, "-1e39");
    tark::Root first = newSession();
    ASSERT_EQ(loadInto(first, particleScene({large, negative})), Val(0)) << machine().logText();
    const Session* s = session(first);
    ASSERT_EQ(s->particleTypes.count, 2);
    EXPECT_EQ(s->particleTypes[0]->life, 1e37f);
    EXPECT_EQ(s->particleTypes[1]->rate, -1e37f);
    EXPECT_EQ(s->effects[1]->vectorA.z, 1e37f);  // -1e39, z reversed
    const std::string saved = saveScene(first);
    EXPECT_EQ(saved.find("inf"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("e+"), std::string::npos) << saved;
    tark::Root second = newSession();
    ASSERT_EQ(loadInto(second, saved), Val(0)) << machine().logText();
    EXPECT_EQ(session(second)->particleTypes[0]->life, 1e37f);
    EXPECT_EQ(saveScene(second), saved);

    std::vector<std::string> row(kSlots, "1.000000");
    for (int slot = 0; slot < kSlots; slot++) {
        SCOPED_TRACE(slot);
        row[slot] = slot == kEmitterLife ? "1e41" : slot % 2 ? "-1e41" : "1e41";
        tark::Root fresh = newSession();
        machine().clearLog();
        EXPECT_EQ(loadInto(fresh, particleScene({row})), Val(-1));
        EXPECT_NE(machine().logText().find(
                      "number beyond the float range - M3DreadNumber : " + row[slot] + "\n"),
                  std::string::npos)
            << machine().logText();
        const Session* f = session(fresh);
        // No object holds an infinity.
        for (const ParticleType* t : f->particleTypes) {
            for (float v : {t->life, t->rate, t->weight, t->polarity})
                EXPECT_TRUE(std::isfinite(v));
            for (const ParticleKey& k : t->sizeKeys) EXPECT_TRUE(std::isfinite(k.value));
            for (const ParticleKey& k : t->spinKeys) EXPECT_TRUE(std::isfinite(k.value));
        }
        for (const ParticleEffect* e : f->effects) EXPECT_TRUE(std::isfinite(e->vectorA.x));
        row[slot] = "1.000000";
    }
}

// The particle natives take a script's float of hundredths as the decimal
// the script wrote: whole numbers and hundredths set through every native
// that takes them are answered by the getters as given, and saved so.
class HundredthsOfNatives : public WriterTest {
protected:
    HundredthsOfNatives()
        : WriterTest(testing_support::FixtureSession::Software, {.stress = false}) {}
};

TEST_F(HundredthsOfNatives, AreAnsweredAndSavedAsGiven) {
    struct Value {
        float given;       // as the script holds it
        std::string text;  // as the text writes it
        float spin;        // spin keys are whole hundredths
        std::string spinText;
    };
    std::vector<Value> values;
    auto add = [&values](long long hundredths) {
        const float typed = static_cast<float>(static_cast<double>(hundredths) / 100.0);
        const float whole = static_cast<float>(hundredths / 100);
        values.push_back({tark::FloatOf(tark::FloatValue(typed)), decimalText(hundredths), whole,
                          decimalText(hundredths / 100 * 100)});
    };
    for (long long n = 1; n <= 1000; n++) add(n * 100);
    for (long long n = 1; n <= 999; n++) add(n);

    const Val s = Val::word(s3d_.word());
    const tark::Root shape = call("M3createTopo", {s}).value;
    // Unnamed, each is written as "_" and its serial id.
    Session* engine = session(s3d_);
    auto standIn = [](const NamedObject* o) { return "_" + std::to_string(o->serialId); };
    const std::string shapeName = standIn(engine->topologies[0]);
    std::string types, effects, emitters;
    for (const Value& v : values) {
        SCOPED_TRACE(v.text);
        const Val g(v.given), three = Val::tuple({g, g, g});
        // Made with one value, set to it again: the getters answer it both times.
        const tark::Root type =
            call("M3createParticle", {s, Val::word(shape.word()), 0, g, g, g, g, g, g}).value;
        const Val t = Val::word(type.word()),
                  answered = Val::tuple({Val::word(shape.word()), 0, g, g, g, g, g, g});
        EXPECT_EQ(answer("M3getParticle", {s, t}), answered);
        EXPECT_EQ(answer("M3setParticle", {s, t, Val(), Val(), g, g, g, g, g, g}), Val(0));
        EXPECT_EQ(answer("M3getParticle", {s, t}), answered);
        const Val keys = Val::list({Val::tuple({g, 0.0f}), Val::tuple({g, 100.0f})});
        EXPECT_EQ(answer("M3setParticleSizes", {s, t, keys}), Val(2));
        EXPECT_EQ(answer("M3getParticleSizes", {s, t}), keys);
        EXPECT_EQ(answer("M3setParticleSpins", {s, t, keys}), Val(2));
        EXPECT_EQ(answer("M3getParticleSpins", {s, t}),
                  Val::list({Val::tuple({v.spin, 0.0f}), Val::tuple({v.spin, 100.0f})}));
        types += "particle " + standIn(engine->particleTypes[engine->particleTypes.count - 1]) +
                 " {\n\tlife " + v.text + "\n\trate " + v.text + "\n\tweight " + v.text +
                 "\n\tsize " + v.text + "\n\tspin " + v.spinText + "\n\tpolarity " + v.text +
                 "\n\ttopo " + shapeName + "\n\ttsize " + v.text + " 0.000000\n\ttsize " + v.text +
                 " 100.000000\n\ttspin " + v.spinText + " 0.000000\n\ttspin " + v.spinText +
                 " 100.000000\n\ttcolor ffffffff 0.000000\n\ttcolor ff 100.000000\n}\n";

        const tark::Root effect = call("M3createEffect", {s, 1, three, three, three}).value;
        const Val e = Val::word(effect.word()), effectAnswer = Val::tuple({1, three, three, three});
        EXPECT_EQ(answer("M3getEffect", {s, e}), effectAnswer);
        EXPECT_EQ(answer("M3setEffect", {s, e, Val(), three, three, three}), Val(0));
        EXPECT_EQ(answer("M3getEffect", {s, e}), effectAnswer);
        const std::string vector = " " + v.text + " " + v.text + " " + v.text + "\n";
        effects += "effect " + standIn(engine->effects[engine->effects.count - 1]) +
                   " {\n\ttype constant\n\tvectorA" + vector + "\tvectorB" + vector + "\tvectorC" +
                   vector + "}\n";

        const Val volume = Val::tuple({3, three, three});
        const tark::Root emitter = call("M3createEmitter", {s, 0, g, volume}).value;
        const Val m = Val::word(emitter.word()), emitterAnswer = Val::tuple({0, g, volume});
        EXPECT_EQ(answer("M3getEmitter", {s, m}), emitterAnswer);
        EXPECT_EQ(answer("M3setEmitter", {s, m, Val(), g, volume}), Val(0));
        EXPECT_EQ(answer("M3getEmitter", {s, m}), emitterAnswer);
        emitters += "emitter  {\n 0 0 0  0 0 0 100\n\tmask 0\n\tlife " + v.text +
                    "\n\tvolume plan\n\tvectorA" + vector + "\tvectorB" + vector + "}\n";
        if (HasFailure()) return;
    }
    EXPECT_TRUE(saveScene(s3d_) == "topo " + shapeName + " {\n}\n" + types + effects + emitters);
}

}  // namespace
