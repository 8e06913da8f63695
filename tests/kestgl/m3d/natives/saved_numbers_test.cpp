// Numbers natives set, saved and read into a fresh session: the second save
// is the same text, and every getter answers what it answered of the
// original, floats to the bit. Vertices set as floats were written as
// 7.150000 and read back as 7.150001 once, a unit off in the last place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestgl/m3d/natives/scene_answers_support.h"
#include "m3d/m3d_lines.h"

namespace {

using tark::Root;
using tark::Val;

class SavedNumbers : public SceneAnswersTest {
protected:
    // Hundreds of meshes: collecting on every allocation would cost the
    // square of their number.
    SavedNumbers()
        : SceneAnswersTest(testing_support::FixtureSession::Software, {.stress = false}) {}
    // A getter's answer of a session as text, a handle as the object it holds.
    std::string text(const Root& s, const char* native, std::vector<Val> args) {
        return answerText(s, native, std::move(args));
    }
    // What the getters answer of the named objects of a session.
    using Getters =
        std::function<std::string(const Root& s, const std::function<Val(const char*)>&)>;
    std::string answers(const Root& s, const Getters& getters) {
        return getters(s, [&](const char* named) {
            return Val::word(call("M3getObj", {H(s), named}).word());
        });
    }
};

// Numbers of at most two decimals across the range of a scene, as a
// script's text gives them, some whole.
std::vector<float> someFloats() {
    // 2937.91 is held as a float that, made a length and written, reads as
    // the float next to it.
    std::vector<float> v = {7.15f,  -6.32f, 1.0f,     0.0f,    -0.01f,    0.07f,   10.0f,
                            99.99f, 100.0f, -163.84f, 1000.5f, 12345.67f, 2937.91f};
    auto add = [&v](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "%d.%02d", i / 100, std::abs(i % 100));
        v.push_back(i < 0 ? -std::strtof(text + 1, nullptr) : std::strtof(text, nullptr));
    };
    for (int i = -30000; i <= 30000; i += 737) add(i);
    for (int i = -3000000; i <= 3000000; i += 7919) add(i);
    return v;
}

