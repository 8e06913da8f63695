// The benchmark scene of render_bench, as M3D text: a rolling ground of
// textured, Gouraud-lit quads with rows of lit, textured crates on it, seen
// by the camera "eye" at 640 x 480. Its textures come from the sample yard.
// The picture tests draw it too, so that the measured scene is also the
// checked one.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace render_bench_scene {

// The ground's grid of quads.
constexpr int kGroundColumns = 60;
constexpr int kGroundRows = 40;
// Crates of 12 triangles on it, sharing one topology.
constexpr int kCrateColumns = 31;
constexpr int kCrateRows = 14;

inline float groundHeight(float x, float z) {
    return 40.0f * std::sin(x * 0.004f) * std::cos(z * 0.005f);
}

inline void appendf(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void appendf(std::string& s, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s += line;
}

// A crate of 100 units in the material "crate", its faces textured whole.
constexpr const char* kCrateTopology =
    "topo crate {\n"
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

// The scene's text; *triangles gets its triangle count.
inline std::string SceneText(int* triangles) {
    std::string t;
    t += "material ground {\ntexture checker.png\ntype LIGHT\ntype GOURAUD\n}\n";
    t += "material crate {\ntexture bricks.jpg\ntype LIGHT\n}\n";
    t += kCrateTopology;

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
    if (triangles) *triangles = 2 * kGroundColumns * kGroundRows + 12 * crates;
    return t;
}

}  // namespace render_bench_scene
