// A scene read from a file (block reads) gives the same session, answers and
// error lines as the same text given as a script string (read a line at a
// time), for the sample yard and for texts of every line and number form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "handles/session_args.h"
#include "host/log.h"
#include "scene/material.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "support/module_support.h"
#include "support/paths_support.h"

namespace {

using tark::Val;

// Writes the float's 32 raw bits in hex, so two dumps agree only when the values are identical to
// the last bit: 0 and -0 give 0 and 80000000, where decimal output would round to six digits. The
// stream goes back to decimal because the callers print counts and indices to it.
void bits(std::ostream& o, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    o << std::hex << u << std::dec << ' ';
}

void vec(std::ostream& o, const KVector3& v) {
    bits(o, v.x);
    bits(o, v.y);
    bits(o, v.z);
}

// Walks siblings in the loop and children by recursion, one space deeper per level, so the indent
// records who is whose child. A null node writes nothing.
void dumpTree(std::ostream& o, const TreeNode* n, int depth) {
    for (; n; n = n->next) {
        o << std::string(depth, ' ') << n->name << " type " << n->type;
        // A node that is no SceneNode has no transform or ranges to show and gives its name and
        // type only.
        if (auto* s = dynamic_cast<const SceneNode*>(n)) {
            o << " at ";
            vec(o, s->transform.position);
            vec(o, s->transform.angles);
            bits(o, s->transform.scale);
            bits(o, s->nearRangeSquared);
            bits(o, s->farRangeSquared);
        }
        o << '\n';
        dumpTree(o, n->firstChild, depth + 1);
    }
}

// Everything the reader sets that a later step could show.
std::string dump(const Session* s) {
    std::ostringstream o;
    dumpTree(o, s->worldRoot, 0);
    for (const Material* m : s->materials) {
        o << "material " << m->name << ' ' << m->flags << ' ' << m->colour1 << ' '
          << m->transparency << '\n';
    }
    for (const Topology* t : s->topologies) {
        o << "topo " << t->name << ' ' << t->vertexCount << ' ' << t->faceCount << ' '
          << int(t->parentLinked) << '\n';
        for (const Vertex& v : t->vertices) {
            vec(o, v.position);
            vec(o, v.colour1);
            vec(o, v.colour2);
            o << '\n';
        }
        for (const Face& f : t->faces) {
            // A face without a material is written as "-", which keeps the columns in place.
            o << (f.material ? f.material->name : "-") << ' ' << f.index << ' ' << int(f.linked)
              << ' ' << int(f.u1Inside) << int(f.v1Inside) << int(f.u2Inside) << int(f.v2Inside)
              << ' ';
            for (int k = 0; k < 3; k++) {
                o << f.indices[k] << ' ';
                bits(o, f.uv1[k].u);
                bits(o, f.uv1[k].v);
                bits(o, f.uv2[k].u);
                bits(o, f.uv2[k].v);
            }
            o << '\n';
        }
    }
    return o.str();
}

class FileReads : public testing_support::ModuleTest {
protected:
    struct Read {
        bool clean;  // answered 0
        std::string session, errors;
    };

    Read read(const char* native, const std::string& argument) {
        // Each read gets a session of its own and a cleared log, so the second of two compared
        // reads shows nothing left by the first.
        tark::Root s3d = newSession();
        machine().clearLog();
        Val answer = this->answer(native, {Val::word(s3d.word()), Val(argument), Val::nil()});
        Read r;
        r.clean = answer == Val(0);
        auto* s =
            reinterpret_cast<Session*>(machine().fetch(tark::HandleOf(s3d.word()), kS3DSession));
        // The dump is made while s3d is still in scope; Read keeps text only and no pointer into
        // the session.
        r.session = dump(s);
        for (const tark::LogLine& l : machine().log()) {
            if (l.level == kLogError) r.errors += l.text;
        }
        return r;
    }

