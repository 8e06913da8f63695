// Frame times of one generated scene of about 10,000 textured, lit
// triangles at 640 x 480, each against a plain OpenGL program drawing the
// same triangles in the same run: the engine's OpenGL renderer (MX3render
// into a surface), the plain baseline (the same eye-space triangles in one
// display list, one lit, textured pass, its own unshared context, the
// texture bound once) and the software renderer (M3scanline into a host
// bitmap).
//
//   render_bench [--seconds S] [--save DIR] [--softpipe] | --scene FILE
//
// --seconds: how long each driver's measurement lasts (6 by default); --save
// writes each renderer's last frame there as PNG; --softpipe adds a run on
// Mesa's softpipe; --scene FILE writes the scene's M3D text and does nothing
// else.
//
// The three renderers take turns in rounds (a frame that is not timed, then
// a few timed ones each), so that other work on the machine falls on all of
// them alike; every ratio is the median of the rounds' ratios of median
// frame times, with the lowest and highest round beside it.
//
// Mesa picks its driver when the first context is made, which loading the
// module does, so each driver's measurement runs in a child process of this
// program (render_bench --part DRIVER ...) with its environment set.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/osmesa.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "module/module.h"
#include "render/gl/texture_objects.h"
#include "scene/camera_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene/world_root.h"
#include "session/session_natives.h"
#include "support/render_bench_scene.h"
#include "tark/machine.h"
#include "wgl/wgl.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// 0x00BBGGRR, as the render natives take it.
constexpr int kBackground = 0x00402818;
constexpr float kBackgroundRgb[3] = {0x18 / 255.0f, 0x28 / 255.0f, 0x40 / 255.0f};
// Timed frames per renderer and round, after one that is not timed.
constexpr int kFramesPerRound = 3;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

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

// Pixels of RGB rows that differ from the background, in hundredths.
int coveragePercent(const std::vector<std::uint8_t>& rgb) {
    const int r = kBackground & 0xFF, g = (kBackground >> 8) & 0xFF, b = (kBackground >> 16) & 0xFF;
    long differing = 0;
    for (std::size_t p = 0; p + 2 < rgb.size(); p += 3) {
        if (std::abs(rgb[p] - r) + std::abs(rgb[p + 1] - g) + std::abs(rgb[p + 2] - b) > 6)
            differing++;
    }
    return static_cast<int>(differing * 100 / (static_cast<long>(kWidth) * kHeight));
}

// The current context's colour buffer as RGB rows from the top.
std::vector<std::uint8_t> readColour() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4), rgb;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    rgb.reserve(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = kHeight - 1; y >= 0; y--) {
        const std::uint8_t* row = &rgba[static_cast<std::size_t>(y) * kWidth * 4];
        for (int x = 0; x < kWidth; x++) rgb.insert(rgb.end(), row + 4 * x, row + 4 * x + 3);
    }
    return rgb;
}

