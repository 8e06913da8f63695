// The M3D benchmark's saves: M3save against a plain program that writes the
// same text from the same numbers into one string with std::to_chars, on
// brother shells at four sizes (the node blocks' lines) and on the read
// benchmark's scene of meshes (the vertex and face lines).
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench_rounds.h"
#include "handles/session_args.h"
#include "m3d_bench.h"
#include "module/module.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "tark/machine.h"

namespace m3d_bench {

namespace {

// ---- saving: brother shells, by M3save and by a plain program

// One shell of the scene as plain numbers, what the plain writer writes from.
struct PlainShell {
    std::string name;
    int position[3];
    int scale;
};

std::vector<PlainShell> brotherShells(int count) {
    std::vector<PlainShell> shells;
    shells.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; i++) {
        shells.push_back({"s" + std::to_string(i),
                          {(i * 37) % 20000 - 10000, (i * 11) % 700, -((i * 53) % 9000)},
                          50 + i % 100});
    }
    return shells;
}

// The plain program: each line's numbers formatted with std::to_chars into
// a small buffer, appended to one string.
class PlainText {
public:
    void Line(const char* a, const std::string& name, const char* b) {
        out_.append(a).append(name).append(b);
    }
    void Numbers(const int* values, std::size_t n) {
        char line[128];
        char* p = line;
        for (std::size_t i = 0; i < n; i++) {
            *p++ = ' ';
            if (i == 3) *p++ = ' ';
            p = std::to_chars(p, line + sizeof line, values[i]).ptr;
        }
        *p++ = '\n';
        out_.append(line, static_cast<std::size_t>(p - line));
    }
    // Three lengths and two colours: " %s %s %s %x %x\n", each length the
    // fewest decimals (six at least) that read back to it, as the module
    // writes them: the shortest digits of the float, the point moved two
    // places.
    void Vertex(const float* position, const unsigned* colours) {
        char line[160];
        char* p = line;
        for (int i = 0; i < 3; i++) {
            *p++ = ' ';
            p = Hundredths(p, position[i]);
        }
        for (int i = 0; i < 2; i++) {
            *p++ = ' ';
            p = std::to_chars(p, line + sizeof line, colours[i], 16).ptr;
        }
        *p++ = '\n';
        out_.append(line, static_cast<std::size_t>(p - line));
    }
    // "  %d  %d  %d\n": a face of a material without texture.
    void Face(const int* corners) {
        char line[64];
        char* p = line;
        for (int i = 0; i < 3; i++) {
            *p++ = ' ';
            *p++ = ' ';
            p = std::to_chars(p, line + sizeof line, corners[i]).ptr;
        }
        *p++ = '\n';
        out_.append(line, static_cast<std::size_t>(p - line));
    }
    void Text(const char* t) { out_.append(t); }
    std::string Take() { return std::move(out_); }

private:
    static char* Hundredths(char* p, float v) {
        char sci[32];
        char* e = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
        const char* s = sci;
        if (*s == '-') *p++ = *s++;
        char digits[16];
        int k = 0;
        for (; s < e && *s != 'e'; s++) {
            if (*s != '.') digits[k++] = *s;
        }
        int exponent = 0;
        std::from_chars(s + 1 + (s[1] == '+'), e, exponent);
        const int whole = exponent + 3;  // digits before the point, x 100
        int decimals = 0;
        if (v == 0.0f) {
            *p++ = '0';
            *p++ = '.';
        } else if (whole <= 0) {
            *p++ = '0';
            *p++ = '.';
            for (int i = 0; i < -whole; i++) *p++ = '0';
            std::memcpy(p, digits, static_cast<std::size_t>(k));
            p += k;
            decimals = k - whole;
        } else if (whole >= k) {
            std::memcpy(p, digits, static_cast<std::size_t>(k));
            p += k;
            for (int i = k; i < whole; i++) *p++ = '0';
            *p++ = '.';
        } else {
            std::memcpy(p, digits, static_cast<std::size_t>(whole));
            p += whole;
            *p++ = '.';
            std::memcpy(p, digits + whole, static_cast<std::size_t>(k - whole));
            p += k - whole;
            decimals = k - whole;
        }
        for (; decimals < 6; decimals++) *p++ = '0';
        return p;
    }

