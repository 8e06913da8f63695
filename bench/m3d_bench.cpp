// Reading speed and peak memory of the M3D reader (M3load) on generated
// scenes of many meshes, at four sizes each four times the last, against a
// plain program that reads the same file in large blocks, splits its lines
// into tokens and parses them with std::from_chars, keeping what it parsed;
// and (m3d_save_bench.cpp) saving speed and peak memory of the writer
// (M3save) on scenes of many brother shells and on the scene of a quarter
// of the meshes, against a plain program that writes the same text from the
// same numbers into one string with std::to_chars. M3load of 100,000 and
// 400,000 brother shells, the node header's lines, against the plain
// program reading the same file and parsing each header's numbers.
//
//   m3d_bench [--meshes N] [--rounds R] [--only read|shells|save] [--scene FILE]
//
// --meshes: how many meshes of 2,592 vertices and 4,982 triangles the
// largest scene has (450 by default: about 1.17M vertices and 2.24M
// triangles; the others a quarter, a 16th and a 64th of it); --rounds: how
// many reads and saves of each, taking turns (5 by default); --only: the
// reader (with the shells), the shells or the writer alone; --scene FILE writes the scene there and
// does nothing else.
//
// The scene is written the way the module's writer writes topologies:
// vertices as " %f %f %f %x %x", faces as one "  %d %d %d" piece (index and
// first-set coordinates) per corner. Peak memory counts every operator new
// of the program (the machine's heap included) above what was held before
// the read or the save, by the file's or the text's size. The saves are of
// 6,250, 25,000, 100,000 and 400,000 brothers under one shell, and of the
// scene of a quarter of --meshes (112 by default) loaded under a shell; the
// loaded scene is what was held before the save.
#include "m3d_bench.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "handles/session_args.h"
#include "module/module.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/tree_node.h"
#include "tark/machine.h"

// ---- counting allocator: current and peak bytes held through operator new

namespace m3d_bench {
std::size_t gHeld = 0;
std::size_t gPeak = 0;
}  // namespace m3d_bench

namespace {

using m3d_bench::gHeld;
using m3d_bench::gPeak;

void* countedAlloc(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    gHeld += malloc_usable_size(p);
    if (gHeld > gPeak) gPeak = gHeld;
    return p;
}

void countedFree(void* p) {
    if (!p) return;
    gHeld -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return countedAlloc(n); }
void* operator new[](std::size_t n) { return countedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }

namespace m3d_bench {

namespace {
constexpr int kGridColumns = 48;
constexpr int kGridRows = 54;
constexpr int kMaterials = 8;

}  // namespace

void appendf(std::string& s, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s.append(line, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof line) - 1)));
}

