// The span fillers of the software rasterizer: each fills pixels
// x0 <= x < x1 of one row of one polygon, testing the one-row depth buffer.
// Pixel x is the three bytes at rowCentre + 3x, its depth depthRow[depthCentre + x].
#pragma once

#include "render/soft/types.h"

// Opaque material colour, lit, fogged and dithered.
void SpanFlat(std::uint8_t* rowCentre, float* depthRow, int depthCentre, const SoftPolygon* polygon,
              int x0, int x1, float depth0, float depth1, int row);
// Each pixel byte remapped through the material's blend table; no depth write.
void SpanTranslucent(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                     const SoftPolygon* polygon, int x0, int x1, float depth0, float depth1,
                     int row);
// Perspective-correct texels, lit, fogged and dithered.
void SpanTextured(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                  const SoftPolygon* polygon, int x0, int x1, float depth0, float depth1, int row);
// As SpanTextured; texels of the key colour leave pixel and depth alone.
void SpanTexturedKeyed(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                       const SoftPolygon* polygon, int x0, int x1, float depth0, float depth1,
                       int row);
// Keyed, and the shaded texel averaged with the pixel; no depth write.
void SpanTexturedKeyedBlend(std::uint8_t* rowCentre, float* depthRow, int depthCentre,
                            const SoftPolygon* polygon, int x0, int x1, float depth0, float depth1,
                            int row);

// Whether the textured fillers draw a texture of this size.
bool SoftTextureSizeSupported(int width, int height);
