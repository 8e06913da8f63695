#include "scene_natives/material_property_natives.h"

#include <cstdint>

#include "host/native_table.h"
#include "host/units.h"
#include "scene/material.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene_natives/resource_args.h"

namespace {

// The largest type word a script may set.
constexpr std::int32_t kMaxTypeWord = 512;

// A getter of (session, material): the answer word of the material.
template <class Read>
int answerOfMaterial(Machine* m, Read read) {
    NativeArgs a(m, 2);
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    if (!material) return a.refuse();
    return a.answer(read(m, s, material));
}

void markChanged(const SessionArg& s, Material* material) {
    material->changed = 1;
    s.session->materialsChanged = 1;
}

// A setter of (session, material, value) whose value is refused when nil or
// -1 (and when `accept` refuses it).
template <class Accept, class Write>
int setFromInt(Machine* m, Accept accept, Write write) {
    NativeArgs a(m, 3);
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    std::int32_t v = 0;
    if (!material || !a.checkIntNotMinusOne(2, &v) || !accept(v)) return a.refuse();
    write(material, v);
    markChanged(s, material);
    return a.answerInt(0);
}

bool anyValue(std::int32_t) { return true; }

int setLightColour(Machine* m, float (Material::*colour)[4]) {
    return setFromInt(m, anyValue,
                      [colour](Material* mat, std::int32_t c) { rgbToEngine(c, mat->*colour); });
}

int getLightColour(Machine* m, float (Material::*colour)[4]) {
    return answerOfMaterial(m, [colour](Machine*, const SessionArg&, Material* mat) {
        return tark::IntValue(rgbToScript(mat->*colour));
    });
}

// M3chgMaterialTexture and its BIS twin: nil takes the texture away.
int changeTexture(Machine* m, void (Material::*set)(Texture*)) {
    NativeArgs a(m, 3);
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

int M3getType(Machine* m) {
    return answerOfMaterial(m, [](Machine*, const SessionArg&, Material* mat) {
        return tark::IntValue(static_cast<std::int32_t>(mat->flags));
    });
}

int M3getRealType(Machine* m) {
    // The layers the frame can draw: a layer flag without a loaded texture
    // is dropped, and without a first layer there is no second one.
    return answerOfMaterial(m, [](Machine*, const SessionArg&, Material* mat) {
        std::uint32_t flags = mat->flags;
        if ((flags & kMatTextured) && !loadedTexture(mat->texture)) {
            flags &= ~static_cast<std::uint32_t>(kMatTextured | kMatTexturedBis);
        } else if ((flags & kMatTexturedBis) && !loadedTexture(mat->textureBis)) {
            flags &= ~static_cast<std::uint32_t>(kMatTexturedBis);
        }
        return tark::IntValue(static_cast<std::int32_t>(flags));
    });
}

int M3setType(Machine* m) {
    NativeArgs a(m, 3);
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    std::int32_t v = 0;
    // Any value up to 512 is stored as given, negative ones included.
    if (!material || !a.checkInt(2, &v) || v > kMaxTypeWord) return a.refuse();
    material->flags = static_cast<std::uint32_t>(v);
    markChanged(s, material);
    return a.answerInt(0);
}

int M3getMaterialFlat(Machine* m) {
    return answerOfMaterial(m, [](Machine*, const SessionArg&, Material* mat) {
        return tark::IntValue(swapRedBlue(mat->colour));
    });
}

int M3setMaterialFlat(Machine* m) {
    return setFromInt(m, anyValue,
                      [](Material* mat, std::int32_t c) { mat->SetColour(swapRedBlue(c)); });
}

int M3getMaterialTransparency(Machine* m) {
    return answerOfMaterial(m, [](Machine*, const SessionArg&, Material* mat) {
        return tark::IntValue(mat->transparency);
    });
}

int M3setMaterialTransparency(Machine* m) {
    // kMatTransp stays as it is: the frame blends only materials that have it.
    return setFromInt(
        m, [](std::int32_t t) { return t >= 0 && t <= 255; },
        [](Material* mat, std::int32_t t) { mat->SetTransparency(t); });
}

int M3getMaterialColor(Machine* m) {
    NativeArgs a(m, 3);
    const Material* material = a.object(1, materialsOf(a.object(0, kSessions)));
    std::int32_t index = 0;
    if (!material || !a.checkIntNotMinusOne(2, &index) || (index != 1 && index != 2)) {
        return a.refuse();
    }
    return a.answerInt(swapRedBlue(index == 1 ? material->colour1 : material->colour2));
}

int M3setMaterialColor(Machine* m) {
    NativeArgs a(m, 4);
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

int M3textureFromMaterial(Machine* m) {
    return answerOfMaterial(m, [](Machine* mm, const SessionArg& s, Material* mat) {
        return handleWordOf(mm, s.textures, mat->texture);
    });
}

int M3textureBISFromMaterial(Machine* m) {
    return answerOfMaterial(m, [](Machine* mm, const SessionArg& s, Material* mat) {
        return handleWordOf(mm, s.textures, mat->textureBis);
    });
}

int M3chgMaterialTexture(Machine* m) { return changeTexture(m, &Material::SetTexture); }

int M3chgMaterialTextureBIS(Machine* m) { return changeTexture(m, &Material::SetTextureBis); }

int M3getMaterialMultitex(Machine* m) {
    return answerOfMaterial(m, [](Machine*, const SessionArg&, Material* mat) {
        return scriptIntWord(fixedToScript(mat->secondLayerOpacity));
    });
}

int M3setMaterialMultitex(Machine* m) {
    return setFromInt(m, anyValue, [](Material* mat, std::int32_t v) {
        mat->secondLayerOpacity = fixedToEngine(v);
    });
}

int M3setMaterialAmbient(Machine* m) { return setLightColour(m, &Material::ambient); }
int M3getMaterialAmbient(Machine* m) { return getLightColour(m, &Material::ambient); }
int M3setMaterialDiffuse(Machine* m) { return setLightColour(m, &Material::diffuse); }
int M3getMaterialDiffuse(Machine* m) { return getLightColour(m, &Material::diffuse); }
int M3setMaterialSpecular(Machine* m) { return setLightColour(m, &Material::specular); }
int M3getMaterialSpecular(Machine* m) { return getLightColour(m, &Material::specular); }

// M3materialCount and M3textureCount: the use count of whatever object the
// handle holds.
int M3materialCount(Machine* m) {
    NativeArgs a(m, 2);
    const NamedObject* object = a.object(1, anyHandlesOf(a.object(0, kSessions)));
    if (!object) return a.refuse();
    return a.answerInt(object->referenceCount);
}

int M3textureCount(Machine* m) { return M3materialCount(m); }

const NativeRow kMaterialPropertyNativeRows[] = {
    native("M3getType", M3getType, 2, "fun [S3d HMat3d] I"),
    native("M3getRealType", M3getRealType, 2, "fun [S3d HMat3d] I"),
    native("M3setType", M3setType, 3, "fun [S3d HMat3d I] I"),
    native("M3getMaterialFlat", M3getMaterialFlat, 2, "fun [S3d HMat3d] I"),
    native("M3setMaterialFlat", M3setMaterialFlat, 3, "fun [S3d HMat3d I] I"),
    native("M3getMaterialTransparency", M3getMaterialTransparency, 2, "fun [S3d HMat3d] I"),
    native("M3setMaterialTransparency", M3setMaterialTransparency, 3, "fun [S3d HMat3d I] I"),
    native("M3getMaterialColor", M3getMaterialColor, 3, "fun [S3d HMat3d I] I"),
    native("M3setMaterialColor", M3setMaterialColor, 4, "fun [S3d HMat3d I I] I"),
    native("M3textureFromMaterial", M3textureFromMaterial, 2, "fun [S3d HMat3d] HTx3d"),
    native("M3textureBISFromMaterial", M3textureBISFromMaterial, 2, "fun [S3d HMat3d] HTx3d"),
    native("M3chgMaterialTexture", M3chgMaterialTexture, 3, "fun [S3d HMat3d HTx3d] I"),
    native("M3chgMaterialTextureBIS", M3chgMaterialTextureBIS, 3, "fun [S3d HMat3d HTx3d] I"),
    native("M3getMaterialMultitex", M3getMaterialMultitex, 2, "fun [S3d HMat3d] I"),
    native("M3setMaterialMultitex", M3setMaterialMultitex, 3, "fun [S3d HMat3d I] I"),
    native("M3setMaterialAmbient", M3setMaterialAmbient, 3, "fun [S3d HMat3d I] I"),
    native("M3getMaterialAmbient", M3getMaterialAmbient, 2, "fun [S3d HMat3d] I"),
    native("M3setMaterialDiffuse", M3setMaterialDiffuse, 3, "fun [S3d HMat3d I] I"),
    native("M3getMaterialDiffuse", M3getMaterialDiffuse, 2, "fun [S3d HMat3d] I"),
    native("M3setMaterialSpecular", M3setMaterialSpecular, 3, "fun [S3d HMat3d I] I"),
    native("M3getMaterialSpecular", M3getMaterialSpecular, 2, "fun [S3d HMat3d] I"),
    native("M3materialCount", M3materialCount, 2, "fun [S3d HMat3d] I"),
    native("M3textureCount", M3textureCount, 2, "fun [S3d HTx3d] I"),
};

}  // namespace

NativeRows materialPropertyNativeRows() { return kMaterialPropertyNativeRows; }