SceneCounts writeScene(const std::string& path, int meshes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string s;
    s += "# m3d_bench: a field of rolling grids, in the writer's form\n";
    for (int m = 0; m < kMaterials; m++) {
        appendf(s, "material stuff%d {\ncolor %x\ntype GOURAUD\n}\n\n", m,
                0x204060u + static_cast<unsigned>(m) * 0x1f1307u);
    }
    SceneCounts counts;
    for (int k = 0; k < meshes; k++) {
        const float ox = static_cast<float>(k % 25) * 1300.0f;
        const float oz = static_cast<float>(k / 25) * 1400.0f;
        appendf(s, "mesh grid%d {\n%f %f %f %d %d %d\n", k, ox, 0.0, oz, 0, (k * 97) % 65536, 0);
        for (int r = 0; r < kGridRows; r++) {
            for (int c = 0; c < kGridColumns; c++) {
                const float x = static_cast<float>(c) * 25.0f + 0.37f * static_cast<float>(r);
                const float z = static_cast<float>(r) * 25.0f;
                const float y = 40.0f * std::sin((ox + x) * 0.004f) * std::cos((oz + z) * 0.005f);
                const unsigned shade = 0x80u + static_cast<unsigned>((r * 7 + c * 3) % 128);
                appendf(s, " %f %f %f %x %x\n", x, y, -z, shade * 0x10101u, 0xffffffu);
            }
        }
        counts.vertices += kGridRows * kGridColumns;
        for (int half = 0; half < 2; half++) {
            appendf(s, "stuff%d\n", (k + half) % kMaterials);
            const int r0 = half == 0 ? 0 : (kGridRows - 1) / 2;
            const int r1 = half == 0 ? (kGridRows - 1) / 2 : kGridRows - 1;
            for (int r = r0; r < r1; r++) {
                for (int c = 0; c + 1 < kGridColumns; c++) {
                    const int a = r * kGridColumns + c, b = a + 1;
                    const int d = a + kGridColumns, e = d + 1;
                    const int u0 = c * 255 / (kGridColumns - 1);
                    const int u1 = (c + 1) * 255 / (kGridColumns - 1);
                    const int v0 = r * 255 / (kGridRows - 1);
                    const int v1 = (r + 1) * 255 / (kGridRows - 1);
                    appendf(s, "  %d %d %d  %d %d %d  %d %d %d\n", a, u0, v0, d, u0, v1, e, u1, v1);
                    appendf(s, "  %d %d %d  %d %d %d  %d %d %d\n", a, u0, v0, e, u1, v1, b, u1, v0);
                    counts.triangles += 2;
                }
            }
        }
        s += "}\n";
        counts.meshes++;
        if (s.size() > (1u << 20)) {
            std::fwrite(s.data(), 1, s.size(), f);
            s.clear();
        }
    }
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
    return counts;
}

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace m3d_bench

