// What the M3D benchmark's reads (m3d_bench.cpp) and saves
// (m3d_save_bench.cpp) share: the counting allocator's figures, the clock
// and the generated scene of meshes.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace m3d_bench {

// The bytes held through operator new, and the most held since last set.
extern std::size_t gHeld;
extern std::size_t gPeak;

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0);

void appendf(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

struct SceneCounts {
    long meshes = 0, vertices = 0, triangles = 0;
};

// Writes the scene of `meshes` meshes of grids to `path`; answers its counts.
SceneCounts writeScene(const std::string& path, int meshes);

// The saves: brother shells at four sizes, and the scene of `meshes`
// meshes loaded once.
void benchSaves(int rounds, int meshes);

}  // namespace m3d_bench
