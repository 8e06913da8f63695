#include <cstdint>

#include "host/native_table.h"
#include "host/units.h"
#include "scene/material.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/resource_args.h"

namespace {

// The largest type word a script may set.
constexpr std::int32_t kMaxTypeWord = 512;

// A getter of (session, material): the answer word of the material.
template <class Read>
int answerOfMaterial(NativeArgs& a, Read read) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    if (!material) return a.refuse();
    return a.answer(read(a.machine(), s, material));
}

void markChanged(const SessionArg& s, Material* material) {
    material->changed = 1;
    s.session->materialsChanged = 1;
}

// A setter of (session, material, value) whose value is refused when nil or
// -1 (and when `accept` refuses it).
template <class Accept, class Write>
int setFromInt(NativeArgs& a, Accept accept, Write write) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    std::int32_t v = 0;
    if (!material || !a.checkIntNotMinusOne(2, &v) || !accept(v)) return a.refuse();
    write(material, v);
    markChanged(s, material);
    return a.answerInt(0);
}

bool anyValue(std::int32_t) { return true; }

int setLightColour(NativeArgs& a, float (Material::*colour)[4]) {
    return setFromInt(a, anyValue,
                      [colour](Material* mat, std::int32_t c) { rgbToEngine(c, mat->*colour); });
}

int getLightColour(NativeArgs& a, float (Material::*colour)[4]) {
    return answerOfMaterial(a, [colour](Machine*, const SessionArg&, Material* mat) {
        return tark::IntValue(rgbToScript(mat->*colour));
    });
}

// M3chgMaterialTexture and its BIS twin: nil takes the texture away.
int changeTexture(NativeArgs& a, void (Material::*set)(Texture*)) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    if (!material) return a.refuse();
    Texture* texture = nullptr;
    if (!a.isNil(2)) {
        texture = a.object(2, texturesOf(s));
        if (!texture) return a.refuse();
    }
    // The flags stay: the script sets kMatTextured and fills the texture.
    (material->*set)(texture);
    markChanged(s, material);
    return a.answerInt(0);
}

bool loadedTexture(const Texture* t) { return t && t->loaded; }

int M3getType(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        return tark::IntValue(static_cast<std::int32_t>(mat->flags));
    });
}

int M3getRealType(NativeArgs& a) {
    // The layers the frame can draw: a layer flag without a loaded texture
    // is dropped, and without a first layer there is no second one.
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        std::uint32_t flags = mat->flags;
        if ((flags & kMatTextured) && !loadedTexture(mat->texture)) {
            flags &= ~static_cast<std::uint32_t>(kMatTextured | kMatTexturedBis);
        } else if ((flags & kMatTexturedBis) && !loadedTexture(mat->textureBis)) {
            flags &= ~static_cast<std::uint32_t>(kMatTexturedBis);
        }
        return tark::IntValue(static_cast<std::int32_t>(flags));
    });
}

int M3setType(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    std::int32_t v = 0;
    // Any value up to 512 is stored as given, negative ones included.
    if (!material || !a.checkInt(2, &v) || v > kMaxTypeWord) return a.refuse();
    material->flags = static_cast<std::uint32_t>(v);
    markChanged(s, material);
    return a.answerInt(0);
}

int M3getMaterialFlat(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        return tark::IntValue(swapRedBlue(mat->colour));
    });
}

int M3setMaterialFlat(NativeArgs& a) {
    return setFromInt(a, anyValue,
                      [](Material* mat, std::int32_t c) { mat->SetColour(swapRedBlue(c)); });
}

int M3getMaterialTransparency(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        return tark::IntValue(mat->transparency);
    });
}

int M3setMaterialTransparency(NativeArgs& a) {
    // kMatTransp stays as it is: the frame blends only materials that have it.
    return setFromInt(
        a, [](std::int32_t t) { return t >= 0 && t <= 255; },
        [](Material* mat, std::int32_t t) { mat->SetTransparency(t); });
}

int M3getMaterialColor(NativeArgs& a) {
    const Material* material = a.object(1, materialsOf(a.object(0, kSessions)));
    std::int32_t index = 0;
    if (!material || !a.checkIntNotMinusOne(2, &index) || (index != 1 && index != 2)) {
        return a.refuse();
    }
    return a.answerInt(swapRedBlue(index == 1 ? material->colour1 : material->colour2));
}

int M3setMaterialColor(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    std::int32_t index = 0, c = 0;
    if (!material || !a.checkIntNotMinusOne(2, &index) || (index != 1 && index != 2) ||
        !a.checkIntNotMinusOne(3, &c)) {
        return a.refuse();
    }
    // The packed fields hold 0xRRGGBB, as the M3D text reads and writes them.
    if (index == 1)
        material->SetColour1(swapRedBlue(c));
    else
        material->SetColour2(swapRedBlue(c));
    markChanged(s, material);
    return a.answerInt(0);
}