namespace {

using namespace m3d_bench;

struct Result {
    double seconds = 0;
    std::size_t peak = 0;      // above what was held before
    std::size_t retained = 0;  // held after the read, above the same
    SceneCounts counts;
};

// ---- the module's reader

// The module loaded into `m`, its package `dir`, and a new session.
tark::Val startSession(tark::Machine& m, const std::string& dir) {
    m.setEnvText("FirstPack", dir);
    m.offerDeviceCallback(false);
    m.load(TARKloadKestGL, TARKfreeKestGL);
    tark::CallResult created =
        m.call("M3create", {tark::Val::word(m.defaultChannel()), 0, 0, 0, 0, 0});
    if (!created.ok()) {
        std::fprintf(stderr, "m3d_bench: M3create failed: %s\n", created.error.c_str());
        std::exit(1);
    }
    return tark::Val::word(created.word());
}

Result readWithModule(const std::string& dir, const std::string& name) {
    Result res;
    tark::Machine m;
    const tark::Val s = startSession(m, dir);
    const tark::Val path(name);
    m.clearLog();
    const std::size_t base = gHeld;
    gPeak = gHeld;
    const Clock::time_point t0 = Clock::now();
    tark::CallResult r = m.call("M3load", {s, path, tark::Val::nil()});
    res.seconds = since(t0);
    res.peak = gPeak - base;
    res.retained = gHeld > base ? gHeld - base : 0;
    if (!r.ok() || r.word() != tark::IntValue(0)) {
        std::fprintf(stderr, "m3d_bench: the scene did not load\n%s", m.logText().c_str());
        std::exit(1);
    }
    auto* session = reinterpret_cast<Session*>(m.fetch(tark::HandleOf(s.ref()), kS3DSession));
    for (Topology* t : session->topologies) {
        res.counts.meshes++;
        res.counts.vertices += t->vertexCount;
        res.counts.triangles += t->faceCount;
    }
    return res;
}

// ---- the plain program: block reads, whitespace split, from_chars

struct PlainVertex {
    float position[3];
    unsigned colour[2];
};

struct PlainFace {
    int index[3];
    float uv[6];
};

struct PlainScene {
    std::vector<std::vector<PlainVertex>> vertices;
    std::vector<std::vector<PlainFace>> faces;
};

float parseFloat(const char* b, const char* e) {
    float v = 0;
    std::from_chars(b, e, v);
    return v;
}

int parseInt(const char* b, const char* e) {
    int v = 0;
    std::from_chars(b, e, v);
    return v;
}

unsigned parseHex(const char* b, const char* e) {
    unsigned v = 0;
    std::from_chars(b, e, v, 16);
    return v;
}

void plainLine(const char* b, const char* e, PlainScene& scene, SceneCounts& counts) {
    const char* tok[16];
    const char* end[16];
    int n = 0;
    const char* p = b;
    while (p < e && n < 16) {
        while (p < e && (*p == ' ' || *p == '\t')) p++;
        if (p == e) break;
        tok[n] = p;
        while (p < e && *p != ' ' && *p != '\t') p++;
        end[n++] = p;
    }
    if (n == 5) {
        PlainVertex v;
        for (int i = 0; i < 3; i++) v.position[i] = parseFloat(tok[i], end[i]);
        v.colour[0] = parseHex(tok[3], end[3]);
        v.colour[1] = parseHex(tok[4], end[4]);
        scene.vertices.back().push_back(v);
        counts.vertices++;
    } else if (n == 9) {
        PlainFace f;
        for (int c = 0; c < 3; c++) {
            f.index[c] = parseInt(tok[c * 3], end[c * 3]);
            f.uv[c * 2] = parseFloat(tok[c * 3 + 1], end[c * 3 + 1]);
            f.uv[c * 2 + 1] = parseFloat(tok[c * 3 + 2], end[c * 3 + 2]);
        }
        scene.faces.back().push_back(f);
        counts.triangles++;
    } else if (n == 3 && std::strncmp(tok[0], "mesh", 4) == 0) {
        scene.vertices.emplace_back();
        scene.faces.emplace_back();
        counts.meshes++;
    }
}

Result readPlain(const std::string& path) {
    Result res;
    const std::size_t base = gHeld;
    gPeak = gHeld;
    const Clock::time_point t0 = Clock::now();
    {
        PlainScene scene;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            std::perror(path.c_str());
            std::exit(1);
        }
        constexpr std::size_t kBlock = 1 << 20;
        std::vector<char> buffer(kBlock * 2);
        std::size_t kept = 0;
        for (;;) {
            const std::size_t got = std::fread(buffer.data() + kept, 1, kBlock, f);
            const char* p = buffer.data();
            const char* e = buffer.data() + kept + got;
            for (;;) {
                const char* nl = static_cast<const char*>(std::memchr(p, '\n', e - p));
                if (!nl) break;
                plainLine(p, nl, scene, res.counts);
                p = nl + 1;
            }
            kept = static_cast<std::size_t>(e - p);
            if (got == 0) {
                if (kept) plainLine(p, e, scene, res.counts);
                break;
            }
            std::memmove(buffer.data(), p, kept);
        }
        std::fclose(f);
        res.seconds = since(t0);
        res.peak = gPeak - base;
        res.retained = gHeld - base;
    }
    return res;
}

// One read of a scene of `meshes` meshes, the module against the plain
// program, printed as a row of `table`.
struct ReadLine {
    int meshes;
    double bytes, moduleSeconds, ratio, modulePeak, moduleHeld, plainPeak;
};

