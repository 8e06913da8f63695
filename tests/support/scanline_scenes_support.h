// The scenes of the software frame's benchmark and of the test that keeps
// its pictures, built through the natives as a script would build them: a
// rolling ground grid of about N textured, Gouraud-lit triangles under an
// ambient, a parallel and an omni light, and the benchmark scene of
// render_bench (render_bench_scene_support.h) made face by face. Nothing
// passes through the M3D reader's numbers but the zeros of the camera's
// header (M3D has no native that makes a camera; M3setCamera then sets all
// of its values), so the pictures depend on the natives' units alone.
// Textures come from the sample yard (FirstPack = examples/yard).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/render_bench_scene_support.h"
#include "tark/machine.h"

namespace scanline_scenes {

using tark::Root;
using tark::Val;

inline constexpr int kMatTextured = 1, kMatGouraud = 2, kMatLight = 8;
inline constexpr int kLightAmbient = 0, kLightPara = 1, kLightOmni = 2;

// A scene built into a session: its camera and what it holds.
struct Scene {
    Root camera;
    int triangles = 0;
    int meshes = 0;
};

class Builder {
public:
    Builder(tark::Machine& m, Val session) : m_(m), s_(std::move(session)) {}

    // False once any call failed; what failed is in error().
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    Root call(const char* name, const std::vector<Val>& args) {
        tark::CallResult r = m_.call(name, args);
        if (!r.ok() && error_.empty()) error_ = std::string(name) + ": " + r.error;
        return r.value;
    }
    static Val H(const Root& r) { return Val::word(r.word()); }

    // A textured material of the sample yard's image, with those type flags.
    Root texturedMaterial(const char* name, const char* image, int flags) {
        Root texture = call("M3createTexture", {s_, image});
        Root material = call("M3createMaterial", {s_, name});
        call("M3chgMaterialTexture", {s_, H(material), H(texture)});
        call("M3setType", {s_, H(material), flags});
        return material;
    }

    // A node placed and turned (65536ths of a turn, about Y then X).
    void place(const Root& node, float x, float y, float z, int aboutY, int aboutX) {
        call("M3setObjVecF", {s_, H(node), Val::tuple({x, y, z})});
        call("M3setObjAng", {s_, H(node), Val::tuple({aboutY, aboutX, 0})});
    }

    // A named grey light below the father.
    void light(const Root& father, const char* name, int kind, int ambient, int diffuse, int range,
               float x, float y, float z, int aboutY, int aboutX) {
        Root l = call("M3createLight", {s_, kind, ambient, diffuse, range, 0, 0});
        call("M3renameObj", {s_, H(l), name});
        place(l, x, y, z, aboutY, aboutX);
        call("M3link", {s_, H(l), H(father)});
    }

    // A mesh of the topology, named, below the father.
    Root mesh(const Root& father, const Root& topology, const char* name) {
        Root m = call("M3createMesh", {s_, H(topology)});
        call("M3renameObj", {s_, H(m), name});
        call("M3link", {s_, H(m), H(father)});
        return m;
    }

    // The camera "eye" below the father: focal lengths 320, a 640 x 480
    // viewport, distances in hundredths as a camera block gives them.
    Root camera(const Root& father, float x, float y, float z, int aboutX, int nearDistance,
                int fogStart, int far) {
        call("M3loadString",
             {s_, "camera eye {\n0 0 0 0 0 0\n320 320 320 240\n100 100 100\n}\n", H(father)});
        Root eye = call("M3getObj", {s_, "eye"});
        call("M3setCamera", {s_, H(eye),
                             Val::tuple({Val::tuple({320, 320}), Val::tuple({320, 240}),
                                         Val::tuple({nearDistance, fogStart, far})})});
        call("M3setObjVecF", {s_, H(eye), Val::tuple({x, y, z})});
        call("M3setObjAng", {s_, H(eye), Val::tuple({0, aboutX, 0})});
        return eye;
    }

    // The rows x columns quads of the grid's vertices (row-major, columns + 1
    // a row) as two faces each, the texture spanning four quads each way.
    void gridFaces(const Root& topology, const Root& material, int columns, int rows) {
        const int stride = columns + 1;
        for (int j = 0; j < rows; j++) {
            for (int i = 0; i < columns; i++) {
                const int a = j * stride + i, b = a + stride, c = b + 1, d = a + 1;
                const int u0 = (i % 4) * 64, u1 = u0 + 64;
                const int v0 = (j % 4) * 64, v1 = v0 + 64;
                face(topology, material, a, u0, v0, d, u1, v0, c, u1, v1);
                face(topology, material, a, u0, v0, c, u1, v1, b, u0, v1);
            }
        }
    }

    void face(const Root& topology, const Root& material, int a, int ua, int va, int b, int ub,
              int vb, int c, int uc, int vc) {
        call("M3topoAddFace",
             {s_, H(topology), Val::tuple({a, b, c}),
              Val::tuple({Val::tuple({ua, va}), Val::tuple({ub, vb}), Val::tuple({uc, vc})}), Val(),
              H(material)});
    }