    // Asks that both ways agree, not that they succeed: a text that fails to load passes if the
    // answer, the error lines and whatever was built are the same.
    void expectSame(const std::string& dir, const std::string& file, const std::string& text) {
        machine().setEnvText("FirstPack", dir);
        Read a = read("M3load", file);
        Read b = read("M3loadString", text);
        EXPECT_EQ(a.clean, b.clean) << file << "\n" << a.errors << "\n" << b.errors;
        EXPECT_EQ(a.errors, b.errors) << file;
        // Compared as a bool, so a mismatch doesn't print two whole dumps.
        EXPECT_TRUE(a.session == b.session) << file;
        // Two empty dumps would be equal as well; the length shows there was something to compare.
        EXPECT_GT(a.session.size(), 20u) << file;
    }
};

// Binary mode keeps every CR and LF. A file that can't be opened gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A grid of coordinates in many number forms, with comments, CR LF, tabs,
// quads and every face layout.
std::string numberGrid() {
    std::string s = "material m {\ncolor ff8000\n}\nmaterial n {\ncolor 0x0080ff\n}\n";
    s += "mesh g {\r\n 1.5 -2.25e1 +3. 0 16384 -90 150 1e2 RANGE_INFINITY\r\n";
    const char* forms[] = {"%d.%03d",      "-%d.%d", "%de-%d",  "+%d.%dE2",
                           "%d%d.0000001", "0.%d%d", "%d.%d5x", "%d"};
    unsigned x = 7;
    // The fixed start value makes the same draws on each call. Unsigned overflow wraps, and the
    // shift drops the low bits, which repeat soonest in such a generator. From 7, x becomes
    // 1025555898, x >> 8 is 4006077, and the draw is 77.
    auto next = [&x] { return x = x * 1664525u + 1013904223u, (x >> 8) % 1000; };
    char line[200];
    for (int v = 0; v < 600; v++) {
        std::string l;
        for (int c = 0; c < 3; c++) {
            std::snprintf(line, sizeof line, forms[next() % 8], next(), next());
            l += line;
            l += c < 2 ? (next() % 2 ? " " : "\t") : "";
        }
        // The three cycles overlap to mix the line endings: vertex 3 gets one colour, 5 gets two,
        // 15 gets three, and 0 and 105 get three and a note.
        if (v % 3 == 0) l += " a0b0c0";
        if (v % 5 == 0) l += " ffffff 123456";
        if (v % 7 == 0) l += "  # a note";
        s += l + (v % 2 ? "\n" : "\r\n");
        if (v % 50 == 0) s += "# comment line\n\n\t\n";
    }
    s += "m\n";
    for (int f = 0; f < 400; f++) {
        const int a = static_cast<int>(next() % 600), b = static_cast<int>(next() % 600),
                  c = static_cast<int>(next() % 600);
        switch (f % 6) {
            case 0: std::snprintf(line, sizeof line, "%d %d %d\n", a, b, c); break;
            // Corners are drawn from 0 to 599, so 600 is one past the last vertex.
            case 1: std::snprintf(line, sizeof line, "%d %d %d %d\n", a, b, c, 600); break;
            case 2:
                std::snprintf(line, sizeof line, "%d 0 0 %d 255 0 %d 255.5 -1\n", a, b, c);
                break;
            case 3:
                // The fourth corner repeats the first, here and in the default case.
                std::snprintf(line, sizeof line, "%d 1 2 %d 3 4 %d 5 6 %d 7 8\n", a, b, c, a);
                break;
            case 4:
                std::snprintf(line, sizeof line, "%d 1 2 3 4 %d 300 0 0 0 %d 12.5 9 8 7\n", a, b,
                              c);
                break;
            default:
                std::snprintf(line, sizeof line,
                              "%d 1 2 3 4 %d 5 6 7 8 %d 9 10 11 12 %d 13 14 15 16\n", a, b, c, a);
        }
        s += line;
        // Faces 0 to 200 follow the line "m", the other 199 the line "n".
        if (f == 200) s += "n\n";
    }
    // The camera opens inside the mesh; the last two braces close both, so a case can add blocks
    // before or after the grid.
    s += "camera eye {\n0 0 -500 0 0 0\n320 240 160 120\n1 500 10000\n}\n}\n";
    return s;
}

TEST_F(FileReads, GiveTheSessionOfTheSameText) {
    const std::string yard = testing_support::SourceDir() + "/examples/yard";
    expectSame(yard, "yard.m3d", readBytes(yard + "/yard.m3d"));

    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's directory.
    const fs::path dir = fs::path(testing::TempDir()) / ("file_reads." + std::to_string(getpid()));
    fs::create_directories(dir);
    // Beside the plain grid: a line of 1500 digits, a stray word within a topo, a topo still open
    // at the end of the text, and an unknown block with another nested in it ahead of the grid.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"grid.m3d", numberGrid()},
        {"long.m3d", numberGrid() + "mesh x {\n" + std::string(1500, '7') + "\n}\n"},
        {"error.m3d", numberGrid() + "topo t {\n0 0 0\nnothing\n0 0 0\n}\n"},
        {"unended.m3d", "material m {\n}\ntopo t {\n0 0 0\n1 1 1\nm\n0 1 2\n"},
        {"unknown.m3d", "stuff s {\ninner i {\n}\n}\n" + numberGrid()},
    };
    for (const Case& c : cases) {
        // Written as binary, so the file holds the very bytes that the string load is given.
        std::FILE* f = std::fopen((dir / c.name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::fclose(f);
        expectSame(dir.string(), c.name, c.text);
    }
    fs::remove_all(dir);
}

}  // namespace
