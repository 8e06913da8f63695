#include "scene/texture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scene/object_type.h"
#include "scene/scene_hooks.h"
#include "scene/scene_state.h"

Texture::Texture(std::uint8_t mode) : glMode(mode) { type = kObjTexture; }

Texture::~Texture() {
    std::free(source);
    std::free(working);
    std::free(softPixels);
    DeleteGLTexture();
}

void Texture::SetFileName(const char* text) {
    fileName = text ? text : "";
    pending = 1;
}

void Texture::AssignFileName(const std::string& text) {
    fileName = text;
    pending = 1;
}

void Texture::DeleteGLTexture() {
    if (uploaded && glMode && gGLObjectHooks) gGLObjectHooks->deleteTexture(*this);
    uploaded = 0;
}

void Texture::DropImage() {
    std::free(source);
    source = nullptr;
    std::free(working);
    working = nullptr;
    std::free(softPixels);
    softPixels = nullptr;
    DeleteGLTexture();
    width = 0;
    height = 0;
    loaded = 0;
}

bool Texture::Load(const PackageFile& file) {
    if (!file.IsOpen()) {
        DropImage();
        return false;
    }
    const SizeRule rule = glMode ? SizeRule::OpenGL : SizeRule::Software;
    bool ok = false;
    for (const ImageFormat& format : kImageFormats) {
        DecodedImage image;
        ok = format.load(file, rule, &image);
        // A palette's key is the texture's once it is read, whether or not
        // the pixels follow.
        if (image.keyed) {
            keyRed = image.keyRed;
            keyGreen = image.keyGreen;
            keyBlue = image.keyBlue;
        }
        if (!ok) continue;
        std::free(source);
        source = image.Release();
        width = image.width;
        height = image.height;
        break;
    }
    if (ok) {
        loaded = 1;
        ok = ConformSourceSize();
    }
    if (!ok) DropImage();
    return ok;
}

bool Texture::Conform(RgbaPixels& pixels, bool openGLRule) {
    if (!pixels || ImageBytes(width, height, 4) == 0) {
        loaded = 0;
        return false;
    }
    // An image at most 32 long and less than half as wide (8 x 32) is first
    // made 16 x 32, which neither renderer takes; the second step makes it
    // 32 x 32, as the readers that resample while they decode (PNG, JPEG)
    // followed by this one always did.
    for (int step = 0; step < 2; step++) {
        if (TextureSizeAccepted(width, height, openGLRule)) return true;
        if (!ResampleToConformedSize(pixels)) break;
    }
    if (TextureSizeAccepted(width, height, openGLRule)) return true;
    loaded = 0;
    return false;
}

bool Texture::ResampleToConformedSize(RgbaPixels& pixels) {
    int w = 0, h = 0;
    TextureConformedSize(width, height, &w, &h);
    // The rule never makes a side above 512.
    std::uint32_t columns[512];
    if (w > 512) return false;
    auto* resampled = static_cast<RgbaPixels>(std::malloc(ImageBytes(w, h, 4)));
    if (!resampled) return false;
    // Source row (y * height) / h stepped like the columns.
    NearestSourceColumns(width, w, columns);
    const int wholeRows = height / h, partRows = height % h;
    int sy = 0, rowRemainder = 0;
    std::uint8_t* out = resampled;
    for (int y = 0; y < h; y++) {
        const std::uint8_t* in = pixels + 4 * static_cast<std::size_t>(sy) * width;
        for (int x = 0; x < w; x++, out += 4) {
            std::memcpy(out, in + 4 * static_cast<std::size_t>(columns[x]), 4);
        }
        sy += wholeRows;
        rowRemainder += partRows;
        if (rowRemainder >= h) {
            rowRemainder -= h;
            sy++;
        }
    }
    std::free(pixels);
    pixels = resampled;
    width = w;
    height = h;
    return true;
}

bool Texture::ConformSourceSize() { return Conform(source, glMode != 0); }

bool Texture::ConformWorkingSize() { return Conform(working, false); }

void Texture::Upload() {
    if (!glMode) {
        std::free(softPixels);
        softPixels = nullptr;
        if (!working) return;
        const std::size_t pixelCount = ImageBytes(width, height, 1);
        softPixels = pixelCount ? static_cast<std::uint8_t*>(std::malloc(pixelCount * 3)) : nullptr;
        if (softPixels) {
            const std::uint8_t* in = working;
            std::uint8_t* out = softPixels;
            for (std::size_t i = 0; i < pixelCount; i++, in += 4, out += 3) {
                out[0] = in[0], out[1] = in[1], out[2] = in[2];
            }
        }
        std::free(working);
        working = nullptr;
        return;
    }

    // Without the OpenGL renderer, as without a context, nothing can be
    // made, and the image is kept for a later upload.
    if (gGLObjectHooks)
        gGLObjectHooks->uploadTexture(*this);
    else
        uploaded = 0;
}

void Texture::SetFilter(int f) {
    if (f < 0 || f > 2) return;
    filter = f;
    // Only an OpenGL session's loaded, uploaded image can be given the new
    // filter now: it is read back at the size the object really holds (a
    // load since the upload may have changed width and height) and uploaded
    // again. Pixels waiting in `working` are left for their own upload.
    if (!glMode || !loaded || !uploaded || !gGLObjectHooks) return;
    gGLObjectHooks->refilterTexture(*this);
}
