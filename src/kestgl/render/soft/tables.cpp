/*
 * Precomputes the lit and fogged value of every colour byte into one shared static array. Fog
 * block 0 holds the light levels alone and the other blocks are mixed from it, so it has to be
 * filled first. The last fog colour is remembered, and a repeated build for it returns at once.
 */
#include "render/soft/tables.h"

#include <cstring>

namespace {

alignas(64) std::uint8_t shadeTables[kFogLevels][kLightLevels][4][256];
// No colour word a build passes has all bits set, so the first build runs.
PackedColour gSoftFogColour = -1;

}  // namespace

std::uint8_t* ShadeTableBlock(int fog) {
    if (fog < 0) fog = 0;
    if (fog >= kFogLevels) fog = kFogLevels - 1;
    return &shadeTables[fog][0][0][0];
}

int BuildFogTables(PackedColour colour) {
    if (colour == gSoftFogColour) return 0;
    // Blue first, to match the slot order of the tables.
    const int fogChannel[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
    for (int k = 1; k < kFogLevels; k++) {
        for (int j = 0; j < kLightLevels; j++) {
            for (int c = 0; c < 3; c++) {
                const std::uint8_t* base = shadeTables[0][j][c];
                std::uint8_t* out = shadeTables[k][j][c];
                const int fog = fogChannel[c] * k;
                for (int i = 0; i < 256; i++) {
                    // The weights add up to 16, so the result fits a byte: base 100 at k = 4
                    // toward 255 gives (1200 + 1020) >> 4 = 138.
                    out[i] = static_cast<std::uint8_t>((base[i] * (16 - k) + fog) >> 4);
                }
            }
        }
    }
    gSoftFogColour = colour;
    return 0;
}

int BuildShadeTables() {
    std::memset(shadeTables, 0, sizeof shadeTables);
    for (int j = 0; j < kLightLevels; j++) {
        for (int i = 1; i < 256; i++) {
            // Level 31 leaves the byte alone; 100 becomes 228 at level 63 and is clamped to 0 at
            // level 0.
            int value = i + 4 * (j - 31);
            if (value < 0) value = 0;
            if (value > 255) value = 255;
            for (int c = 0; c < 3; c++) shadeTables[0][j][c][i] = static_cast<std::uint8_t>(value);
        }
    }
    // Block 0 may have changed under blocks built for white before.
    gSoftFogColour = -1;
    return BuildFogTables(0xFFFFFF);
}