bool savePng(tark::Machine& m, const std::vector<std::uint8_t>& rgb, const std::string& path) {
    tark::Root picture(m, m.newBitmap(kWidth, kHeight));
    tark::HostBitmapInfo info;
    if (!m.bitmapInfo(picture.word(), &info)) return false;
    for (int y = 0; y < kHeight; y++) {
        std::uint8_t* to = info.pixels + static_cast<std::size_t>(y) * info.stride;
        const std::uint8_t* from = &rgb[static_cast<std::size_t>(y) * kWidth * 3];
        for (int x = 0; x < kWidth; x++) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    std::string error;
    if (!m.savePng(picture.word(), path, &error)) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The lights of the current context, as the engine's frame left them (eye
// space: they were set with the identity model-view matrix).
struct Lights {
    struct One {
        bool on = false;
        float ambient[4], diffuse[4], specular[4], position[4], direction[3];
        float exponent, cutoff, attenuation[3];
    } light[8];
    float model[4];
    float material[4][4];  // ambient, diffuse, specular, emission

    void Read() {
        for (int i = 0; i < 8; i++) {
            One& l = light[i];
            const GLenum n = static_cast<GLenum>(GL_LIGHT0 + i);
            l.on = glIsEnabled(n);
            glGetLightfv(n, GL_AMBIENT, l.ambient);
            glGetLightfv(n, GL_DIFFUSE, l.diffuse);
            glGetLightfv(n, GL_SPECULAR, l.specular);
            glGetLightfv(n, GL_POSITION, l.position);
            glGetLightfv(n, GL_SPOT_DIRECTION, l.direction);
            glGetLightfv(n, GL_SPOT_EXPONENT, &l.exponent);
            glGetLightfv(n, GL_SPOT_CUTOFF, &l.cutoff);
            glGetLightfv(n, GL_CONSTANT_ATTENUATION, &l.attenuation[0]);
            glGetLightfv(n, GL_LINEAR_ATTENUATION, &l.attenuation[1]);
            glGetLightfv(n, GL_QUADRATIC_ATTENUATION, &l.attenuation[2]);
        }
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, model);
    }
    // With the model-view matrix at the identity.
    void Set() const {
        for (int i = 0; i < 8; i++) {
            const One& l = light[i];
            const GLenum n = static_cast<GLenum>(GL_LIGHT0 + i);
            if (!l.on) {
                glDisable(n);
                continue;
            }
            glEnable(n);
            glLightfv(n, GL_AMBIENT, l.ambient);
            glLightfv(n, GL_DIFFUSE, l.diffuse);
            glLightfv(n, GL_SPECULAR, l.specular);
            glLightfv(n, GL_POSITION, l.position);
            glLightfv(n, GL_SPOT_DIRECTION, l.direction);
            glLightf(n, GL_SPOT_EXPONENT, l.exponent);
            glLightf(n, GL_SPOT_CUTOFF, l.cutoff);
            glLightf(n, GL_CONSTANT_ATTENUATION, l.attenuation[0]);
            glLightf(n, GL_LINEAR_ATTENUATION, l.attenuation[1]);
            glLightf(n, GL_QUADRATIC_ATTENUATION, l.attenuation[2]);
        }
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material[0]);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material[1]);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material[2]);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, material[3]);
    }
};

KVector3 transformed(const KMatrix& m, const KVector3& p, float w) {
    const float* a = m.m;
    return KVector3(a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12] * w,
                    a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13] * w,
                    a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14] * w);
}

// The plain program: what a hand-written OpenGL 1.1 renderer of this
// scene would do, in a context of its own.
class Baseline {
public:
    ~Baseline() {
        if (context_) {
            Use();
            if (list_) glDeleteLists(list_, 1);
            if (texture_) glDeleteTextures(1, &texture_);
            OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
            OSMesaDestroyContext(context_);
        }
    }

