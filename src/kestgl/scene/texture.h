// An image used by materials: read from a file, brought to a size the
// renderer takes, recoloured by the filter prefix of its name, and uploaded
// into the software renderer's RGB copy or, in an OpenGL session, into a
// texture object the OpenGL renderer makes (scene/gl_object_hooks.h), of which
// the texture holds the name.
#pragma once

#include <cstdint>
#include <string>

#include "scene/named_object.h"

// width x height pixels of R, G, B, A bytes, rows bottom-up, unpadded;
// malloc'd and freed by its owner.
using RgbaPixels = std::uint8_t*;

// -1 not set, 0 nearest, 1 linear, 2 linear with nearest mipmap, 3 linear
// with linear mipmap.
using TextureFilter = std::int32_t;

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
// The byte count of width x height pixels of `bytesPerPixel`, or 0 when a
// side is not in 1..kMaxImageSide.
std::size_t ImageBytes(int width, int height, int bytesPerPixel);

// The source column (x * sourceWidth) / width of each column x below width
// (at most 512), without a division per column: the nearest-sample resize.
void NearestSourceColumns(int sourceWidth, int width, std::uint32_t* columns);

// Reads a JPEG file as RGB. The sizes are written once the header is read,
// also when the load fails later. Null on any failure. With conformRule 0
// (software) or 1 (OpenGL), an image of a size that rule does not take is
// resampled to the size it does while it is decoded, byte for byte as
// Texture::ConformSourceSize would, and the sizes made are written at the end.
RgbaPixels JpegLoad(const char* path, int* width, int* height, int conformRule = -1);

class Texture : public NamedObject {
public:
    explicit Texture(std::uint8_t glMode);
    ~Texture() override;

    void SetFileName(const char* text);
    void AssignFileName(const std::string& text);

    // JPEG, then PNG, then BMP, by content. On failure the texture holds no
    // image at all: sizes 0, no buffers, no texture object, not loaded.
    bool Load(const char* path);
    // With `conform`, an image of a size the renderer does not take is
    // resampled to the size it does while it is read (as ConformSourceSize
    // would afterwards, byte for byte) instead of being held whole first.
    bool LoadPng(const char* path, bool conform = false);
    bool LoadBmp(const char* path);
    bool ConformSourceSize();
    bool ConformWorkingSize();  // always the software rule

    // The working image into the software copy, or (OpenGL) into a new
    // texture object; either way `working` is freed once it is used.
    void Upload();
    // Stores 0, 1 or 2. An image already in an OpenGL texture object is read
    // back and uploaded again with the new filter; any other waits for its
    // next upload.
    void SetFilter(int f);
    // Drops every image buffer and the texture object: sizes 0, not loaded.
    void DropImage();

    // The filter prefix of the name, on a copy of `source` into `working`.
    bool ApplyEffects();
    // The same without the prefix's key commands, then the stored key.
    bool ReapplyEffects();
    // Only the stored key, on a copy of `source` into `working`: for an
    // image that already went through the prefix's commands.
    bool ApplyKey();

    std::uint8_t keyRed = 0, keyGreen = 0, keyBlue = 0;
    std::uint8_t keyTolerance = 0;
    int width = 0;
    int height = 0;
    RgbaPixels source = nullptr;
    RgbaPixels working = nullptr;
    TextureFilter filter = -1;
    std::uint32_t glName = 0;   // the texture object, while uploaded
    std::uint8_t uploaded = 0;  // set and cleared by the OpenGL renderer
    std::string fileName;
    std::uint8_t changed = 1;
    std::uint8_t pending = 1;
    std::uint8_t loaded = 0;
    std::uint8_t glMode;
    std::uint8_t* softPixels = nullptr;  // width x height x R, G, B, rows bottom-up
    std::uint8_t keyOn = 0;

private:
    // Resamples until the rule takes the size (at most twice).
    bool Conform(RgbaPixels& pixels, bool openGLRule);
    // One nearest-sample step to TextureConformedSize; false, with the
    // image kept, when there is no memory for it.
    bool ResampleToConformedSize(RgbaPixels& pixels);
    bool RunEffects(bool reapply);
    void DeleteGLTexture();
};
