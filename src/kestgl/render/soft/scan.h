// The scan back end of the software rasterizer: the active edge list walked
// row by row from the top, spans clipped to the viewport and handed to each
// polygon's filler over a one-row depth buffer; and the wire lines.
#pragma once

#include <cstdint>

#include "render/soft/types.h"

class CameraNode;
class WorldRoot;

// Draws the frame's polygons (SoftScratchOf(root).polygons, by their row
// buckets) into the bitmap, over the module's depth row. Nothing is drawn
// without the depth row, or when the viewport or the bitmap has no rows or
// columns (or the viewport absurdly many).
void RasterizeScanlines(WorldRoot& root, const CameraNode& camera, const HostBitmapView& view);

// The clipped line between two points, x from the bitmap's centre column and
// y upward, in a 0xRRGGBB colour. Stored row 0 and column 0 are never
// touched; a line with a non-finite end point is not drawn. Answers 0.
int DrawLine24(const HostBitmapView& view, float x0, float y0, float x1, float y1, int colour);

// Every pixel of the bitmap set to blue, green, red.
void FillBitmap(const HostBitmapView& view, std::uint8_t blue, std::uint8_t green,
                std::uint8_t red);

// Columns a span may reach: the viewport's, the bitmap's and the depth row's
// limit, whichever is least.
inline constexpr int kSoftMaxColumns = 1599;
// Wider viewports draw nothing: their centre would lie beyond any bitmap.
inline constexpr int kSoftMaxViewportWidth = 1 << 20;