    // From the session after one engine frame, with the engine's context
    // current: the visible meshes' triangles in eye space, the lights, the
    // projection and the texture of the first textured face.
    bool Build(Session& s) {
        WorldRoot* world = s.worldRoot;
        if (!world || !s.camera) return false;
        std::memcpy(projection_, s.camera->projection.m, sizeof projection_);
        lights_.Read();
        Texture* texture = nullptr;
        const Material* lit = nullptr;
        for (SceneNode* node : world->renderLists.meshes) {
            MeshNode* mesh = static_cast<MeshNode*>(node);
            const Topology* t = mesh->activeTopology;
            if (!mesh->visible || !t) continue;
            const int n = t->UsableVertexCount();
            for (int f = 0; f < t->UsableFaceCount(); f++) {
                const Face& face = t->faces[f];
                if (!face.material || !face.CornersWithin(n)) continue;
                if (!lit) lit = face.material;
                if (!texture && face.material->texture) texture = face.material->texture;
                const bool smooth = (face.material->flags & MAT_GOURAUD) != 0;
                for (int k = 0; k < 3; k++) {
                    const Vertex& v = t->vertices[face.indices[k]];
                    Corner c;
                    c.position = transformed(mesh->worldMatrix, v.position, 1.0f);
                    c.normal =
                        transformed(mesh->worldMatrix, smooth ? v.normal : face.normal, 0.0f);
                    c.u = face.uv1[k].u;
                    c.v = face.uv1[k].v;
                    corners_.push_back(c);
                }
            }
        }
        if (!texture || !lit) return false;
        std::memcpy(lights_.material[0], lit->ambient, sizeof lights_.material[0]);
        std::memcpy(lights_.material[1], lit->diffuse, sizeof lights_.material[1]);
        std::memcpy(lights_.material[2], lit->specular, sizeof lights_.material[2]);
        std::memcpy(lights_.material[3], lit->emission, sizeof lights_.material[3]);
        RgbaPixels image = ReadBackTextureGL(*texture, &textureWidth_, &textureHeight_);
        if (!image) return false;
        image_.assign(image, image + static_cast<std::size_t>(textureWidth_) * textureHeight_ * 4);
        std::free(image);

        // The engine's context lets go, so that its next frame makes it
        // current again.
        wgl::makeCurrent(0, 0);
        pixels_.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        if (!context_ || !Use()) return false;
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection_);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        lights_.Set();
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, textureWidth_, textureHeight_, GL_RGBA,
                          GL_UNSIGNED_BYTE, image_.data());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
        glEnable(GL_TEXTURE_2D);
        glShadeModel(GL_SMOOTH);
        glClearColor(kBackgroundRgb[0], kBackgroundRgb[1], kBackgroundRgb[2], 1.0f);
        list_ = glGenLists(1);
        glNewList(list_, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        for (const Corner& c : corners_) {
            glNormal3fv(&c.normal.x);
            glTexCoord2f(c.u, c.v);
            glVertex3fv(&c.position.x);
        }
        glEnd();
        glEndList();
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        return true;
    }

    int Triangles() const { return static_cast<int>(corners_.size() / 3); }

    bool Use() {
        return OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, kWidth, kHeight);
    }
    void Frame() const {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glCallList(list_);
        glFinish();
    }

private:
    struct Corner {
        KVector3 position, normal;
        float u, v;
    };
    std::vector<Corner> corners_;
    Lights lights_;
    float projection_[16];
    std::vector<std::uint8_t> image_;
    int textureWidth_ = 0, textureHeight_ = 0;
    OSMesaContext context_ = nullptr;
    std::vector<std::uint8_t> pixels_;
    GLuint list_ = 0, texture_ = 0;
};

// ---- one driver's measurement, in a child process ----

struct PartOptions {
    double seconds = 6.0;
    std::string save;  // folder for the pictures, or empty
};

// The scene loaded into a new session of the machine; its camera in *camera.
bool loadScene(tark::Machine& m, const tark::Val& s, tark::Root* camera) {
    tark::Root shell;
    callWord(m, "M3createShell", {s}, &shell);
    const std::string text = render_bench_scene::SceneText(nullptr);
    if (m.call("M3loadString", {s, text, tark::Val::word(shell.word())}).value.word() !=
        tark::IntValue(0)) {
        std::fprintf(stderr, "render_bench: the scene did not load\n%s", m.logText().c_str());
        return false;
    }
    callWord(m, "M3getObj", {s, "eye"}, camera);
    return true;
}

