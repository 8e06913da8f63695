// What geometry costs the software renderer: a rolling, textured, Gouraud-lit
// grid of N triangles (under an ambient, a parallel and an omni light) drawn
// by M3scanline at 640 x 480, and in the same rounds the polygon set-up on
// its own: as the frame runs it (every vertex projected and lit once, shared
// by its faces) and face corner by face corner, as it was done before.
//
//   soft_geometry_bench [--rounds R] [--triangles N ...]
//
// Rounds alternate the three measurements; each figure is a median.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "module/module.h"
#include "render/soft/setup.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/light_node.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/world_root.h"
#include "session/session_natives.h"
#include "support/render_bench_scene.h"
#include "tark/machine.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

using render_bench_scene::appendf;

// A square grid of about `triangles` triangles, 3000 units a side, seen whole.
std::string sceneText(int triangles, int* columns) {
    const int n = std::max(2, static_cast<int>(std::sqrt(triangles / 2.0)));
    *columns = n;
    std::string t;
    t += "material ground {\ntexture checker.png\ntype LIGHT\ntype GOURAUD\n}\n";
    t += "shell world {\n0 0 0 0 0 0\n  mesh ground {\n  0 0 0 0 0 0\n";
    const float step = 3000.0f / static_cast<float>(n);
    for (int j = 0; j <= n; j++) {
        for (int i = 0; i <= n; i++) {
            const float x = -1500.0f + step * static_cast<float>(i);
            const float z = step * static_cast<float>(j);
            appendf(t, "  %.2f %.2f %.2f\n", x, 40.0f * std::sin(x * 0.004f) * std::cos(z * 0.005f),
                    z);
        }
    }
    t += "  ground\n";
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            const int a = j * (n + 1) + i, b = a + n + 1, c = b + 1, d = a + 1;
            const int u0 = (i % 4) * 64, v0 = (j % 4) * 64;
            appendf(t, "  %d %d %d %d %d %d %d %d %d %d %d %d\n", a, u0, v0, d, u0 + 64, v0, c,
                    u0 + 64, v0 + 64, b, u0, v0 + 64);
        }
    }
    t += "  }\n";
    t += "  camera eye {\n  0 1400 -900 0 -5200 0\n  320 320 320 240\n  10 5000 6000\n  }\n";
    t += "  light sky {\n  0 0 0 0 0 0\n  ambient 4 0\n  }\n";
    t += "  light sun {\n  0 1000 -500 6000 9000 0\n  para 0 16\n  }\n";
    t += "  light bulb {\n  0 300 1500 0 0 0\n  omni 0 20 1500\n  }\n";
    t += "}\n";
    return t;
}