int M3textureFromMaterial(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine* mm, const SessionArg& s, Material* mat) {
        return handleWordOf(mm, s.textures, mat->texture);
    });
}

int M3textureBISFromMaterial(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine* mm, const SessionArg& s, Material* mat) {
        return handleWordOf(mm, s.textures, mat->textureBis);
    });
}

int M3chgMaterialTexture(NativeArgs& a) { return changeTexture(a, &Material::SetTexture); }

int M3chgMaterialTextureBIS(NativeArgs& a) { return changeTexture(a, &Material::SetTextureBis); }

int M3getMaterialMultitex(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        return scriptIntWord(fixedToScript(mat->secondLayerOpacity));
    });
}

int M3setMaterialMultitex(NativeArgs& a) {
    return setFromInt(a, anyValue, [](Material* mat, std::int32_t v) {
        mat->secondLayerOpacity = fixedToEngine(v);
    });
}

int M3setMaterialAmbient(NativeArgs& a) { return setLightColour(a, &Material::ambient); }
int M3getMaterialAmbient(NativeArgs& a) { return getLightColour(a, &Material::ambient); }
int M3setMaterialDiffuse(NativeArgs& a) { return setLightColour(a, &Material::diffuse); }
int M3getMaterialDiffuse(NativeArgs& a) { return getLightColour(a, &Material::diffuse); }
int M3setMaterialSpecular(NativeArgs& a) { return setLightColour(a, &Material::specular); }
int M3getMaterialSpecular(NativeArgs& a) { return getLightColour(a, &Material::specular); }

// M3materialCount and M3textureCount: the use count of whatever object the
// handle holds.
int M3materialCount(NativeArgs& a) {
    const NamedObject* object = a.object(1, anyHandlesOf(a.object(0, kSessions)));
    if (!object) return a.refuse();
    return a.answerInt(object->referenceCount);
}

int M3textureCount(NativeArgs& a) { return M3materialCount(a); }

const NativeRow kMaterialPropertyNativeRows[] = {
    native<M3getType, 2>("M3getType", "fun [S3d HMat3d] I"),
    native<M3getRealType, 2>("M3getRealType", "fun [S3d HMat3d] I"),
    native<M3setType, 3>("M3setType", "fun [S3d HMat3d I] I"),
    native<M3getMaterialFlat, 2>("M3getMaterialFlat", "fun [S3d HMat3d] I"),
    native<M3setMaterialFlat, 3>("M3setMaterialFlat", "fun [S3d HMat3d I] I"),
    native<M3getMaterialTransparency, 2>("M3getMaterialTransparency", "fun [S3d HMat3d] I"),
    native<M3setMaterialTransparency, 3>("M3setMaterialTransparency", "fun [S3d HMat3d I] I"),
    native<M3getMaterialColor, 3>("M3getMaterialColor", "fun [S3d HMat3d I] I"),
    native<M3setMaterialColor, 4>("M3setMaterialColor", "fun [S3d HMat3d I I] I"),
    native<M3textureFromMaterial, 2>("M3textureFromMaterial", "fun [S3d HMat3d] HTx3d"),
    native<M3textureBISFromMaterial, 2>("M3textureBISFromMaterial", "fun [S3d HMat3d] HTx3d"),
    native<M3chgMaterialTexture, 3>("M3chgMaterialTexture", "fun [S3d HMat3d HTx3d] I"),
    native<M3chgMaterialTextureBIS, 3>("M3chgMaterialTextureBIS", "fun [S3d HMat3d HTx3d] I"),
    native<M3getMaterialMultitex, 2>("M3getMaterialMultitex", "fun [S3d HMat3d] I"),
    native<M3setMaterialMultitex, 3>("M3setMaterialMultitex", "fun [S3d HMat3d I] I"),
    native<M3setMaterialAmbient, 3>("M3setMaterialAmbient", "fun [S3d HMat3d I] I"),
    native<M3getMaterialAmbient, 2>("M3getMaterialAmbient", "fun [S3d HMat3d] I"),
    native<M3setMaterialDiffuse, 3>("M3setMaterialDiffuse", "fun [S3d HMat3d I] I"),
    native<M3getMaterialDiffuse, 2>("M3getMaterialDiffuse", "fun [S3d HMat3d] I"),
    native<M3setMaterialSpecular, 3>("M3setMaterialSpecular", "fun [S3d HMat3d I] I"),
    native<M3getMaterialSpecular, 2>("M3getMaterialSpecular", "fun [S3d HMat3d] I"),
    native<M3materialCount, 2>("M3materialCount", "fun [S3d HMat3d] I"),
    native<M3textureCount, 2>("M3textureCount", "fun [S3d HTx3d] I"),
};

}  // namespace

NativeRows materialPropertyNativeRows() { return kMaterialPropertyNativeRows; }