    std::string out_;
};

std::string plainSave(const std::vector<PlainShell>& shells) {
    PlainText out;
    out.Line("shell ", "top", " {\n");
    const int top[7] = {0, 0, 0, 0, 0, 0, 100};
    out.Numbers(top, 7);
    for (const PlainShell& s : shells) {
        out.Line("shell ", s.name, " {\n");
        const int header[7] = {s.position[0], s.position[1], s.position[2], 0, 0, 0, s.scale};
        out.Numbers(header, 7);
        out.Text("}\n");
    }
    out.Text("}\n");
    return out.Take();
}

// The same scene as the reader takes it. Each shell read becomes the first
// son, and the writer writes the last son first: the saved text lists the
// brothers in this order too.
std::string brotherScene(const std::vector<PlainShell>& shells) {
    std::string text = "shell top {\n0 0 0 0 0 0 100\n";
    for (const PlainShell& s : shells) {
        appendf(text, "shell %s {\n%d %d %d 0 0 0 %d\n}\n", s.name.c_str(), s.position[0],
                s.position[1], s.position[2], s.scale);
    }
    return text + "}\n";
}

struct SaveResult {
    double seconds = 0;
    std::size_t peak = 0;  // above what was held before the save
    std::size_t bytes = 0;
};

// A machine holding the loaded scene, saved again and again.
class LoadedScene {
public:
    // The text, whose shell "top" is saved with its own block.
    explicit LoadedScene(const std::string& text) {
        Start();
        tark::CallResult loaded =
            m_.call("M3loadString", {session_, tark::Val(text), tark::Val::nil()});
        if (!loaded.ok() || loaded.word() != tark::IntValue(0)) fail("the scene did not load");
        tark::CallResult top = m_.call("M3getObj", {session_, tark::Val("top")});
        if (!top.ok() || top.word() == tark::NIL_VALUE) fail("no top shell");
        top_ = tark::Val::word(top.word());
        keepTop_ = std::move(top.value);
        m_.collect();
    }
    // The file `name` of the folder `dir` loaded under a new shell, whose
    // sons are saved (mode -1).
    LoadedScene(const std::string& dir, const std::string& name) : mode_(-1) {
        m_.setEnvText("FirstPack", dir);
        Start();
        tark::CallResult shell = m_.call("M3createShell", {session_});
        if (!shell.ok() || shell.word() == tark::NIL_VALUE) fail("M3createShell failed");
        top_ = tark::Val::word(shell.word());
        keepTop_ = std::move(shell.value);
        tark::CallResult loaded = m_.call("M3load", {session_, tark::Val(name), top_});
        if (!loaded.ok() || loaded.word() != tark::IntValue(0)) fail("the scene did not load");
        m_.collect();
    }
    Session* session() {
        return reinterpret_cast<Session*>(m_.fetch(tark::HandleOf(keep_.word()), kS3DSession));
    }