tark::Word callWord(tark::Machine& m, const char* name, const std::vector<tark::Val>& args,
                    tark::Root* keep = nullptr) {
    tark::CallResult r = m.call(name, args);
    if (!r.ok()) {
        std::fprintf(stderr, "soft_geometry_bench: %s failed: %s\n", name, r.error.c_str());
        std::exit(1);
    }
    if (keep) *keep = r.value;
    return r.word();
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The polygon set-up of every face of the frame's meshes into `out`, with or
// without the per-vertex sharing; answers the polygons made.
std::size_t setUpFaces(WorldRoot& world, const CameraNode& camera, bool share,
                       std::vector<SoftPolygon>& out, std::vector<SoftSharedVertex>& shared,
                       std::uint32_t& stamp) {
    SoftProjection projection = SoftProjectionOf(camera, false, false);
    projection.lightsIgnorePosition = true;
    for (const SceneNode* node : world.renderLists.lights) {
        const int kind = static_cast<const LightNode*>(node)->kind;
        if (kind == LIGHT_OMNI || kind == LIGHT_SPOT) projection.lightsIgnorePosition = false;
    }
    std::size_t made = 0;
    for (SceneNode* node : world.renderLists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        const Topology* topology = mesh->activeTopology;
        if (!mesh->visible || !topology) continue;
        if (shared.size() < mesh->positions.size()) shared.resize(mesh->positions.size());
        ++stamp;
        const int faces = topology->UsableFaceCount();
        if (out.size() < static_cast<std::size_t>(faces) + made) out.resize(faces + made);
        for (int f = 0; f < faces; f++) {
            const Face& face = topology->faces[f];
            const KVector3* positions[3];
            const KVector3* normals[3];
            SoftSharedVertex* corners[3];
            for (int c = 0; c < 3; c++) {
                positions[c] = mesh->PositionAt(face.indices[c]);
                normals[c] = &mesh->vertexNormals[face.indices[c]];
                corners[c] = share ? &shared[face.indices[c]] : nullptr;
            }
            if (BuildFacePolygon(world, projection, face.material, mesh->faceNormals[f], positions,
                                 normals, face.uv1, corners, stamp, &out[made]))
                made++;
        }
    }
    return made;
}

int runScene(int wanted, int rounds) {
    tark::Machine m;
    m.setEnvText("FirstPack", KESTGL_SOURCE_DIR "/examples/yard");
    m.setEnvText("3dhardware", "Tark Software 3D Engine");
    m.load(TARKloadKestGL, TARKfreeKestGL);
    const tark::Word channel = m.defaultChannel();
    tark::Root session, camera, target;
    callWord(m, "M3create", {tark::Val::word(channel), 0, 0, 0, 0, 0}, &session);
    const tark::Val s = tark::Val::word(session.word());
    int columns = 0;
    const std::string text = sceneText(wanted, &columns);
    if (m.call("M3loadString", {s, text, tark::Val()}).value.word() != tark::IntValue(0)) {
        std::fprintf(stderr, "soft_geometry_bench: the scene did not load\n%s",
                     m.logText().c_str());
        return 1;
    }
    callWord(m, "M3getObj", {s, "eye"}, &camera);
    target = tark::Root(m, m.newBitmap(kWidth, kHeight));
    const std::vector<tark::Val> args = {s,
                                         tark::Val::word(target.word()),
                                         tark::Val::word(camera.word()),
                                         tark::Val(),
                                         tark::Val(),
                                         0x00402818};
    auto frame = [&] { callWord(m, "M3scanline", args); };
    frame();
    Session* session3d =
        reinterpret_cast<Session*>(m.fetch(tark::HandleOf(session.word()), S3D_SESSION));
    WorldRoot& world = *session3d->worldRoot;
    const CameraNode& eye = *session3d->camera;

    std::vector<SoftPolygon> polygons;
    std::vector<SoftSharedVertex> shared;
    std::uint32_t stamp = 0;
    std::vector<double> frames, setUps, shares, corners;
    std::size_t drawn = 0;
    for (int r = 0; r < rounds; r++) {
        Clock::time_point t = Clock::now();
        frame();
        frames.push_back(secondsSince(t));
        // The frame's own set-up stage, on the positions the frame left.
        t = Clock::now();
        BuildPolygons(world, eye, false, false);
        setUps.push_back(secondsSince(t));
        t = Clock::now();
        drawn = setUpFaces(world, eye, true, polygons, shared, stamp);
        shares.push_back(secondsSince(t));
        t = Clock::now();
        setUpFaces(world, eye, false, polygons, shared, stamp);
        corners.push_back(secondsSince(t));
    }
    const int triangles = 2 * columns * columns;
    const int vertices = (columns + 1) * (columns + 1);
    const double f = median(frames), g = median(setUps), sv = median(shares), pc = median(corners);
    std::printf("%d triangles (%d vertices, %d face corners, %zu polygons drawn), %d rounds:\n",
                triangles, vertices, 3 * triangles, drawn, rounds);
    std::printf(
        "  software frame %.2f ms; geometry (polygon set-up) %.2f ms = %.0f%% of the "
        "frame\n",
        1000.0 * f, 1000.0 * g, 100.0 * g / f);
    std::printf(
        "  set-up with shared vertices %.2f ms, per face corner %.2f ms: ratio %.2fx "
        "(projections and Gouraud levels: %d per-vertex vs %d per-corner)\n",
        1000.0 * sv, 1000.0 * pc, sv / pc, vertices, 3 * triangles);
    std::fflush(stdout);
    m.unload();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--triangles" && i + 1 < argc) {
            sizes.push_back(std::max(8, std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "usage: soft_geometry_bench [--rounds R] [--triangles N ...]\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {10000, 100000};
    for (int n : sizes) {
        if (runScene(n, rounds) != 0) return 1;
    }
    return 0;
}
