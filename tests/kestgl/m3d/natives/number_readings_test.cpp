// How the numbers of a text read, through M3loadString: each float field
// holds its number, scaled as the field says, rounded once to the nearest
// float. The expected floats were worked out in exact rational arithmetic
// (token / 100 to the nearest float; an angle's double x 360 / 65536 to the
// nearest float), apart from the reader; a value no float holds refuses
// its line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "kestgl/m3d/natives/scene_answers_support.h"
#include "particles/particle_effect.h"
#include "scene/scene_node.h"
#include "scene/topology.h"

// Named, not anonymous: the unity build joins this file with its neighbours.
namespace number_readings {

using tark::Root;
using tark::Val;

constexpr float kRefused = NAN;

struct Reading {
    const char* token;
    float hundredths;  // a length at the natives' scale, a value in hundredths
    float angle;       // a header angle, 65536ths of a turn as degrees
};

const Reading kReadings[] = {
    // whole
    {"0", 0.0f, 0.0f},
    {"-20", -0x1.99999ap-3f, -0x1.c2p-4f},
    {"60", 0x1.333334p-1f, 0x1.518p-2f},
    {"10", 0x1.99999ap-4f, 0x1.c2p-5f},
    {"271", 0x1.5ae148p+1f, 0x1.7d18p+0f},
    {"16777216", 0x1.47ae14p+17f, 0x1.68p+16f},
    {"123456789", 0x1.2d687ep+20f, 0x1.4b230cp+19f},
    // halves
    {"0.5", 0x1.47ae14p-8f, 0x1.68p-9f},
    {"2.5", 0x1.99999ap-6f, 0x1.c2p-7f},
    {"-0.5", -0x1.47ae14p-8f, -0x1.68p-9f},
    {"-7.5", -0x1.333334p-4f, -0x1.518p-5f},
    {"1000.5", 0x1.4028f6p+3f, 0x1.5fbdp+2f},
    // two and three decimals
    {"7.15", 0x1.24dd3p-4f, 0x1.41cp-5f},
    {"-6.32", -0x1.02dep-4f, -0x1.1c6666p-5f},
    {"99.99", 0x1.fff2e4p-1f, 0x1.1938ccp-1f},
    {"2937.91", 0x1.d610ccp+4f, 0x1.0236fap+4f},
    {"0.07", 0x1.6f0068p-11f, 0x1.933334p-12f},
    {"12345.67", 0x1.edd3aap+6f, 0x1.0f4464p+6f},
    {"1.005", 0x1.495182p-7f, 0x1.69ccccp-8f},
    {"-0.125", -0x1.47ae14p-10f, -0x1.68p-11f},
    {"3.333", 0x1.110a14p-5f, 0x1.2bf852p-6f},
    // signs
    {"+5", 0x1.99999ap-5f, 0x1.c2p-6f},
    {"-0", -0.0f, -0.0f},
    {"-0.0", -0.0f, -0.0f},
    {"+0.25", 0x1.47ae14p-9f, 0x1.68p-10f},
    // exponents
    {"3e1", 0x1.333334p-2f, 0x1.518p-3f},
    {"2.5E2", 0x1.4p+1f, 0x1.5f9p+0f},
    {"-7.5e+1", -0x1.8p-1f, -0x1.a5ep-2f},
    {"1e-2", 0x1.a36e2ep-14f, 0x1.ccccccp-15f},
    {"5e-3", 0x1.a36e2ep-15f, 0x1.ccccccp-16f},
    {"3e1e2", 0x1.333334p-2f, 0x1.518p-3f},
    // trailing bytes
    {"12abc", 0x1.eb851ep-4f, 0x1.0ep-4f},
    {"-7.5x", -0x1.333334p-4f, -0x1.518p-5f},
    {"25%", 0x1p-2f, 0x1.194p-3f},
    {"4.", 0x1.47ae14p-5f, 0x1.68p-6f},
    {".5", 0x1.47ae14p-8f, 0x1.68p-9f},
    {"1.5.3", 0x1.eb851ep-7f, 0x1.0ep-7f},
    {"8e", 0x1.47ae14p-4f, 0x1.68p-5f},
    {"8e+", 0x1.47ae14p-4f, 0x1.68p-5f},
    // no number
    {"-", 0.0f, 0.0f},
    {".", 0.0f, 0.0f},
    {"e5", 0.0f, 0.0f},
    {"abc", 0.0f, 0.0f},
    {"+.", 0.0f, 0.0f},
    {"-e3", 0.0f, 0.0f},
    // huge
    {"1e39", 0x1.e17b84p+122f, 0x1.087c7ap+122f},
    {"3.4e40", 0x1.ff933cp+127f, 0x1.190442p+127f},
    {"-3.4e40", -0x1.ff933cp+127f, -0x1.190442p+127f},
    {"3.5e40", kRefused, 0x1.214824p+127f},
    {"1e41", kRefused, kRefused},
    {"-1e41", kRefused, kRefused},
    {"1e400", kRefused, kRefused},
    {"123456789012345678901234567890", 0x1.fe9af6p+89f, 0x1.187bep+89f},
    // tiny
    {"1e-40", 0x1.65p-140f, 0x1.88p-141f},
    {"7e-44", 0.0f, 0.0f},
    {"7.1e-44", 0x1p-149f, 0.0f},
    {"-1e-47", -0.0f, -0.0f},
    {"1e-400", 0.0f, 0.0f},
    {"0.1000000000000000000000000000000000000001", 0x1.0624dep-10f, 0x1.2p-11f},
    // k x 2^64
    {"18446744073709551616", 0x1.47ae14p+57f, 0x1.68p+56f},
    {"36893488147419103232", 0x1.47ae14p+58f, 0x1.68p+57f},
    {"184467440737095516160", 0x1.99999ap+60f, 0x1.c2p+59f},
    {"18446744073709551617", 0x1.47ae14p+57f, 0x1.68p+56f},
    {"-18446744073709551616", -0x1.47ae14p+57f, -0x1.68p+56f},
};

class NumberReadings : public SceneAnswersTest {
protected:
    NumberReadings()
        : SceneAnswersTest(testing_support::FixtureSession::Software, {.stress = false}) {}