int runPart(const PartOptions& o) {
    tark::Machine m;
    m.setEnvText("FirstPack", KESTGL_SOURCE_DIR "/examples/yard");
    m.offerDeviceCallback(true);  // without it the module never uses OpenGL
    m.load(TARKloadKestGL, TARKfreeKestGL);
    const tark::Word channel = m.defaultChannel();

    tark::Root glSession, softSession, glCamera, softCamera, surface;
    callWord(m, "MX3createSession", {tark::Val::word(channel)}, &glSession);
    callWord(m, "M3create", {tark::Val::word(channel), 0, 0, 0, 0, 0}, &softSession);
    const tark::Val gs = tark::Val::word(glSession.word());
    const tark::Val ss = tark::Val::word(softSession.word());
    if (!loadScene(m, gs, &glCamera) || !loadScene(m, ss, &softCamera)) return 1;
    callWord(m, "_CRsurface", {tark::Val::word(channel), kWidth, kHeight}, &surface);
    tark::Root bitmap(m, m.newBitmap(kWidth, kHeight));
    if (surface.word() == tark::NIL_VALUE || bitmap.word() == tark::NIL_VALUE) {
        std::fprintf(stderr, "render_bench: no render target\n");
        return 1;
    }
    const std::vector<tark::Val> glArgs = {gs,
                                           tark::Val::word(surface.word()),
                                           tark::Val::word(glCamera.word()),
                                           tark::Val(),
                                           tark::Val(),
                                           kBackground};
    const std::vector<tark::Val> softArgs = {ss,
                                             tark::Val::word(bitmap.word()),
                                             tark::Val::word(softCamera.word()),
                                             tark::Val(),
                                             tark::Val(),
                                             kBackground};
    auto engineFrame = [&] {
        callWord(m, "MX3render", glArgs);
        // OpenGL draws when it is made to; the frame counts once it is done.
        glFinish();
    };
    auto softFrame = [&] { callWord(m, "M3scanline", softArgs); };

    engineFrame();
    engineFrame();
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string driver = name ? name : "unknown";
    const std::vector<std::uint8_t> enginePicture = readColour();
    Session* session =
        reinterpret_cast<Session*>(m.fetch(tark::HandleOf(glSession.word()), S3D_SESSION));
    Baseline baseline;
    if (!session || !baseline.Build(*session) || !baseline.Use()) {
        std::fprintf(stderr, "render_bench: no baseline\n");
        return 1;
    }
    baseline.Frame();
    const std::vector<std::uint8_t> baselinePicture = readColour();
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    softFrame();
    tark::HostBitmapInfo drawn;
    if (!m.bitmapInfo(bitmap.word(), &drawn)) return 1;
    std::vector<std::uint8_t> softPicture(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; y++) {
        const std::uint8_t* from = drawn.pixels + static_cast<std::size_t>(y) * drawn.stride;
        std::uint8_t* to = &softPicture[static_cast<std::size_t>(y) * kWidth * 3];
        for (int x = 0; x < kWidth; x++) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }

    // Rounds: each renderer draws one frame that is not timed (the switch of
    // contexts falls on it), then kFramesPerRound timed ones.
    struct Renderer {
        std::function<void()> begin, frame;
        std::vector<double> medians;  // per round
    };
    Renderer renderers[3] = {
        {[] {}, engineFrame, {}},
        {[&] {
             wgl::makeCurrent(0, 0);
             baseline.Use();
         },
         [&] { baseline.Frame(); },
         {}},
        {[] { OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0); }, softFrame, {}},
    };
    const Clock::time_point start = Clock::now();
    int rounds = 0;
    while (rounds < 5 || seconds(start, Clock::now()) < o.seconds) {
        for (Renderer& r : renderers) {
            r.begin();
            r.frame();
            std::vector<double> times;
            for (int i = 0; i < kFramesPerRound; i++) {
                const Clock::time_point before = Clock::now();
                r.frame();
                times.push_back(seconds(before, Clock::now()));
            }
            r.medians.push_back(median(times));
        }
        rounds++;
    }
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);

    if (!o.save.empty()) {
        const std::string tag = driver.substr(0, driver.find(' '));
        if (!savePng(m, enginePicture, o.save + "/opengl-" + tag + ".png") ||
            !savePng(m, baselinePicture, o.save + "/baseline-" + tag + ".png") ||
            !savePng(m, softPicture, o.save + "/software.png"))
            return 1;
    }
    // result: driver, rounds, then per renderer: median ms, coverage, and
    // its ratio to the baseline: median, lowest, highest round.
    std::printf("result %d %d|%s", rounds, baseline.Triangles(), driver.c_str());
    const int coverage[3] = {coveragePercent(enginePicture), coveragePercent(baselinePicture),
                             coveragePercent(softPicture)};
    for (int i = 0; i < 3; i++) {
        std::vector<double> ratios;
        for (int r = 0; r < rounds; r++)
            ratios.push_back(renderers[i].medians[r] / renderers[1].medians[r]);
        std::printf("|%.3f %d %.3f %.3f %.3f", 1000.0 * median(renderers[i].medians), coverage[i],
                    median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
    std::printf("\n");
    std::fflush(stdout);
    m.unload();
    return 0;
}

// ---- the parent: one child per driver, then the table ----

std::string runChild(const std::vector<std::string>& args,
                     const std::vector<std::pair<const char*, const char*>>& env) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) return {};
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return {};
    return text.substr(at + 7);
}

