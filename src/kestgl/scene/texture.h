// An image used by materials: read from a file, brought to a size the
// renderer takes, recoloured by the filter prefix of its name, and uploaded
// into the software renderer's RGB copy or, in an OpenGL session, into a
// texture object the OpenGL renderer makes (scene/scene_hooks.h), of which
// the texture holds the name.
#pragma once

#include <cstdint>
#include <string>

#include "host/package_file.h"
#include "image/image_reader.h"
#include "scene/named_object.h"

// -1 not set, 0 nearest, 1 linear, 2 linear with nearest mipmap, 3 linear
// with linear mipmap.
using TextureFilter = std::int32_t;

class Texture : public NamedObject {
public:
    explicit Texture(std::uint8_t glMode);
    ~Texture() override;

    void SetFileName(const char* text);
    void AssignFileName(const std::string& text);

    // The first of kImageFormats that reads the open file, under the
    // renderer's size rule (an image of a size it does not take is resampled
    // while it is read where the reader can, as ConformSourceSize would
    // afterwards). On failure (also when nothing is open) the texture holds
    // no image at all: sizes 0, no buffers, no texture object, not loaded.
    bool Load(const PackageFile& file);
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