ReadLine benchRead(const bench_rounds::Table& table, int meshes, int rounds) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("m3d_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string name = "scene.m3d";
    const std::string path = (dir / name).string();
    const SceneCounts written = writeScene(path, meshes);
    const double bytes = static_cast<double>(fs::file_size(path));
    const double mb = bytes / 1e6;

    std::vector<double> modulePeak, plainPeak, moduleHeld;
    auto counted = [&](const Result& a) {
        if (a.counts.vertices != written.vertices || a.counts.triangles != written.triangles) {
            std::fprintf(stderr, "m3d_bench: counts differ: read %ld/%ld, written %ld/%ld\n",
                         a.counts.vertices, a.counts.triangles, written.vertices,
                         written.triangles);
            std::exit(1);
        }
        return a;
    };
    bench_rounds::Rounds r;
    const int reader = r.Add("M3load", [&] {
        const Result a = counted(readWithModule(dir.string(), name));
        modulePeak.push_back(static_cast<double>(a.peak) / bytes);
        moduleHeld.push_back(static_cast<double>(a.retained) / bytes);
        return a.seconds;
    });
    const int plain = r.Add("plain", [&] {
        const Result b = counted(readPlain(path));
        plainPeak.push_back(static_cast<double>(b.peak) / bytes);
        return b.seconds;
    });
    r.Run(rounds);
    fs::remove_all(dir);

    const bench_rounds::Spread m = r.Figure(reader), p = r.Figure(plain);
    char label[48], note[96];
    std::snprintf(label, sizeof label, "%d meshes (%.1f MB)", meshes, mb);
    std::snprintf(note, sizeof note, "(%.1f MB/s against %.1f MB/s)", mb / m.median, mb / p.median);
    table.Row(label, r, reader, plain, note);
    return {meshes,
            bytes,
            m.median,
            r.Ratio(reader, plain),
            bench_rounds::SpreadOf(modulePeak).median,
            bench_rounds::SpreadOf(moduleHeld).median,
            bench_rounds::SpreadOf(plainPeak).median};
}

// Scenes of a 64th, a 16th, a quarter of `meshes` and `meshes` itself.
void benchReads(int meshes, int rounds) {
    std::printf("scenes of meshes of %d vertices and %d triangles each\n", kGridRows * kGridColumns,
                2 * (kGridRows - 1) * (kGridColumns - 1));
    bench_rounds::PrintLegend(rounds);
    const bench_rounds::Table table("M3load", "plain read-split-parse");
    table.Header("time per read");
    std::vector<ReadLine> lines;
    for (int share : {64, 16, 4, 1}) {
        const int n = std::max(1, meshes / share);
        if (!lines.empty() && lines.back().meshes == n) continue;
        lines.push_back(benchRead(table, n, rounds));
    }
    std::printf("reader time / plain time (goal <= 1.1):");
    for (const ReadLine& l : lines) std::printf(" %.2f at %d meshes", l.ratio, l.meshes);
    std::printf("\npeak memory per file byte (goal <= 1.5): reader");
    for (const ReadLine& l : lines) std::printf(" %.2f", l.modulePeak);
    std::printf(" (the loaded scene holds");
    for (const ReadLine& l : lines) std::printf(" %.2f", l.moduleHeld);
    std::printf("), plain");
    for (const ReadLine& l : lines) std::printf(" %.2f", l.plainPeak);
    const ReadLine& a = lines.front();
    const ReadLine& b = lines.back();
    std::printf("\ngrowth from %d to %d meshes (file x%.1f): read time x%.1f\n", a.meshes, b.meshes,
                b.bytes / a.bytes, b.moduleSeconds / a.moduleSeconds);
}

// ---- shells: a text of brother shells, the node header's lines

// N brother shells under one, in the writer's form.
std::string shellText(int count) {
    std::string text = "shell top {\n 0 0 0  0 0 0 100\n";
    for (int i = 0; i < count; i++) {
        appendf(text, "shell s%d {\n %d %d %d  %d %d %d %d\n}\n", i, (i * 37) % 20000 - 10000,
                (i * 11) % 700, -((i * 53) % 9000), (i * 1601) % 65536 - 32768, (i * 77) % 4096, 0,
                50 + i % 100);
    }
    return text + "}\n";
}

// The module's M3load of the file: its time, and the shells below "top".
double loadShells(const std::string& dir, const std::string& name, long* shells) {
    tark::Machine m;
    const tark::Val s = startSession(m, dir);
    const Clock::time_point t0 = Clock::now();
    tark::CallResult r = m.call("M3load", {s, tark::Val(name), tark::Val::nil()});
    const double seconds = since(t0);
    if (!r.ok() || r.word() != tark::IntValue(0)) {
        std::fprintf(stderr, "m3d_bench: the shells did not load\n%s", m.logText().c_str());
        std::exit(1);
    }
    auto* session = reinterpret_cast<Session*>(m.fetch(tark::HandleOf(s.ref()), kS3DSession));
    *shells = 0;
    if (TreeNode* top = session->worldRoot->firstChild) {
        for (TreeNode* n = top->firstChild; n; n = n->next) ++*shells;
    }
    return seconds;
}

