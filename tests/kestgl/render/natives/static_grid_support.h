// The scenes of the static mesh picture tests, which both renderers draw
// (render/gl/static_mesh_test.cpp, render/soft/scanline_scenes_test.cpp):
// a raised 3 x 3 grid of two-coloured vertices whose every face of
// material m has a twin of material n with its corners in another order,
// so that which of the two covers a pixel hangs on the last bits of their
// depths and any difference in what reaches the rasterizer shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/image_files_support.h"

namespace static_grid {

// Two 16 x 16 textures of varying colour and alpha, first.png and
// second.png, in the tests' folder.
inline void WriteTextures() {
    for (const bool second : {false, true}) {
        image_files::PngSpec png;
        png.width = png.height = 16;
        png.colourType = 6;  // RGBA
        for (int j = 0; j < 16; j++) {
            for (int i = 0; i < 16; i++) {
                const int a = i * 16, b = j * 16;
                const int rgba[4] = {second ? 255 - b : a, second ? 40 : b, second ? a : 128,
                                     second ? (j < 4 ? 0 : 200) : (i < 8 ? 60 : 255)};
                for (int v : rgba) png.rows.push_back(static_cast<std::uint8_t>(v));
            }
        }
        image_files::writePng(image_files::tempPath(second ? "second.png" : "first.png"), png);
    }
}

// A 3 x 3 grid of side 2 with its centre raised, each vertex of its own two
// colours; the first coordinates run past 1 in v on the top row, the second
// ones past 1 in u on the right column, so that faces fall into several
// wrap entries.
inline std::string Vertices() {
    std::string text;
    for (int iy = 0; iy < 3; iy++) {
        for (int ix = 0; ix < 3; ix++) {
            char line[64];
            std::snprintf(line, sizeof line, "  %d %d %d %02x%02x80 80%02x%02x\n", (ix - 1) * 100,
                          (iy - 1) * 100, ix == 1 && iy == 1 ? -60 : 0, 40 + ix * 90, 40 + iy * 90,
                          200 - ix * 80, 60 + iy * 70);
            text += line;
        }
    }
    return text;
}

// The grid's eight faces, their indices moved by `first`, with both sets of
// coordinates; their corners taken from the `turn`th on.
inline std::string Faces(int first = 0, int turn = 0) {
    static const int kFaces[8][3] = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4},
                                     {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}};
    std::string text;
    for (const auto& f : kFaces) {
        text += " ";
        for (int k = 0; k < 3; k++) {
            const int i = f[(k + turn) % 3];
            const int ix = i % 3, iy = i / 3;
            text += " " + std::to_string(first + i) + " " + std::to_string(ix * 120) + " " +
                    std::to_string(iy * 200) + " " + std::to_string(iy * 100 + 20) + " " +
                    std::to_string(ix * 180);
        }
        text += "\n";
    }
    return text;
}

// The scene text: material m with the case's lines, the grid, and a shell
// "world" holding the camera "eye" (near 0.1 and far 10, fog from 3 when
// `fog`) and either three meshes of the grid, turned and scaled, the
// farthest in the fog when it is on; or a father turned one way (its faces
// invisible, but giving its vertices their normals) and a son turned
// another whose faces are linked into the father's vertices.
inline std::string SceneText(const std::string& material, bool fog, bool linkedFaces) {
    auto flat = [](const char* name, const char* rgb, const char* extra) {
        return std::string("material ") + name + " {\ncolor " + rgb + "\ntype NOLIGHT\n" + extra +
               "}\n";
    };
    const std::string grids =
        "  mesh a {\n  -60 30 350 5000 3000 1000 130\n  topo grid\n  }\n"
        "  mesh b {\n  80 -40 600 -7000 9000 300 210\n  topo grid\n  }\n"
        "  mesh c {\n  0 10 880 12000 -4000 20000 300\n  topo grid\n  }\n";
    const std::string linked =
        "  mesh father {\n  20 -10 450 6000 3000 0 150\n" + Vertices() + "  hidden\n" + Faces() +
        "  mesh son {\n  0 0 0 9000 -5000 2000 80\n  0 0 0\n  m\n" + Faces(1) + "  }\n  }\n";
    const std::string eye = std::string("  camera eye {\n  0 0 0 0 0 0\n  32 32 32 32\n") +
                            (fog ? "  10 300 1000\n" : "  10 5000 4000\n") + "  }\n";
    return "material m {\ncolor 3366cc\nfacecolor1 cc9933\nfacecolor2 33cc66\n" + material + "}\n" +
           flat("hidden", "ffffff", "type TRANSPARENCY255\n") + flat("n", "ff8000", "") +
           "topo grid {\n" + Vertices() + "  m\n" + Faces() + "  n\n" + Faces(0, 1) + "}\n" +
           "shell world {\n0 0 0 0 0 0\n" + eye + (linkedFaces ? linked : grids) + "}\n";
}

}  // namespace static_grid
