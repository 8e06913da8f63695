// The colour-filter language: one-letter commands with hexadecimal arguments
// that recolour an image (blend, key, channel swaps, hue turn, saturation).
// Texture names carry them as a prefix between two percent signs.
#pragma once

#include <cstdint>
#include <string_view>

// The index just past the second '%' of a name that begins with '%': where
// the file name starts. 0 when the name does not begin with '%' or has no
// second '%' (no prefix: the whole name is the file name).
int FilterPrefixLength(std::string_view name);

// The value of `count` hexadecimal characters from `start`, most significant
// first; any other character, and any position past the end, counts as 0.
int HexValue(std::string_view text, int start, int count);

void RgbToHsv(std::uint8_t r, std::uint8_t g, std::uint8_t b, float* h, float* s, float* v);
void HsvToRgb(float h, float s, float v, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b);

// The bitmap form on 3-byte pixels (B, G, R in memory): every command of
// `commands`, over `height` rows of `width` pixels, rows `stride` bytes apart.
void FilterBitmapPixels(std::string_view commands, std::uint8_t* pixels, int width, int height,
                        int stride);
