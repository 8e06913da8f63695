/*
 * Keeps a material's derived values in step with its colours and transparency. The setters refresh
 * the float forms, and in software sessions, where glMode is 0, they also rebuild the blend table
 * the material owns. Its two textures are counted references, released on destruction.
 */
#include "scene/material.h"

#include <cstdlib>
#include <new>

#include "scene/object_type.h"
#include "scene/texture.h"

int BuildBlendTable(int colour, int alpha, std::uint8_t* table) {
    if (!table) return 0;
    const std::int32_t a = alpha & 255;
    for (int c = 0; c < 3; c++) {
        const std::int32_t channel = (colour >> (8 * c)) & 255;
        for (std::int32_t i = 0; i < 256; i++) {
            // Alpha weights the pixel byte, so 0 gives the plain colour: channel 200, alpha 64 and
            // byte 100 give (200 * 192 + 100 * 64) >> 8 = 175.
            table[c * 256 + i] = static_cast<std::uint8_t>((channel * (256 - a) + i * a) >> 8);
        }
    }
    return 0;
}

void PackedToRGB(int packed, float out[3]) {
    out[0] = static_cast<float>((packed >> 16) & 255) * units::kByteToUnit;
    out[1] = static_cast<float>((packed >> 8) & 255) * units::kByteToUnit;
    out[2] = static_cast<float>(packed & 255) * units::kByteToUnit;
}

Material::Material(std::uint8_t mode) : glMode(mode) {
    type = kObjMaterial;
    if (!glMode) {
        blendTable = static_cast<std::uint8_t*>(std::calloc(kBlendTableBytes, 1));
        BuildBlendTable(colour, transparency, blendTable);
    }
}

Material::~Material() {
    if (texture) texture->Release();
    if (textureBis) textureBis->Release();
    std::free(blendTable);
}

Material* Material::New(std::uint8_t mode) {
    Material* m = new (std::nothrow) Material(mode);
    // The constructor cannot report a failed table allocation, so it is checked here; OpenGL
    // materials have no table.
    if (m && !m->glMode && !m->blendTable) {
        delete m;
        return nullptr;
    }
    return m;
}

void Material::SetTexture(Texture* t) { SetCountedRef(&texture, t); }

void Material::SetTextureBis(Texture* t) { SetCountedRef(&textureBis, t); }

bool Material::HasFlag(int bit) const {
    if (bit > 512) return false;
    return (flags & static_cast<std::uint32_t>(bit)) != 0;
}

void Material::SetColour(int packed) {
    colour = packed;
    // The rebuild reads the members, so the new colour must be stored first.
    RebuildBlendTable();
    PackedToRGB(colour, colourRGB);
}

void Material::SetColour1(int packed) {
    colour1 = packed;
    PackedToRGB(colour1, colour1RGB);
}

void Material::SetColour2(int packed) {
    colour2 = packed;
    PackedToRGB(colour2, colour2RGB);
}

void Material::SetTransparency(int value) {
    transparency = value;
    RebuildBlendTable();
    opacity = 1.0f - static_cast<float>(value) * units::kByteToUnit;
}

void Material::RebuildBlendTable() {
    if (!glMode) BuildBlendTable(colour, transparency, blendTable);
}
