// How a face or a sprite is coloured, textured, lit and made transparent.
// Shared by the session's faces and sprites through counted references; the
// session owns and deletes it.
#pragma once

#include <cstdint>

#include "host/units.h"
#include "scene/named_object.h"

class Texture;

// Bits of Material::flags; the same values are the MAT_* script constants.
enum MaterialFlag : std::uint32_t {
    kMatTextured = 1,
    kMatGouraud = 2,
    kMatTransp = 4,
    kMatLight = 8,
    kMatEnv = 16,
    kMatColor2 = 32,
    kMatColorVertex = 64,
    kMatTexturedBis = 128,
    kMatColor1 = 256,
};

inline constexpr int kBlendTableBytes = 1024;

// Fills blocks 0..2 of a 1024-byte table: entry c*256+i is pixel byte i with
// byte c of the colour laid over it at alpha (low byte). Answers 0; the last
// block is left alone, and a null table is left alone.
int BuildBlendTable(int colour, int alpha, std::uint8_t* table);

class Material : public NamedObject {
public:
    explicit Material(std::uint8_t glMode);
    ~Material() override;

    // A material whose blend table (software sessions) could be had, or null:
    // creators treat both failures as one allocation failure.
    static Material* New(std::uint8_t glMode);

    // Counted assignment: nothing when t is already there; else the old one
    // is released, t stored and add-referenced. No flag is touched.
    void SetTexture(Texture* t);
    void SetTextureBis(Texture* t);
    bool HasFlag(int bit) const;

    // Editors' helpers: each keeps its float form (and, in a software
    // session, the blend table) in step. None sets `changed`; callers do.
    void SetColour(int packed);
    void SetColour1(int packed);
    void SetColour2(int packed);
    void SetTransparency(int value);
    void RebuildBlendTable();

    Texture* texture = nullptr;
    Texture* textureBis = nullptr;
    int colour = 0xFFFFFF;  // 0xRRGGBB
    int transparency = 1;
    float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::uint32_t flags = kMatLight;
    float colourRGB[3] = {1.0f, 1.0f, 1.0f};
    float secondLayerOpacity = 0.5f;
    float colour1RGB[3] = {1.0f, 1.0f, 1.0f};
    float colour2RGB[3] = {1.0f, 1.0f, 1.0f};
    int colour1 = 0xFFFFFF;
    int colour2 = 0xFFFFFF;
    float opacity = 1.0f - units::kByteToUnit;
    std::uint8_t changed = 1;
    int transparencyOrder = 0;
    std::uint8_t* blendTable = nullptr;  // software sessions only
    std::uint8_t glMode;
};

// Whether the material's flags hold the bit (a MaterialFlag).
inline bool MaterialHas(const Material* m, std::uint32_t bit) { return (m->flags & bit) != 0; }

// Red from bits 16-23, green 8-15, blue 0-7, each times 1/255.
void PackedToRGB(int packed, float out[3]);