    SaveResult Save(std::string* text) {
        SaveResult res;
        m_.collect();  // the last save's answer goes
        const std::size_t base = gHeld;
        gPeak = gHeld;
        const Clock::time_point t0 = Clock::now();
        tark::CallResult r = m_.call("M3save", {session_, top_, mode_});
        res.seconds = since(t0);
        res.peak = gPeak - base;
        if (!r.ok()) fail("M3save failed: " + r.error);
        res.bytes = m_.stringOf(r.word()).size();
        if (text) *text = m_.stringOf(r.word());
        return res;
    }

private:
    void Start() {
        m_.offerDeviceCallback(false);
        m_.load(TARKloadKestGL, TARKfreeKestGL);
        tark::CallResult created =
            m_.call("M3create", {tark::Val::word(m_.defaultChannel()), 0, 0, 0, 0, 0});
        if (!created.ok()) fail("M3create failed: " + created.error);
        session_ = tark::Val::word(created.word());
        keep_ = std::move(created.value);
    }
    [[noreturn]] void fail(const std::string& what) {
        std::fprintf(stderr, "m3d_bench: %s\n%s", what.c_str(), m_.logText().c_str());
        std::exit(1);
    }
    tark::Machine m_;
    tark::Val session_, top_;
    tark::Root keep_, keepTop_;
    int mode_ = 0;
};

// The plain writer's save of `scene`, by plainSave.
template <class Scene>
SaveResult savePlain(const Scene& scene, std::string* text) {
    SaveResult res;
    const std::size_t base = gHeld;
    gPeak = gHeld;
    const Clock::time_point t0 = Clock::now();
    {
        std::string out = plainSave(scene);
        res.seconds = since(t0);
        res.peak = gPeak - base;
        res.bytes = out.size();
        if (text) *text = std::move(out);
    }
    return res;
}

void expectSameText(const std::string& saved, const std::string& plain, const std::string& what) {
    if (saved == plain) return;
    std::size_t at = 0;
    while (at < saved.size() && at < plain.size() && saved[at] == plain[at]) at++;
    std::fprintf(stderr, "m3d_bench: the texts of %s differ at %zu:\n%s\n--\n%s\n", what.c_str(),
                 at, saved.substr(at > 40 ? at - 40 : 0, 120).c_str(),
                 plain.substr(at > 40 ? at - 40 : 0, 120).c_str());
    std::exit(1);
}

// ---- saving a scene of meshes: the vertex and face lines

// One mesh as plain numbers, what the plain writer writes from: the
// numbers the loaded scene holds, read out of it once.
struct PlainMesh {
    std::string name;
    int header[7];
    float factor;                    // the mesh's M3D scale
    std::vector<KVector3> vertices;  // position, first and second colour
    struct Group {
        std::string material;
        std::vector<int> corners;  // three a face
    };
    std::vector<Group> groups;
};

// value x factor in single precision, to the nearest integer, halves upward.
int nearest(float value, float factor) {
    return static_cast<int>(std::floor(static_cast<double>(value * factor) + 0.5));
}

unsigned packed(const KVector3& c) {
    const float rgb[3] = {c.x, c.y, c.z};
    unsigned p = 0;
    for (int i = 0; i < 3; i++)
        p |= (static_cast<unsigned>(nearest(rgb[i], 255.0f)) & 255u) << (16 - 8 * i);
    return p;
}

// The sons of the session's one top node, last first, as the writer meets
// them. Their materials have no texture, and each topology is its mesh's own.
std::vector<PlainMesh> plainMeshes(Session* s) {
    std::vector<PlainMesh> meshes;
    for (TreeNode* n = s->worldRoot->firstChild->LastChild(); n; n = n->PreviousBrother()) {
        const auto* mesh = static_cast<const MeshNode*>(n);
        const NodeTransform& t = mesh->transform;
        const Topology* topo = mesh->activeTopology;
        PlainMesh m;
        m.name = mesh->name;
        const float f = t.m3dScale, turn = 182.04445f;
        const int header[7] = {nearest(t.position.x, f),  nearest(t.position.y, f),
                               nearest(-t.position.z, f), nearest(t.angles.y, turn),
                               nearest(t.angles.x, turn), nearest(t.angles.z, turn),
                               nearest(t.scale, 100.0f)};
        std::copy(header, header + 7, m.header);
        m.factor = f;
        for (int i = 0; i < topo->UsableVertexCount(); i++) {
            const Vertex& v = topo->vertices[static_cast<std::size_t>(i)];
            m.vertices.insert(m.vertices.end(), {v.position, v.colour1, v.colour2});
        }
        for (const auto* groups :
             {&topo->litSmoothGroups, &topo->litFlatGroups, &topo->fogGroups}) {
            for (const MaterialGroup& g : *groups) {
                m.groups.push_back({g.material->name, {}});
                for (const Face* face : g.faces)
                    m.groups.back().corners.insert(m.groups.back().corners.end(), face->indices,
                                                   face->indices + 3);
            }
        }
        meshes.push_back(std::move(m));
    }
    return meshes;
}

std::string plainSave(const std::vector<PlainMesh>& meshes) {
    PlainText out;
    for (const PlainMesh& m : meshes) {
        out.Line("mesh ", m.name, " {\n");
        out.Numbers(m.header, 7);
        // The lengths at the loads' scale of 100 hundredths.
        for (std::size_t i = 0; i < m.vertices.size(); i += 3) {
            const KVector3& p = m.vertices[i];
            const float position[3] = {p.x, p.y, -p.z};
            const unsigned colours[2] = {packed(m.vertices[i + 1]), packed(m.vertices[i + 2])};
            out.Vertex(position, colours);
        }
        for (const PlainMesh::Group& g : m.groups) {
            out.Line("", g.material, "\n");
            for (std::size_t i = 0; i < g.corners.size(); i += 3) out.Face(&g.corners[i]);
        }
        out.Text("}\n");
    }
    return out.Take();
}

// The figures of one scene's saves, per text byte where memory.
struct SaveLine {
    double text, moduleSeconds, modulePeak, plainPeak, ratio;
};

// Saves of `scene` against the plain writer's of `plainScene`: the texts
// compared byte for byte first, then in rounds, printed as a row of `table`
// labelled `what` and the text's size.
template <class Plain>
SaveLine saveRow(const bench_rounds::Table& table, const std::string& what, LoadedScene& scene,
                 const Plain& plainScene, int rounds) {
    std::string saved, plain;
    scene.Save(&saved);
    savePlain(plainScene, &plain);
    expectSameText(saved, plain, what);
    const double bytes = static_cast<double>(plain.size());
    saved = std::string();
    plain = std::string();
    std::vector<double> modulePeak, plainPeak;
    bench_rounds::Rounds r;
    const int module = r.Add("M3save", [&] {
        const SaveResult a = scene.Save(nullptr);
        modulePeak.push_back(static_cast<double>(a.peak) / bytes);
        return a.seconds;
    });
    const int peer = r.Add("plain", [&] {
        const SaveResult b = savePlain(plainScene, nullptr);
        plainPeak.push_back(static_cast<double>(b.peak) / bytes);
        return b.seconds;
    });
    r.Run(rounds);
    const SaveLine line{bytes, r.Figure(module).median, bench_rounds::SpreadOf(modulePeak).median,
                        bench_rounds::SpreadOf(plainPeak).median, r.Ratio(module, peer)};
    char label[48], note[96];
    std::snprintf(label, sizeof label, "%s (%.1f MB)", what.c_str(), bytes / 1e6);
    std::snprintf(note, sizeof note, "peak memory per text byte %.2f, plain %.2f", line.modulePeak,
                  line.plainPeak);
    table.Row(label, r, module, peer, note);
    return line;
}

// The read benchmark's scene of `meshes` meshes, loaded once, saved whole.
void benchMeshes(int rounds, int meshes) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("m3d_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    writeScene((dir / "scene.m3d").string(), meshes);
    LoadedScene scene(dir.string(), "scene.m3d");
    fs::remove_all(dir);
    const std::vector<PlainMesh> plainScene = plainMeshes(scene.session());
    const bench_rounds::Table table("M3save", "plain to_chars writer", 20);
    bench_rounds::PrintLegend(rounds);
    table.Header("save of a scene");
    const SaveLine line =
        saveRow(table, std::to_string(meshes) + " meshes", scene, plainScene, rounds);
    std::printf("mesh save time / to_chars writer time (goal <= 1.5): %.2f at %d meshes\n",
                line.ratio, meshes);
    std::printf("peak memory beyond the loaded scene per text byte (goal <= 1.3): %.2f\n",
                line.modulePeak);
}

void benchBrothers(int rounds) {
    const int sizes[] = {6250, 25000, 100000, 400000};
    const bench_rounds::Table table("M3save", "plain to_chars writer", 20);
    bench_rounds::PrintLegend(rounds);
    table.Header("save of N brothers");
    struct Line : SaveLine {
        int brothers;
    };
    std::vector<Line> lines;
    for (int n : sizes) {
        const std::vector<PlainShell> shells = brotherShells(n);
        LoadedScene scene(brotherScene(shells));
        lines.push_back({saveRow(table, std::to_string(n), scene, shells, rounds), n});
    }
    std::printf("save time / to_chars writer time (goal <= 1.5):");
    for (const Line& l : lines) std::printf(" %.2f at %d", l.ratio, l.brothers);
    std::printf("\npeak memory beyond the loaded scene per text byte (goal <= 1.3):");
    for (const Line& l : lines) std::printf(" %.2f at %d", l.modulePeak, l.brothers);
    const Line& a = lines.front();
    const Line& b = lines.back();
    const double nodes = static_cast<double>(b.brothers) / a.brothers;
    std::printf(
        "\ngrowth from %d to %d brothers (x%.0f): save time x%.1f, peak memory x%.1f, text "
        "x%.1f\n",
        a.brothers, b.brothers, nodes, b.moduleSeconds / a.moduleSeconds,
        (b.modulePeak * b.text) / (a.modulePeak * a.text), b.text / a.text);
}

}  // namespace

void benchSaves(int rounds, int meshes) {
    benchBrothers(rounds);
    std::printf("\n");
    benchMeshes(rounds, std::max(1, meshes / 4));
}

}  // namespace m3d_bench
