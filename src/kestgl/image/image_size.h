// The size rules of images: what an image file may declare, the sizes each
// renderer takes as they are, and the size any other is resampled to.
#pragma once

#include <cstddef>
#include <cstdint>

// Sides above this, from any file, are refused like a decode error.
inline constexpr int kMaxImageSide = 16384;
// So are images of more pixels than this (4096 x 4096, 64 MiB as RGBA).
inline constexpr std::int64_t kMaxImageFilePixels = std::int64_t{4096} * 4096;

// Whether a size an image file's header declares is read on: both sides in
// 1..kMaxImageSide and at most kMaxImageFilePixels pixels. Each reader asks
// right after the header, before any pixel buffer exists.
bool ImageFileSizeAccepted(std::int64_t width, std::int64_t height);

// Whether width x height is a size the renderer takes as it is.
bool TextureSizeAccepted(int width, int height, bool openGL);
// The size an image of another size is resampled to.
void TextureConformedSize(int width, int height, int* newWidth, int* newHeight);

// The rule an image is read under: kept at its size, or brought to a size
// the software or the OpenGL renderer takes.
enum class SizeRule { AsStored, Software, OpenGL };
// Whether the rule resamples a width x height image, and to what size.
bool SizeToResample(SizeRule rule, int width, int height, int* newWidth, int* newHeight);

// The byte count of width x height pixels of `bytesPerPixel`, or 0 when a
// side is not in 1..kMaxImageSide.
std::size_t ImageBytes(int width, int height, int bytesPerPixel);

// The source column (x * sourceWidth) / width of each column x below width
// (at most 512), without a division per column: the nearest-sample resize.
void NearestSourceColumns(int sourceWidth, int width, std::uint32_t* columns);
