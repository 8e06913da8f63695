// Numbers natives set, saved and read into a fresh session: the second save
// is the same text, and every getter answers what it answered of the
// original, floats to the bit. Vertices set as floats were written as
// 7.150000 and read back as 7.150001 once, a unit off in the last place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestgl/m3d/natives/scene_answers_support.h"
#include "m3d/m3d_lines.h"
#include "m3d/m3d_numbers.h"
#include "scene/mesh_node.h"
#include "scene/topology.h"
#include "support/paths_support.h"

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
        {"random floats through the F setters, held to the bit",
         [&] {
             std::uint32_t state = 7;
             auto random = [&state] {
                 state = state * 1664525u + 1013904223u;
                 // Signs and mantissas at random, from 2^-20 to 2^30.
                 const std::uint32_t exponent = 107 + (state >> 8) % 51;
                 state = state * 1664525u + 1013904223u;
                 const std::uint32_t bits =
                     (state & 0x80000000u) | exponent << 23 | (state >> 4 & 0x7fffffu);
                 float f;
                 std::memcpy(&f, &bits, sizeof f);
                 return f;
             };
             const Root t = make("M3createTopo");
             for (int i = 0; i < 300; i++) {
                 call("M3topoAddVertexF", {S(), H(t), Val::tuple({random(), random(), random()})});
             }
             rename(make("M3createMesh", {H(t)}), "mesh");
             for (int i = 0; i < 60; i++) {
                 const Root shell = make("M3createShell");
                 rename(shell, "r" + std::to_string(i));
                 call("M3setObjVecF", {S(), H(shell), Val::tuple({random(), random(), random()})});
                 call("M3setObjAngF", {S(), H(shell), Val::tuple({random(), random(), random()})});
                 call("M3setObjScaleF", {S(), H(shell), std::fabs(random())});
             }
         },
         [&](const Root& s, const auto& named) {
             // The floats the scene holds, as bits.
             std::string out;
             auto bits = [&out](float f) {
                 std::uint32_t b;
                 std::memcpy(&b, &f, sizeof b);
                 out += std::to_string(b) + " ";
             };
             const auto* mesh = reinterpret_cast<const MeshNode*>(
                 machine().fetch(tark::HandleOf(named("mesh").ref()), 0));
             for (const Vertex& v : mesh->activeTopology->vertices) {
                 bits(v.position.x);
                 bits(v.position.y);
                 bits(v.position.z);
             }
             out += "\n";
             for (int i = 0; i < 60; i++) {
                 const auto* n = reinterpret_cast<const SceneNode*>(machine().fetch(
                     tark::HandleOf(named(("r" + std::to_string(i)).c_str()).ref()), 0));
                 const NodeTransform& t = n->transform;
                 for (float f : {t.position.x, t.position.y, t.position.z, t.angles.x, t.angles.y,
                                 t.angles.z, t.scale}) {
                     bits(f);
                 }
                 out += "\n";
             }
             (void)s;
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

// The decimal numbers of a text, each as its value's plainest form ("+5",
// "5.000000" and "05" are "5"; "-0" is "0"), counted: comments and
// hexadecimal colours aside.
std::map<std::string, int> numbersOf(const std::string& text) {
    std::map<std::string, int> numbers;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream tokens(line);
        std::string t;
        while (tokens >> t) {
            if (t[0] == '#') break;
            std::size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
            const std::size_t digits = t.find_first_not_of("0123456789.", i);
            if (digits != std::string::npos || t.find('.') != t.rfind('.') || t.size() == i ||
                t == ".") {
                continue;
            }
            const bool negative = t[0] == '-';
            std::string whole = t.substr(i, t.find('.') - i), part;
            if (t.find('.') != std::string::npos) part = t.substr(t.find('.') + 1);
            whole.erase(0, whole.find_first_not_of('0'));
            part.erase(part.find_last_not_of('0') + 1);
            if (whole.empty()) whole = "0";
            std::string plain = whole + (part.empty() ? "" : "." + part);
            if (negative && plain != "0") plain = "-" + plain;
            numbers[plain]++;
        }
    }
    return numbers;
}

// A hand-written file of some five hundred numbers in every kind of block,
// and every scene of examples/: a save finds each number as the file wrote
// it, and the text saved again after a load is the same.
TEST_F(SavedNumbers, FilesComeBackAsWritten) {
    const std::string dir = testing_support::SourceDir();
    const std::string files[] = {dir + "/tests/kestgl/m3d/natives/texts/numbers.m3d",
                                 dir + "/examples/yard/yard.m3d"};
    // The package holding the textures both name.
    machine().setEnvText("FirstPack", dir + "/examples/yard");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        s3d_ = newSession();
        ASSERT_EQ(loadInto(s3d_, text), Val(0)) << machine().logText();
        std::string saved;
        for (const Material* m : session(s3d_)->materials) saved += saveMaterial(s3d_, m);
        const std::string scene = saveScene(s3d_);
        saved += scene;
        const std::map<std::string, int> written = numbersOf(text), back = numbersOf(saved);
        int numbers = 0;
        for (const auto& [number, count] : written) {
            numbers += count;
            const auto found = back.find(number);
            EXPECT_GE(found == back.end() ? 0 : found->second, count) << number << "\n" << saved;
        }
        EXPECT_GT(numbers, 150);
        EXPECT_EQ(saveScene(reload(s3d_, scene)), scene);
    }
}

// Any finite float, written as a length of either layout, reads back to
// itself in the fewest decimals that do (six at least where Fixed).
TEST(WrittenLengths, ReadBackInTheFewestDecimals) {
    std::uint32_t state = 99;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    int failures = 0;
    for (int i = 0; i < 40000 && failures < 5; i++) {
        std::uint32_t bits = next() % 0x7f800000u;  // every finite binade
        if (next() % 2) bits |= 0x80000000u;
        float x;
        std::memcpy(&x, &bits, sizeof x);
        for (M3dLayout layout : {M3dLayout::Fixed, M3dLayout::Whole}) {
            char written[kM3dLongestNumber + 1];
            bool unheld = false;
            written[M3DformatLength(written, x, 100.0f, layout, &unheld)] = '\0';
            const float back = M3DtokenLength(written, 100.0f);
            std::uint32_t backBits;
            std::memcpy(&backBits, &back, sizeof back);
            const char* point = std::strchr(written, '.');
            const int decimals = point ? static_cast<int>(std::strlen(point + 1)) : 0;
            const int least = layout == M3dLayout::Fixed ? 6 : 0;
            // One fewer decimal, as printf rounds the exact value to it.
            char shorter[kM3dLongestNumber] = "";
            if (decimals > least) {
                std::snprintf(shorter, sizeof shorter, "%.*f", decimals - 1,
                              static_cast<double>(x) * 100.0);
            }
            const bool held = backBits == bits || (layout == M3dLayout::Whole && back == x);
            const bool ok = !unheld && held && decimals >= least &&
                            (decimals == least || M3DtokenLength(shorter, 100.0f) != x);
            if (!ok) {
                ADD_FAILURE() << x << " written " << written << ", read back as " << back;
                failures++;
            }
        }
    }
}

}  // namespace