int usage() {
    std::fprintf(stderr,
                 "usage: render_bench [--seconds S] [--save DIR] [--softpipe] | --scene FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    PartOptions part;
    bool child = false, softpipe = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--part") {
            child = true;
        } else if (a == "--seconds" && i + 1 < argc) {
            part.seconds = std::atof(argv[++i]);
        } else if (a == "--scene" && i + 1 < argc) {
            FILE* f = std::fopen(argv[++i], "w");
            if (!f) return 1;
            std::fputs(render_bench_scene::SceneText(nullptr).c_str(), f);
            std::fclose(f);
            return 0;
        } else if (a == "--save" && i + 1 < argc) {
            part.save = argv[++i];
        } else if (a == "--softpipe") {
            softpipe = true;
        } else {
            return usage();
        }
    }
    if (child) return runPart(part);

    struct Run {
        const char* label;
        std::vector<std::pair<const char*, const char*>> env;
    };
    const std::string threads = std::to_string(sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<Run> runs = {
        {"llvmpipe, all threads", {{"GALLIUM_DRIVER", "llvmpipe"}}},
        {"llvmpipe, 1 thread", {{"GALLIUM_DRIVER", "llvmpipe"}, {"LP_NUM_THREADS", "1"}}},
    };
    if (softpipe) runs.push_back({"softpipe", {{"GALLIUM_DRIVER", "softpipe"}}});
    if (!part.save.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(part.save, ec);
    }
    char secondsText[32];
    std::snprintf(secondsText, sizeof secondsText, "%g", part.seconds);

    int triangles = 0;
    render_bench_scene::SceneText(&triangles);
    std::printf("scene: %d textured, lit triangles at %d x %d; %s cores\n", triangles, kWidth,
                kHeight, threads.c_str());
    std::printf("%-22s %-20s %9s %8s %8s  %s\n", "driver", "renderer", "frame ms", "covered",
                "vs plain", "rounds: lowest-highest");
    static const char* const kRenderers[3] = {"OpenGL (MX3render)", "plain OpenGL",
                                              "software (M3scanline)"};
    for (const Run& run : runs) {
        std::vector<std::string> args = {"--part", "--seconds", secondsText};
        if (!part.save.empty()) {
            args.push_back("--save");
            args.push_back(part.save);
        }
        const std::string result = runChild(args, run.env);
        int rounds = 0, drawn = 0;
        char driver[256] = {0};
        double ms[3], ratio[3], low[3], high[3];
        int coverage[3];
        if (std::sscanf(result.c_str(),
                        "%d %d|%255[^|]|%lf %d %lf %lf %lf|%lf %d %lf %lf %lf|%lf %d %lf %lf %lf",
                        &rounds, &drawn, driver, &ms[0], &coverage[0], &ratio[0], &low[0], &high[0],
                        &ms[1], &coverage[1], &ratio[1], &low[1], &high[1], &ms[2], &coverage[2],
                        &ratio[2], &low[2], &high[2]) != 18) {
            std::fprintf(stderr, "render_bench: the %s run failed\n", run.label);
            return 1;
        }
        for (int i = 0; i < 3; i++) {
            std::printf("%-22s %-20s %9.2f %7d%% %7.2fx  %d: %.2f-%.2f\n", i == 0 ? run.label : "",
                        kRenderers[i], ms[i], coverage[i], ratio[i], rounds, low[i], high[i]);
        }
        std::printf("%-22s (%s; plain draws %d visible triangles)\n", "", driver, drawn);
    }
    std::printf(
        "frame ms: median over the rounds; vs plain: the median of the rounds' ratios to the\n"
        "plain OpenGL frame; covered: pixels that are not background. llvmpipe uses every\n"
        "core unless LP_NUM_THREADS says otherwise; the software renderer uses one.\n");
    return 0;
}
