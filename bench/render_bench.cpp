// Frames per second of one generated scene of about 10,000 textured, lit
// triangles at 640 x 480: the software renderer (M3scanline into a host
// bitmap) against the OpenGL renderer (MX3render into a surface) on Mesa's
// llvmpipe and softpipe.
//
//   render_bench [--seconds S] [--save DIR]
//
// --seconds: how long each renderer draws (2 by default); --save: writes
// each renderer's last frame there as PNG; --scene FILE writes the scene's
// M3D text and does nothing else.
//
// Mesa picks its driver when the first context is made, which loading the
// module does, so every measurement runs in a child process of this program
// (render_bench --part software|opengl ...) with its environment set.
#include <GL/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "module/module.h"
#include "tark/machine.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// 0x00BBGGRR, as the render natives take it.
constexpr int kBackground = 0x00402818;

// The ground: a gently rolling grid of textured, Gouraud-lit quads.
constexpr int kGroundColumns = 60;
constexpr int kGroundRows = 40;
// Crates of 12 triangles on it, sharing one topology.
constexpr int kCrateColumns = 31;
constexpr int kCrateRows = 14;

float groundHeight(float x, float z) { return 40.0f * std::sin(x * 0.004f) * std::cos(z * 0.005f); }

void appendf(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& s, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s += line;
}

// The scene as M3D text; its textures come from the sample yard.
std::string sceneText(int* triangles) {
    std::string t;
    t += "material ground {\ntexture checker.png\ntype LIGHT\ntype GOURAUD\n}\n";
    t += "material crate {\ntexture bricks.jpg\ntype LIGHT\n}\n";
    t += "topo crate {\n"
         "-50 -50 -50\n50 -50 -50\n50 50 -50\n-50 50 -50\n"
         "-50 -50 50\n50 -50 50\n50 50 50\n-50 50 50\n"
         "crate\n"
         "0 0 0 1 255 0 2 255 255 3 0 255\n"
         "5 0 0 4 255 0 7 255 255 6 0 255\n"
         "4 0 0 0 255 0 3 255 255 7 0 255\n"
         "1 0 0 5 255 0 6 255 255 2 0 255\n"
         "3 0 0 2 255 0 6 255 255 7 0 255\n"
         "4 0 0 5 255 0 1 255 255 0 0 255\n"
         "}\n";

    // Ground from x -1500 to 1500 and z 0 to 2000.
    const float x0 = -1500.0f, z0 = 0.0f, step = 50.0f;
    t += "mesh ground {\n0 0 0 0 0 0\n";
    for (int j = 0; j <= kGroundRows; j++) {
        for (int i = 0; i <= kGroundColumns; i++) {
            const float x = x0 + step * static_cast<float>(i);
            const float z = z0 + step * static_cast<float>(j);
            appendf(t, "%.1f %.1f %.1f\n", x, groundHeight(x, z), z);
        }
    }
    t += "ground\n";
    const int stride = kGroundColumns + 1;
    for (int j = 0; j < kGroundRows; j++) {
        for (int i = 0; i < kGroundColumns; i++) {
            const int a = j * stride + i;  // (x0, z0)
            const int b = a + stride;      // (x0, z1)
            const int c = b + 1;           // (x1, z1)
            const int d = a + 1;           // (x1, z0)
            // The texture spans four quads each way.
            const int u0 = (i % 4) * 64, u1 = u0 + 64;
            const int v0 = (j % 4) * 64, v1 = v0 + 64;
            appendf(t, "%d %d %d %d %d %d %d %d %d %d %d %d\n", a, u0, v0, d, u1, v0, c, u1, v1, b,
                    u0, v1);
        }
    }
    t += "}\n";

    // Crates 40 wide, one every 100 across and along.
    int crates = 0;
    for (int j = 0; j < kCrateRows; j++) {
        for (int i = 0; i < kCrateColumns; i++) {
            const float x = -1500.0f + 100.0f * static_cast<float>(i) + 25.0f;
            const float z = 250.0f + 100.0f * static_cast<float>(j);
            const int angle = (i * 7919 + j * 104729) % 65536;
            appendf(t, "mesh crate%d {\n%.1f %.1f %.1f %d 0 0 40\ntopo crate\n}\n", crates, x,
                    groundHeight(x, z) + 20.0f, z, angle);
            crates++;
        }
    }

    t += "camera eye {\n0 420 -350 0 -4200 0\n320 320 320 240\n10 2500 3000\n}\n";
    t += "light sky {\n0 0 0 0 0 0\nambient 20 0\n}\n";
    t += "light sun {\n0 1000 -500 6000 9000 0\npara 0 44\n}\n";
    *triangles = 2 * kGroundColumns * kGroundRows + 12 * crates;
    return t;
}

// ---- one measurement, in a child process ----

struct PartOptions {
    bool openGL = false;
    double seconds = 2.0;
    std::string save;  // PNG path, or empty
};

