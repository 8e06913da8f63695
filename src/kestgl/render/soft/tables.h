// The software renderer's colour tables: 16 fog levels of 64 light levels,
// each a 256-byte table per pixel byte (blue, green, red, then a zero slot),
// and the 2 x 2 dither of fractional light levels.
#pragma once

#include <cstdint>

#include "math/colour.h"

inline constexpr int kFogLevels = 16;
inline constexpr int kLightLevels = 64;
inline constexpr int kShadeEntryBytes = 1024;  // four 256-byte slots
inline constexpr int kFogBlockBytes = kLightLevels * kShadeEntryBytes;

// 16.16 fractions added to a 16.16 level before it is cut to an index,
// by (row & 1) * 2 + (column & 1).
inline constexpr std::uint32_t kDitherOffsets[4] = {0, 0x8000, 0xC000, 0x4000};

// Fog block 0 for every level, then the fog blocks for white. Answers 0.
int BuildShadeTables();
// Fog blocks 1..15 fading toward the colour (red in the low byte); nothing
// when they were last built for the same colour. Answers 0.
int BuildFogTables(PackedColour colour);

// Start of fog block f (taken as 0..15).
std::uint8_t* ShadeTableBlock(int fog);