    // In lists of a few hundred: a list is nested pairs, copied by recursion.
    void vertices(const Root& topology, const std::vector<Val>& positions) {
        constexpr std::size_t kChunk = 256;
        for (std::size_t i = 0; i < positions.size(); i += kChunk) {
            const std::size_t end = std::min(positions.size(), i + kChunk);
            call("M3topoAddVerticesF",
                 {s_, H(topology),
                  Val::list(std::vector<Val>(positions.begin() + i, positions.begin() + end))});
        }
    }

private:
    tark::Machine& m_;
    Val s_;
    std::string error_;
};

// Columns (and rows) of the grid of about that many triangles.
inline int GridColumns(int triangles) {
    const int n = static_cast<int>(std::sqrt(triangles / 2.0));
    return n < 2 ? 2 : n;
}

// A square grid of 2 n^2 triangles (n = GridColumns(triangles)), 3000
// hundredths a side, seen whole from above its near edge. False, with the
// failure in *error, when a native failed.
inline bool BuildGrid(tark::Machine& m, Val session, int triangles, Scene* out,
                      std::string* error) {
    Builder b(m, session);
    const int n = GridColumns(triangles);
    Root world = b.call("M3createShell", {session});
    Root ground =
        b.texturedMaterial("ground", "checker.png", kMatTextured | kMatLight | kMatGouraud);
    Root topology = b.call("M3createTopo", {session});
    std::vector<Val> positions;
    const float step = 3000.0f / static_cast<float>(n);
    for (int j = 0; j <= n; j++) {
        for (int i = 0; i <= n; i++) {
            const float x = -1500.0f + step * static_cast<float>(i);
            const float z = step * static_cast<float>(j);
            const float y = 40.0f * std::sin(x * 0.004f) * std::cos(z * 0.005f);
            positions.push_back(Val::tuple({x, y, z}));
        }
    }
    b.vertices(topology, positions);
    b.gridFaces(topology, ground, n, n);
    b.mesh(world, topology, "ground");
    b.light(world, "sky", kLightAmbient, 4, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0);
    b.light(world, "sun", kLightPara, 0, 16, 0, 0.0f, 1000.0f, -500.0f, 6000, 9000);
    b.light(world, "bulb", kLightOmni, 0, 20, 1500, 0.0f, 300.0f, 1500.0f, 0, 0);
    out->camera = b.camera(world, 0.0f, 1400.0f, -900.0f, -5200, 10, 5000, 6000);
    out->triangles = 2 * n * n;
    out->meshes = 1;
    if (error) *error = b.error();
    return b.ok();
}

// The benchmark scene of render_bench (render_bench_scene::SceneText), made
// by the natives: the rolling ground of 60 x 40 quads and 434 turned crates
// of 12 faces sharing one topology, under an ambient and a parallel light.
inline bool BuildBenchScene(tark::Machine& m, Val session, Scene* out, std::string* error) {
    namespace rb = render_bench_scene;
    Builder b(m, session);
    Root world = b.call("M3createShell", {session});
    Root ground =
        b.texturedMaterial("ground", "checker.png", kMatTextured | kMatLight | kMatGouraud);
    Root crate = b.texturedMaterial("crate", "bricks.jpg", kMatTextured | kMatLight);

    Root crateTopology = b.call("M3createTopo", {session});
    std::vector<Val> corners;
    for (int k = 0; k < 8; k++) {
        const float x = (k == 1 || k == 2 || k == 5 || k == 6) ? 50.0f : -50.0f;
        const float y = (k == 2 || k == 3 || k == 6 || k == 7) ? 50.0f : -50.0f;
        const float z = k < 4 ? -50.0f : 50.0f;
        corners.push_back(Val::tuple({x, y, z}));
    }
    b.vertices(crateTopology, corners);
    // The crate's six quads as rb::kCrateTopology gives them, two faces each.
    static const int kQuads[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                                     {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    for (const auto& q : kQuads) {
        b.face(crateTopology, crate, q[0], 0, 0, q[1], 255, 0, q[2], 255, 255);
        b.face(crateTopology, crate, q[0], 0, 0, q[2], 255, 255, q[3], 0, 255);
    }

    Root groundTopology = b.call("M3createTopo", {session});
    std::vector<Val> positions;
    for (int j = 0; j <= rb::kGroundRows; j++) {
        for (int i = 0; i <= rb::kGroundColumns; i++) {
            const float x = -1500.0f + 50.0f * static_cast<float>(i);
            const float z = 50.0f * static_cast<float>(j);
            positions.push_back(Val::tuple({x, rb::groundHeight(x, z), z}));
        }
    }
    b.vertices(groundTopology, positions);
    b.gridFaces(groundTopology, ground, rb::kGroundColumns, rb::kGroundRows);
    b.mesh(world, groundTopology, "ground");

    int crates = 0;
    for (int j = 0; j < rb::kCrateRows; j++) {
        for (int i = 0; i < rb::kCrateColumns; i++) {
            const float x = -1500.0f + 100.0f * static_cast<float>(i) + 25.0f;
            const float z = 250.0f + 100.0f * static_cast<float>(j);
            const int angle = (i * 7919 + j * 104729) % 65536;
            char name[32];
            std::snprintf(name, sizeof name, "crate%d", crates);
            Root mesh = b.mesh(world, crateTopology, name);
            b.call("M3setObjScale", {session, Builder::H(mesh), 40});
            b.place(mesh, x, rb::groundHeight(x, z) + 20.0f, z, angle, 0);
            crates++;
        }
    }
    b.light(world, "sky", kLightAmbient, 20, 0, 0, 0.0f, 0.0f, 0.0f, 0, 0);
    b.light(world, "sun", kLightPara, 0, 44, 0, 0.0f, 1000.0f, -500.0f, 6000, 9000);
    out->camera = b.camera(world, 0.0f, 420.0f, -350.0f, -4200, 10, 2500, 3000);
    out->triangles = 2 * rb::kGroundColumns * rb::kGroundRows + 12 * crates;
    out->meshes = 1 + crates;
    if (error) *error = b.error();
    return b.ok();
}

}  // namespace scanline_scenes