// The plain program: the file read in one block, its lines split, each
// header's seven numbers parsed (three lengths and three angles as floats,
// the scale as an int) and kept.
double plainShells(const std::string& path, long* shells) {
    struct Header {
        float position[3], angles[3];
        int scale;
    };
    const Clock::time_point t0 = Clock::now();
    std::vector<Header> headers;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string text;
    char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
        text.append(block, got);
    std::fclose(f);
    const char* p = text.data();
    const char* const e = p + text.size();
    while (p < e) {
        const char* nl =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
        if (!nl) nl = e;
        const char* tok[8];
        const char* end[8];
        int n = 0;
        for (const char* q = p; q < nl && n < 8;) {
            while (q < nl && *q == ' ') q++;
            if (q == nl) break;
            tok[n] = q;
            while (q < nl && *q != ' ') q++;
            end[n++] = q;
        }
        if (n == 7) {
            Header h;
            for (int i = 0; i < 3; i++) h.position[i] = parseFloat(tok[i], end[i]) / 100.0f;
            for (int i = 0; i < 3; i++) h.angles[i] = parseFloat(tok[3 + i], end[3 + i]);
            h.scale = parseInt(tok[6], end[6]);
            headers.push_back(h);
        }
        p = nl + 1;
    }
    const double seconds = since(t0);
    *shells = static_cast<long>(headers.size()) - 1;  // "top" aside
    return seconds;
}

void benchShellLoads(int rounds) {
    namespace fs = std::filesystem;
    bench_rounds::PrintLegend(rounds);
    const bench_rounds::Table table("M3load", "plain read-split-parse");
    table.Header("load of N brother shells");
    std::vector<std::pair<int, double>> ratios;
    for (int n : {100000, 400000}) {
        const fs::path dir = fs::temp_directory_path() / ("m3d_bench." + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string path = (dir / "shells.m3d").string();
        {
            const std::string text = shellText(n);
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
                std::perror(path.c_str());
                std::exit(1);
            }
            std::fclose(f);
        }
        auto counted = [n](long shells) {
            if (shells != n) {
                std::fprintf(stderr, "m3d_bench: %ld shells read of %d\n", shells, n);
                std::exit(1);
            }
        };
        bench_rounds::Rounds r;
        const int reader = r.Add("M3load", [&] {
            long shells = 0;
            const double t = loadShells(dir.string(), "shells.m3d", &shells);
            counted(shells);
            return t;
        });
        const int plain = r.Add("plain", [&] {
            long shells = 0;
            const double t = plainShells(path, &shells);
            counted(shells);
            return t;
        });
        r.Run(rounds);
        fs::remove_all(dir);
        table.Row(std::to_string(n), r, reader, plain, "");
        ratios.push_back({n, r.Ratio(reader, plain)});
    }
    std::printf("shell load time / plain time:");
    for (const auto& [n, ratio] : ratios) std::printf(" %.2f at %d", ratio, n);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int meshes = 450;
    int rounds = 5;
    std::string scenePath, only;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--meshes" && i + 1 < argc) {
            meshes = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--scene" && i + 1 < argc) {
            scenePath = argv[++i];
        } else if (a == "--only" && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "read") == 0 ||
                    std::strcmp(argv[i + 1], "shells") == 0 ||
                    std::strcmp(argv[i + 1], "save") == 0)) {
            only = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: m3d_bench [--meshes N] [--rounds R] [--only read|shells|save] "
                         "[--scene FILE]\n");
            return 2;
        }
    }
    if (!scenePath.empty()) {
        writeScene(scenePath, meshes);
        return 0;
    }
    if (only.empty() || only == "read") {
        benchReads(meshes, rounds);
        std::printf("\n");
    }
    if (only != "save") benchShellLoads(rounds);
    if (only.empty()) std::printf("\n");
    if (only.empty() || only == "save") benchSaves(rounds, meshes);
    return 0;
}
