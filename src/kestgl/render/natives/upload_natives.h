// Texture images from outside the engine: the 8-bit and 24-bit host bitmap
// natives, and the service other modules call with raw RGB pixels.
#pragma once

#include <cstdint>

#include "host/native_table.h"

class Session;
class Texture;

// The TextureUpdateService: the caller has pushed an S3d and an HTx3d.
int updateTextureFromRgb(Machine* m, const std::uint8_t* rgb, int width, int height);

// Which sides an upload of a new size takes without conforming.
enum class UploadSizeRule { Any, Bitmap8, Bitmap24 };
// Puts the texture's working image where its session draws from: the
// software copy, or the texture object (defined anew for a new size or a
// new name, updated in place otherwise). The working image is gone after.
void UploadTextureImage(Session* session, Texture* texture, bool newSize, UploadSizeRule rule,
                        bool setFilters);

// One row of a 24-bit bitmap (blue, green, red) into RGBA; alpha 0 where the
// pixel is the key colour. The second form takes two pixels a step with
// packed integer operations and gives the same bytes.
void ConvertBgrRow(const std::uint8_t* bgr, std::uint8_t* rgba, int width,
                   const std::uint8_t key[3]);
void ConvertBgrRowSse2(const std::uint8_t* bgr, std::uint8_t* rgba, int width,
                       const std::uint8_t key[3]);