tark::Word callWord(tark::Machine& m, const char* name, const std::vector<tark::Val>& args,
                    tark::Root* keep = nullptr) {
    tark::CallResult r = m.call(name, args);
    if (!r.ok()) {
        std::fprintf(stderr, "render_bench: %s failed: %s (status %d)\n", name, r.error.c_str(),
                     r.status);
        std::exit(1);
    }
    if (keep) *keep = r.value;
    return r.word();
}

// Pixels of a 24-bit top-first image that differ from the background, in
// hundredths of the image.
int coveragePercent(const std::uint8_t* bgr, int stride) {
    const int b = (kBackground >> 16) & 0xFF, g = (kBackground >> 8) & 0xFF, r = kBackground & 0xFF;
    long differing = 0;
    for (int y = 0; y < kHeight; y++) {
        const std::uint8_t* p = bgr + static_cast<long>(y) * stride;
        for (int x = 0; x < kWidth; x++, p += 3) {
            if (std::abs(p[0] - b) + std::abs(p[1] - g) + std::abs(p[2] - r) > 6) differing++;
        }
    }
    return static_cast<int>(differing * 100 / (static_cast<long>(kWidth) * kHeight));
}

int runPart(const PartOptions& o) {
    tark::Machine m;
    m.setEnvText("FirstPack", KESTGL_SOURCE_DIR "/examples/yard");
    m.offerDeviceCallback(true);  // without it the module never uses OpenGL
    m.load(TARKloadKestGL, TARKfreeKestGL);

    const tark::Word channel = m.defaultChannel();
    tark::Root session, shell, camera, target;
    if (o.openGL) {
        callWord(m, "MX3createSession", {tark::Val::word(channel)}, &session);
    } else {
        callWord(m, "M3create", {tark::Val::word(channel), 0, 0, 0, 0, 0}, &session);
    }
    const tark::Val s = tark::Val::word(session.word());
    callWord(m, "M3createShell", {s}, &shell);
    int triangles = 0;
    const std::string text = sceneText(&triangles);
    if (m.call("M3loadString", {s, text, tark::Val::word(shell.word())}).value.word() !=
        tark::IntValue(0)) {
        std::fprintf(stderr, "render_bench: the scene did not load\n%s", m.logText().c_str());
        return 1;
    }
    callWord(m, "M3getObj", {s, "eye"}, &camera);
    const char* render = o.openGL ? "MX3render" : "M3scanline";
    if (o.openGL) {
        callWord(m, "_CRsurface", {tark::Val::word(channel), kWidth, kHeight}, &target);
    } else {
        target = tark::Root(m, m.newBitmap(kWidth, kHeight));
    }
    if (target.word() == tark::NIL_VALUE) {
        std::fprintf(stderr, "render_bench: no render target\n");
        return 1;
    }
    const std::vector<tark::Val> args = {s,
                                         tark::Val::word(target.word()),
                                         tark::Val::word(camera.word()),
                                         tark::Val(),
                                         tark::Val(),
                                         kBackground};
    auto frame = [&] {
        callWord(m, render, args);
        // OpenGL draws when it is made to; the frame counts once it is done.
        if (o.openGL) glFinish();
    };

    for (int i = 0; i < 3; i++) frame();
    // Each frame timed on its own: the median stands for the renderer even
    // when other work on the machine slows some of them down.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::vector<double> times;
    double elapsed = 0.0;
    do {
        const Clock::time_point before = Clock::now();
        frame();
        const Clock::time_point after = Clock::now();
        times.push_back(std::chrono::duration<double>(after - before).count());
        elapsed = std::chrono::duration<double>(after - start).count();
    } while (elapsed < o.seconds || times.size() < 10);
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];

    // The picture, for the coverage check and the PNG.
    tark::Root picture(m, m.newBitmap(kWidth, kHeight));
    tark::HostBitmapInfo info;
    if (!m.bitmapInfo(picture.word(), &info)) return 1;
    std::string renderer = "KestGL scanline";
    if (o.openGL) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < kHeight; y++) {
            const std::uint8_t* from =
                rgba.data() + static_cast<std::size_t>(kHeight - 1 - y) * kWidth * 4;
            std::uint8_t* to = info.pixels + static_cast<std::size_t>(y) * info.stride;
            for (int x = 0; x < kWidth; x++) {
                to[3 * x] = from[4 * x + 2];
                to[3 * x + 1] = from[4 * x + 1];
                to[3 * x + 2] = from[4 * x];
            }
        }
        const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        renderer = name ? name : "unknown";
    } else {
        tark::HostBitmapInfo drawn;
        if (!m.bitmapInfo(target.word(), &drawn)) return 1;
        for (int y = 0; y < kHeight; y++) {
            std::memcpy(info.pixels + static_cast<std::size_t>(y) * info.stride,
                        drawn.pixels + static_cast<std::size_t>(y) * drawn.stride, kWidth * 3);
        }
    }
    const int coverage = coveragePercent(info.pixels, info.stride);
    if (!o.save.empty()) {
        std::string error;
        if (!m.savePng(picture.word(), o.save, &error)) {
            std::fprintf(stderr, "render_bench: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("result %zu %.6f %.9f %d %d %s\n", times.size(), elapsed, median, triangles,
                coverage, renderer.c_str());
    std::fflush(stdout);
    m.unload();
    return 0;
}

// ---- the parent: children in turn, then the table ----

struct Result {
    bool ok = false;
    int frames = 0;
    double seconds = 0.0;
    double median = 0.0;  // seconds per frame
    int triangles = 0;
    int coverage = 0;
    std::string renderer;
    double fps() const { return median > 0.0 ? 1.0 / median : 0.0; }
    double frameMs() const { return 1000.0 * median; }
};

Result runChild(const std::vector<std::string>& args,
                const std::vector<std::pair<const char*, const char*>>& env) {
    Result r;
    int out[2];
    if (pipe(out) != 0) return r;
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        for (const auto& [name, value] : env) setenv(name, value, 1);
        std::vector<char*> argv;
        std::string self = "/proc/self/exe";
        argv.push_back(self.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::size_t at = text.find("result ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return r;
    char renderer[256] = {0};
    if (std::sscanf(text.c_str() + at, "result %d %lf %lf %d %d %255[^\n]", &r.frames, &r.seconds,
                    &r.median, &r.triangles, &r.coverage, renderer) == 6) {
        r.ok = true;
        r.renderer = renderer;
    }
    return r;
}

int usage() {
    std::fprintf(stderr, "usage: render_bench [--seconds S] [--save DIR] | --scene FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    PartOptions part;
    bool child = false;
    std::string saveDir;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--part" && i + 1 < argc) {
            const std::string kind = argv[++i];
            if (kind != "software" && kind != "opengl") return usage();
            part.openGL = kind == "opengl";
            child = true;
        } else if (a == "--seconds" && i + 1 < argc) {
            part.seconds = std::atof(argv[++i]);
        } else if (a == "--scene" && i + 1 < argc) {
            int triangles = 0;
            FILE* f = std::fopen(argv[++i], "w");
            if (!f) return 1;
            std::fputs(sceneText(&triangles).c_str(), f);
            std::fclose(f);
            return 0;
        } else if (a == "--save" && i + 1 < argc) {
            saveDir = argv[++i];
        } else {
            return usage();
        }
    }
    if (child) {
        part.save = saveDir;
        return runPart(part);
    }

    struct Run {
        const char* label;
        const char* kind;
        std::vector<std::pair<const char*, const char*>> env;
        const char* picture;
    };
    const std::string threads = std::to_string(sysconf(_SC_NPROCESSORS_ONLN));
    const Run runs[] = {
        {"software (M3scanline)", "software", {}, "software.png"},
        {"llvmpipe (MX3render)", "opengl", {{"GALLIUM_DRIVER", "llvmpipe"}}, "llvmpipe.png"},
        {"llvmpipe, 1 thread",
         "opengl",
         {{"GALLIUM_DRIVER", "llvmpipe"}, {"LP_NUM_THREADS", "1"}},
         nullptr},
        {"softpipe (MX3render)", "opengl", {{"GALLIUM_DRIVER", "softpipe"}}, "softpipe.png"},
    };
    if (!saveDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(saveDir, ec);
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", part.seconds);
    std::vector<Result> results;
    for (const Run& run : runs) {
        std::vector<std::string> args = {"--part", run.kind, "--seconds", seconds};
        if (!saveDir.empty() && run.picture) {
            args.push_back("--save");
            args.push_back(saveDir + "/" + run.picture);
        }
        results.push_back(runChild(args, run.env));
        if (!results.back().ok) {
            std::fprintf(stderr, "render_bench: the %s run failed\n", run.label);
            return 1;
        }
    }

    const Result& soft = results[0];
    std::printf("scene: %d textured, lit triangles at %d x %d; %s cores\n", soft.triangles, kWidth,
                kHeight, threads.c_str());
    std::printf("%-24s %9s %10s %8s %9s %8s  %s\n", "renderer", "fps", "frame ms", "frames",
                "soft is", "covered", "driver");
    for (std::size_t i = 0; i < results.size(); i++) {
        const Result& r = results[i];
        std::printf("%-24s %9.1f %10.2f %8d %8.2fx %7d%%  %s\n", runs[i].label, r.fps(),
                    r.frameMs(), r.frames, r.fps() > 0.0 ? soft.fps() / r.fps() : 0.0, r.coverage,
                    r.renderer.c_str());
    }
    std::printf(
        "fps from the median frame time; \"soft is\": how many times faster the software\n"
        "renderer draws the frame; covered: pixels that are not background. llvmpipe\n"
        "uses every core unless LP_NUM_THREADS says otherwise.\n");
    return 0;
}