    // Loads the text into a fresh session: whether the load took every line.
    bool loadFresh(const std::string& text) {
        s3d_ = newSession();
        machine().clearLog();
        const Val answered = answer("M3loadString", {S(), text, Val()});
        EXPECT_TRUE(answered == Val(0) || answered == Val(-1)) << answered.str();
        return answered == Val(0);
    }
    template <class T>
    T* first() {
        return static_cast<T*>(session()->worldRoot->firstChild);
    }
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(NumberReadings, EveryFieldHoldsItsNumberRoundedOnce) {
    for (const Reading& r : kReadings) {
        SCOPED_TRACE(r.token);
        const std::string t = r.token;
        const std::string refusal =
            std::string("number beyond the float range - M3DreadNumber : ") + r.token + "\n";
        struct Field {
            const char* what;
            std::string text;
            float expected;
            std::function<float()> held;
        };
        const Field fields[] = {
            {"a header's x", "shell c {\n" + t + " 0 0 0 0 0\n}\n", r.hundredths,
             [&] { return first<SceneNode>()->transform.position.x; }},
            {"a header's angle", "shell c {\n0 0 0 " + t + " 0 0\n}\n", r.angle,
             [&] { return first<SceneNode>()->transform.angles.y; }},
            {"a vertex", "topo v {\n" + t + " 0 0\n}\n", r.hundredths,
             [&] { return session()->topologies[0]->vertices[0].position.x; }},
            {"an effect's vector",
             "effect e {\ntype plancoll\nvectorA " + t + " 0 0\nvectorB 0 0 0\nvectorC 0 0 0\n}\n",
             r.hundredths, [&] { return session()->effects[0]->vectorA.x; }},
        };
        for (const Field& f : fields) {
            SCOPED_TRACE(f.what);
            const bool refused = std::isnan(f.expected);
            EXPECT_EQ(loadFresh(f.text), !refused) << machine().logText();
            const bool logged = machine().logText().find(refusal) != std::string::npos;
            EXPECT_EQ(logged, refused) << machine().logText();
            if (refused) continue;
            const float held = f.held();
            EXPECT_TRUE(sameBits(held, f.expected))
                << std::hexfloat << held << " for " << f.expected;
        }
    }
}

// The answers of the natives over numbers read from a text.
TEST_F(NumberReadings, NativesAnswerTheNumbersAsWritten) {
    ASSERT_TRUE(
        loadFresh("material m {\ncolor ff0000\n}\ntopo t {\n-20 60 10\n0 0 0\n1 0 0\nm\n0 1 2\n}\n"
                  "shell top {\n-20 60 -10 0 0 0\n}\n"));
    EXPECT_EQ(answer("M3listOfVerticesF", {S(), answer("M3getTopo", {S(), "t"})}),
              Val::list({Val::tuple({-20.0f, 60.0f, 10.0f}), Val::tuple({0.0f, 0.0f, 0.0f}),
                         Val::tuple({1.0f, 0.0f, 0.0f})}));
    EXPECT_EQ(answer("M3getObjVecF", {S(), answer("M3getObj", {S(), "top"})}),
              Val::tuple({-20.0f, 60.0f, -10.0f}));

    // Trailing bytes, a second exponent, tokens with no number.
    ASSERT_TRUE(loadFresh("shell c {\n12abc -7.5x 3e1e2 - . e5 25%\n}\n"));
    EXPECT_EQ(answer("M3getObjVecF", {S(), answer("M3getObj", {S(), "c"})}),
              Val::tuple({12.0f, -7.5f, 30.0f}));

    // Depths of half hundredths: 0.005, 0.025 and -0.005, x 100 rounded
    // half up.
    ASSERT_TRUE(loadFresh("camera c {\n0 0 0 0 0 0\n320 240 161 121\n0.5 2.5 -0.5\n}\n"));
    const Val depths = answer("M3getCamera", {S(), answer("M3getObj", {S(), "c"})});
    ASSERT_EQ(depths.kind(), Val::Kind::Tuple) << depths.str();
    EXPECT_EQ(depths.items().at(2), Val::tuple({1, 3, 0}));

    // A pick of a square 2.5 hundredths in front of the camera.
    ASSERT_TRUE(
        loadFresh("material m {\ncolor ff0000\ntype NOLIGHT\n}\n"
                  "shell w {\n0 0 0 0 0 0\n"
                  "camera eye {\n0 0 0 0 0 0\n32 32 32 32\n1 5000 4000\n}\n"
                  "mesh sq {\n0 0 2.5 0 0 0\n-100 -100 0\n100 -100 0\n100 100 0\n"
                  "-100 100 0\nm\n0 0 0 1 255 0 2 255 255 3 0 255\n}\n}\n"));
    const Val pick = answer("MX3renderInfo", {S(), answer("M3getObj", {S(), "eye"}), 0, 0});
    ASSERT_EQ(pick.kind(), Val::Kind::Tuple) << pick.str();
    EXPECT_EQ(pick.items().at(4), Val(3));
}

}  // namespace number_readings