TEST_F(SavedNumbers, ComeBackAsNativesSetThem) {
    struct Case {
        const char* what;
        std::function<void()> build;
        Getters getters;
    };
    const std::vector<float> floats = someFloats();
    const Case cases[] = {
        {"vertices, of floats and of integers",
         [&] {
             // Both sets of coordinates are written for a material of two
             // textures, which a text gives (no native makes a texture
             // without its file).
             ASSERT_EQ(loadInto(s3d_, "material m {\ntexture a.png\ntexturebis b.png 0.5\n}\n"),
                       Val(0));
             const Root m = make("M3getMat", {"m"});
             const Root t = make("M3createTopo");
             EXPECT_EQ(answer("M3topoAddVertexF", {S(), H(t), Val::tuple({7.15f, -6.32f, 1.0f})}),
                       Val(0));
             for (std::size_t i = 0; i + 2 < floats.size(); i++) {
                 call("M3topoAddVertexF",
                      {S(), H(t), Val::tuple({floats[i], floats[i + 1], floats[i + 2]})});
                 const int n = static_cast<int>(i) * 37 - 2000;
                 call("M3topoAddVertex", {S(), H(t), Val::tuple({n, -n / 3, n % 101})});
             }
             const Val uv1 =
                 Val::tuple({Val::tuple({0, 255}), Val::tuple({128, 7}), Val::tuple({254, 1})});
             const Val uv2 =
                 Val::tuple({Val::tuple({3, -1}), Val::tuple({300, 99}), Val::tuple({17, 250})});
             EXPECT_EQ(answer("M3topoAddFace", {S(), H(t), Val::tuple({0, 1, 2}), uv1, uv2, H(m)}),
                       Val(0));
             EXPECT_EQ(answer("M3topoSetColorVertex", {S(), H(t), 0, 1, 0x123456}), Val(0));
             EXPECT_EQ(answer("M3topoSetColorVertex", {S(), H(t), 1, 2, 0xfedcba}), Val(0));
             rename(make("M3createMesh", {H(t)}), "mesh");
         },
         [&](const Root& s, const auto& named) {
             std::string out;
             const Val t = answer("M3meshGetTopology", {H(s), named("mesh")});
             for (int i = 0; i < 1000; i++) {
                 if (answer("M3topoGetVertex", {H(s), t, i}).isNil()) break;
                 out += text(s, "M3topoGetVertexF", {t, i}) + text(s, "M3topoGetVertex", {t, i}) +
                        text(s, "M3topoGetColorVertex", {t, i, 1}) +
                        text(s, "M3topoGetColorVertex", {t, i, 2});
             }
             for (int set : {1, 2}) {
                 out += text(s, "M3getFaceTexCoordF", {t, 0, set}) +
                        text(s, "M3getFaceTexCoord", {t, 0, set});
             }
             return out + text(s, "M3getRadiusF", {named("mesh")});
         }},
        {"positions, angles and scales of nodes",
         [&] {
             for (int i = 0; i < 40; i++) {
                 const Root shell = make("M3createShell");
                 rename(shell, "s" + std::to_string(i));
                 call("M3setObjVec",
                      {S(), H(shell), Val::tuple({i * 997 - 20000, i * 3 - 60, -i})});
                 call("M3setObjAng", {S(), H(shell), Val::tuple({i * 1601, -i * 77, i * 9000})});
                 call("M3setObjScale", {S(), H(shell), 1 + i * 13});
             }
         },
         [&](const Root& s, const auto& named) {
             std::string out;
             for (int i = 0; i < 40; i++) {
                 const Val shell = named(("s" + std::to_string(i)).c_str());
                 out += text(s, "M3getObjVecF", {shell}) + text(s, "M3getObjAngF", {shell}) +
                        text(s, "M3getObjScaleF", {shell});
                 call("M3calcMat", {H(s), shell});
                 out += text(s, "M3getObjMatrixRenderF", {shell}) +
                        text(s, "M3getObjVecRenderF", {shell});
             }
             return out;
         }},
        {"lights and collision volumes",
         [&] {
             rename(make("M3createLight", {3, 17, 40, 12345, 0, 0}), "grey");
             rename(make("M3createColorLight", {2, 0x102030, 0x405060, 0x708090, 45, 37, 3}),
                  "colour");
             rename(make("M3createSphere", {1234}), "ball");
             rename(make("M3createObb", {Val::tuple({10, 333, 7001})}), "box");
         },
         [&](const Root& s, const auto& named) {
             return text(s, "M3getLight", {named("grey")}) +
                    text(s, "M3getColorLight", {named("colour")}) +
                    text(s, "M3firstRadius", {named("ball")}) +
                    text(s, "M3firstRadius", {named("box")});
         }},
        {"the lengths of vertices, each seen in the radius of its own mesh",
         [&] {
             // A getter answers a length x 100 in single precision, which two
             // lengths may share; the radius, of a vertex off the axes, tells
             // them apart.
             const Root m = make("M3createMaterial", {"m"});
             for (std::size_t i = 0; i < floats.size(); i++) {
                 const Root t = make("M3createTopo");
                 call("M3topoAddVertexF", {S(), H(t), Val::tuple({floats[i], floats[i], 1.0f})});
                 rename(make("M3createMesh", {H(t)}), "v" + std::to_string(i));
             }
         },
         [&](const Root& s, const auto& named) {
             std::string out;
             for (std::size_t i = 0; i < floats.size(); i++)
                 out += text(s, "M3getRadiusF", {named(("v" + std::to_string(i)).c_str())});
             return out;
         }},
        {"particle values, key times and emitters",
         [&] {
             const Root shape = make("M3createTopo");
             rename(shape, "shape");
             const Root type = make("M3createParticle",
                                    {H(shape), 1, 15.37f, 250.5f, 3.01f, 120.0f, 7.15f, -6.32f});
             rename(type, "type");
             call("M3setParticleSizes",
                  {S(), H(type),
                   Val::list({Val::tuple({7.15f, 0.0f}), Val::tuple({-6.32f, 7.15f}),
                              Val::tuple({1.0f, 33.33f})})});
             // A lone key keeps its time too: it was written as the first
             // key's line alone, which the reader makes a key at 0.
             call("M3setParticleSpins", {S(), H(type), Val::list({Val::tuple({700.0f, 7.15f})})});
             call("M3setParticleColors",
                  {S(), H(type),
                   Val::list({Val::tuple({answer("make_rgba", {10, 20, 30, 40}), 33.33f})})});
             const Root e =
                 make("M3createEmitter", {1, 300.07f,
                                          Val::tuple({2, Val::tuple({7.15f, -6.32f, 1.0f}),
                                                      Val::tuple({0.01f, 99.99f, -0.07f})})});
             rename(e, "emitter");
             call("M3linkParticleList", {S(), H(e), Val::list({H(type)})});
         },
         [&](const Root& s, const auto& named) {
             const Val type =
                 answer("M3getLinkedParticleList", {H(s), named("emitter")}).items()[0];
             return text(s, "M3getParticle", {type}) + text(s, "M3getParticleSizes", {type}) +
                    text(s, "M3getParticleSpins", {type}) + text(s, "M3getParticleColors", {type}) +
                    text(s, "M3getEmitter", {named("emitter")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s3d_ = newSession();
        c.build();
        const std::string saved = saveScene(s3d_);
        const Root back = reload(s3d_, saved);
        EXPECT_EQ(saveScene(back), saved);
        // Line by line: a getter's answer a line.
        std::istringstream got(answers(back, c.getters)), made(answers(s3d_, c.getters));
        std::string line, expected;
        int lines = 0;
        while (std::getline(made, expected)) {
            std::getline(got, line);
            EXPECT_EQ(line, expected);
            lines++;
        }
        EXPECT_GT(lines, 0);
    }
}

// What the writer writes of any length reads back to a value it writes the
// same way again, whatever the float: six places of a value x 100, or a
// whole number.
TEST(WrittenLengths, ReadBackToWhatIsWrittenAgain) {
    std::uint32_t state = 99;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 5; i++) {
        // Floats of every binade from about 7.6e-6 to 1e6 (0x49800000 is
        // 2^20), of both signs.
        std::uint32_t bits = 0x37000000u + next() % (0x49800000u - 0x37000000u);
        if (next() % 2) bits |= 0x80000000u;
        float x;
        std::memcpy(&x, &bits, sizeof x);
        char written[64], again[64];
        std::snprintf(written, sizeof written, "%f", static_cast<double>(x * 100.0f));
        std::snprintf(again, sizeof again, "%f",
                      static_cast<double>(M3DtokenLength(written, 100.0f) * 100.0f));
        if (std::strcmp(written, again) != 0) {
            ADD_FAILURE() << x << " written " << written << ", again " << again;
            failures++;
        }
    }
}

}  // namespace
