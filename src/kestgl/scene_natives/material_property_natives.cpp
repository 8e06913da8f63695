/*
 * Reads and changes the properties of a session's material: type flags, colours, transparency, its
 * two textures, the second layer's opacity and the use counts. Getters go through answerOfMaterial
 * and simple setters through setFromInt, which do the argument checks and leave only the field
 * access to a small lambda. Setters with other needs repeat the same order by hand: resolve
 * session and material, check every value, write, then call markChanged. A refused call has
 * written nothing. Colours and opacity are converted on the way in and converted back on the way
 * out, so both directions must be changed together.
 */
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
    // The session must be resolved before the material, because materialsOf searches that
    // session's table.
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    if (!material) return a.refuse();
    // The reader also gets the machine and the session, which the texture getters need to turn a
    // texture pointer into a handle word. It runs only with a material that was found.
    return a.answer(read(a.machine(), s, material));
}

// Sets two marks, one on the material that was edited and one on the session that holds it. Each
// setter here calls it after its write; a new setter that skips it leaves the edit unannounced.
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
    // The order of the tests matters: accept sees v only after checkIntNotMinusOne has filled it
    // in, and nothing is written until all three have passed.
    if (!material || !a.checkIntNotMinusOne(2, &v) || !accept(v)) return a.refuse();
    write(material, v);
    markChanged(s, material);
    return a.answerInt(0);
}

// The accept argument for setters without a range of their own; nil and -1 are still refused by
// setFromInt.
bool anyValue(std::int32_t) { return true; }

// The member pointer picks which of the material's four-float colours is written, so ambient,
// diffuse and specular share one body.
int setLightColour(NativeArgs& a, float (Material::*colour)[4]) {
    // These colours arrive as 0xRRGGBB and go to rgbToEngine unswapped, unlike the flat and face
    // colours, which pass through swapRedBlue.
    return setFromInt(a, anyValue,
                      [colour](Material* mat, std::int32_t c) { rgbToEngine(c, mat->*colour); });
}

int getLightColour(NativeArgs& a, float (Material::*colour)[4]) {
    return answerOfMaterial(a, [colour](Machine*, const SessionArg&, Material* mat) {
        // The reverse conversion of setLightColour; it gives the script the same 0xRRGGBB order
        // that the setter takes.
        return tark::IntValue(rgbToScript(mat->*colour));
    });
}

// M3chgMaterialTexture and its BIS twin: nil takes the texture away.
int changeTexture(NativeArgs& a, void (Material::*set)(Texture*)) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    if (!material) return a.refuse();
    Texture* texture = nullptr;
    // Nil has to be told apart before the lookup, since a null result alone could mean either
    // "take it away" or "not a texture of this session". The second case is refused and the
    // material keeps the texture it had.
    if (!a.isNil(2)) {
        texture = a.object(2, texturesOf(s));
        if (!texture) return a.refuse();
    }
    // The flags stay: the script sets kMatTextured and fills the texture.
    (material->*set)(texture);
    // Marked after taking a texture away as well, since that changes the material just as a new
    // texture does.
    markChanged(s, material);
    return a.answerInt(0);
}

// A missing texture counts as not loaded, so callers may pass a slot without testing it first.
bool loadedTexture(const Texture* t) { return t && t->loaded; }

int M3getType(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        // Gives back the stored word unfiltered, even for layers whose texture is missing;
        // M3getRealType is the one that filters.
        return tark::IntValue(static_cast<std::int32_t>(mat->flags));
    });
}

int M3getRealType(NativeArgs& a) {
    // The layers the frame can draw: a layer flag without a loaded texture
    // is dropped, and without a first layer there is no second one.
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        // Works on a copy: asking must not clear the flags, since a layer whose texture is loaded
        // later has to show up again.
        std::uint32_t flags = mat->flags;
        // With both layer flags set and the first texture not loaded, both are dropped, even if
        // the second texture is ready. The second test is reached only when the first layer is
        // loaded or its flag is not set, and it drops the second flag alone.
        if ((flags & kMatTextured) && !loadedTexture(mat->texture)) {
            flags &= ~static_cast<std::uint32_t>(kMatTextured | kMatTexturedBis);
        } else if ((flags & kMatTexturedBis) && !loadedTexture(mat->textureBis)) {
            flags &= ~static_cast<std::uint32_t>(kMatTexturedBis);
        }
        return tark::IntValue(static_cast<std::int32_t>(flags));
    });
}

// Does its own checks instead of using setFromInt, because the value goes through checkInt and has
// an upper limit but no lower one.
int M3setType(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    std::int32_t v = 0;
    // Any value up to 512 is stored as given, negative ones included.
    if (!material || !a.checkInt(2, &v) || v > kMaxTypeWord) return a.refuse();
    // Replaces the whole word, so a script that wants to add one flag has to pass the old ones
    // along. 512 is accepted and 513 is refused. A negative value such as -2 is stored as its
    // unsigned bit pattern, and M3getType casts it back to -2.
    material->flags = static_cast<std::uint32_t>(v);
    markChanged(s, material);
    return a.answerInt(0);
}

int M3getMaterialFlat(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        // Scripts see this colour with red in the low byte, while the field has red in the high
        // one. Stored red, 0xFF0000, is answered as 0x0000FF.
        return tark::IntValue(swapRedBlue(mat->colour));
    });
}

// The swap is its own inverse, so the same call serves here and in the getter: 0x0000FF from the
// script is stored as 0xFF0000.
int M3setMaterialFlat(NativeArgs& a) {
    return setFromInt(a, anyValue,
                      [](Material* mat, std::int32_t c) { mat->SetColour(swapRedBlue(c)); });
}

int M3getMaterialTransparency(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        return tark::IntValue(mat->transparency);
    });
}

// Both ends of the range are accepted: 0 and 255 are stored, 256 is refused. The setter stores
// through SetTransparency instead of writing the field itself.
int M3setMaterialTransparency(NativeArgs& a) {
    // kMatTransp stays as it is: the frame blends only materials that have it.
    return setFromInt(
        a, [](std::int32_t t) { return t >= 0 && t <= 255; },
        [](Material* mat, std::int32_t t) { mat->SetTransparency(t); });
}

int M3getMaterialColor(NativeArgs& a) {
    const Material* material = a.object(1, materialsOf(a.object(0, kSessions)));
    std::int32_t index = 0;
    // An index of 0 or 3 is refused instead of falling through to one of the colours.
    if (!material || !a.checkIntNotMinusOne(2, &index) || (index != 1 && index != 2)) {
        return a.refuse();
    }
    // The index can only be 1 or 2 at this point, so "not 1" means face colour 2. The setter
    // relies on the same check.
    return a.answerInt(swapRedBlue(index == 1 ? material->colour1 : material->colour2));
}

// Takes two numbers after the material, an index and a colour, so setFromInt with its single value
// does not fit.
int M3setMaterialColor(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    std::int32_t index = 0, c = 0;
    // The index is judged before the colour is read, and both before any write; a good index with
    // a colour of -1 changes nothing.
    if (!material || !a.checkIntNotMinusOne(2, &index) || (index != 1 && index != 2) ||
        !a.checkIntNotMinusOne(3, &c)) {
        return a.refuse();
    }
    // The packed fields hold 0xRRGGBB, as the M3D text reads and writes them.
    if (index == 1)
        material->SetColour1(swapRedBlue(c));
    else
        material->SetColour2(swapRedBlue(c));
    // Both branches meet here, so either face colour marks the material and its session.
    markChanged(s, material);
    return a.answerInt(0);
}

int M3textureFromMaterial(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine* mm, const SessionArg& s, Material* mat) {
        // The material holds a plain pointer, which a script cannot use; the session's texture
        // table is what turns it into a handle word.
        return handleWordOf(mm, s.textures, mat->texture);
    });
}

int M3textureBISFromMaterial(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine* mm, const SessionArg& s, Material* mat) {
        return handleWordOf(mm, s.textures, mat->textureBis);
    });
}

// The setter passed in is the only difference between the two layers; nil handling, checks and
// marking are shared in changeTexture.
int M3chgMaterialTexture(NativeArgs& a) { return changeTexture(a, &Material::SetTexture); }

int M3chgMaterialTextureBIS(NativeArgs& a) { return changeTexture(a, &Material::SetTextureBis); }

int M3getMaterialMultitex(NativeArgs& a) {
    return answerOfMaterial(a, [](Machine*, const SessionArg&, Material* mat) {
        // The field is in engine form and converted to 65536ths here: an opacity of one half is
        // answered as 32768.
        return scriptIntWord(fixedToScript(mat->secondLayerOpacity));
    });
}

int M3setMaterialMultitex(NativeArgs& a) {
    return setFromInt(a, anyValue, [](Material* mat, std::int32_t v) {
        // Assigned straight to the field with no clamp, so 131072, twice the opaque value, is kept
        // and read back as such.
        mat->secondLayerOpacity = fixedToEngine(v);
    });
}

// Each setter and getter pair must name the same member, or a script would read back a different
// colour from the one it set.
int M3setMaterialAmbient(NativeArgs& a) { return setLightColour(a, &Material::ambient); }
int M3getMaterialAmbient(NativeArgs& a) { return getLightColour(a, &Material::ambient); }
int M3setMaterialDiffuse(NativeArgs& a) { return setLightColour(a, &Material::diffuse); }
int M3getMaterialDiffuse(NativeArgs& a) { return getLightColour(a, &Material::diffuse); }
int M3setMaterialSpecular(NativeArgs& a) { return setLightColour(a, &Material::specular); }
int M3getMaterialSpecular(NativeArgs& a) { return getLightColour(a, &Material::specular); }

// M3materialCount and M3textureCount: the use count of whatever object the
// handle holds.
int M3materialCount(NativeArgs& a) {
    // The lookup covers all of the session's handle tables, so what the count means depends on the
    // object: faces and sprites for a material, material slots for a texture.
    const NamedObject* object = a.object(1, anyHandlesOf(a.object(0, kSessions)));
    if (!object) return a.refuse();
    return a.answerInt(object->referenceCount);
}

int M3textureCount(NativeArgs& a) { return M3materialCount(a); }

// The number in each row is the count of arguments including the session, so M3setMaterialColor
// with session, material, index and colour has 4. It must follow both the function body and the
// signature text. Each native here answers a single word, so no row asks for the pushed form.
const NativeRow kMaterialPropertyNativeRows[] = {
    native<M3getType, 2>(
        "M3getType", "fun [S3d HMat3d] I",
        "Answers the material's type flags as set: MAT_TEXTURED, MAT_GOURAUD, MAT_TRANSP, "
        "MAT_LIGHT, MAT_ENV, MAT_COLOR2, MAT_COLOR_VERTEX, MAT_TEXTURED_BIS and MAT_COLOR1 added "
        "(a new material answers MAT_LIGHT)."),
    native<M3getRealType, 2>(
        "M3getRealType", "fun [S3d HMat3d] I",
        "Answers the material's type flags as the frame can draw them: without MAT_TEXTURED and "
        "MAT_TEXTURED_BIS when MAT_TEXTURED is set and the first texture is missing or not read; "
        "else without MAT_TEXTURED_BIS when it is set and the second texture is."),
    native<M3setType, 3>("M3setType", "fun [S3d HMat3d I] I",
                         "Replaces all of the material's type flags by the sum of MAT_ constants "
                         "given, kept as given. Answers 0; nil for a value above 512."),
    native<M3getMaterialFlat, 2>(
        "M3getMaterialFlat", "fun [S3d HMat3d] I",
        "Answers the material's flat colour, the colour of its untextured faces, as 0x00BBGGRR "
        "(red in the low byte); a new material answers 0xFFFFFF."),
    native<M3setMaterialFlat, 3>(
        "M3setMaterialFlat", "fun [S3d HMat3d I] I",
        "Sets the material's flat colour, the colour of its untextured faces, from 0x00BBGGRR (red "
        "in the low byte). The face colours 1 and 2 are M3setMaterialColor's. Answers 0; nil for "
        "-1, which reads as nil."),
    native<M3getMaterialTransparency, 2>("M3getMaterialTransparency", "fun [S3d HMat3d] I",
                                         "Answers the material's transparency, 0 (opaque) to 255 "
                                         "(clear); a new material answers 1."),
    native<M3setMaterialTransparency, 3>(
        "M3setMaterialTransparency", "fun [S3d HMat3d I] I",
        "Sets the material's transparency, 0 (opaque) to 255 (clear). It shows only when the "
        "material has MAT_TRANSP (M3setType). Answers 0; nil for a value outside 0 to 255."),
    native<M3getMaterialColor, 3>(
        "M3getMaterialColor", "fun [S3d HMat3d I] I",
        "Takes the material and the index 1 or 2: answers face colour 1 or 2 as 0x00BBGGRR (red in "
        "the low byte). Nil for another index."),
    native<M3setMaterialColor, 4>(
        "M3setMaterialColor", "fun [S3d HMat3d I I] I",
        "Takes the material, the index 1 or 2 and a colour 0x00BBGGRR (red in the low byte): sets "
        "face colour 1 (tints the first layer with MAT_COLOR1) or 2 (the second layer with "
        "MAT_COLOR2). The flat colour is M3setMaterialFlat's. Answers 0; nil for another index or "
        "-1."),
    native<M3textureFromMaterial, 2>("M3textureFromMaterial", "fun [S3d HMat3d] HTx3d",
                                     "Answers the material's first texture; nil when it has none."),
    native<M3textureBISFromMaterial, 2>(
        "M3textureBISFromMaterial", "fun [S3d HMat3d] HTx3d",
        "Answers the material's second texture (the second layer); nil when it has none."),
    native<M3chgMaterialTexture, 3>(
        "M3chgMaterialTexture", "fun [S3d HMat3d HTx3d] I",
        "Gives the material a first texture, or takes it away for nil; the type flags stay. "
        "M3fillMat sets MAT_TEXTURED when it reads the texture's image; for a texture read already "
        "(M3createTexture) set MAT_TEXTURED with M3setType. Answers 0."),
    native<M3chgMaterialTextureBIS, 3>(
        "M3chgMaterialTextureBIS", "fun [S3d HMat3d HTx3d] I",
        "Gives the material a second texture, or takes it away for nil; the type flags stay. "
        "M3fillMat sets MAT_TEXTURED_BIS when it reads the image; for a texture read already set "
        "it with M3setType. Answers 0."),
    native<M3getMaterialMultitex, 2>(
        "M3getMaterialMultitex", "fun [S3d HMat3d] I",
        "Answers the opacity of the material's second texture layer in 65536ths (65536 is opaque); "
        "a new material answers 32768."),
    native<M3setMaterialMultitex, 3>(
        "M3setMaterialMultitex", "fun [S3d HMat3d I] I",
        "Sets the opacity of the material's second texture layer in 65536ths (65536 is opaque), "
        "not limited. Answers 0; nil for -1, which reads as nil."),
    native<M3setMaterialAmbient, 3>(
        "M3setMaterialAmbient", "fun [S3d HMat3d I] I",
        "Sets the material's ambient colour, what it reflects of ambient light, from 0xRRGGBB. "
        "Answers 0; nil for -1, which reads as nil."),
    native<M3getMaterialAmbient, 2>(
        "M3getMaterialAmbient", "fun [S3d HMat3d] I",
        "Answers the material's ambient colour as 0xRRGGBB (a new material answers 0xFFFFFF)."),
    native<M3setMaterialDiffuse, 3>(
        "M3setMaterialDiffuse", "fun [S3d HMat3d I] I",
        "Sets the material's diffuse colour, what it reflects of lights shining on it, from "
        "0xRRGGBB. Answers 0; nil for -1, which reads as nil."),
    native<M3getMaterialDiffuse, 2>(
        "M3getMaterialDiffuse", "fun [S3d HMat3d] I",
        "Answers the material's diffuse colour as 0xRRGGBB (a new material answers 0xFFFFFF)."),
    native<M3setMaterialSpecular, 3>("M3setMaterialSpecular", "fun [S3d HMat3d I] I",
                                     "Sets the material's specular colour, its highlights, from "
                                     "0xRRGGBB. Answers 0; nil for -1, which reads as nil."),
    native<M3getMaterialSpecular, 2>(
        "M3getMaterialSpecular", "fun [S3d HMat3d] I",
        "Answers the material's specular colour as 0xRRGGBB (a new material answers 0)."),
    native<M3materialCount, 2>(
        "M3materialCount", "fun [S3d HMat3d] I",
        "Answers how many faces and sprites use the material (any handle of the session gives its "
        "object's count: a texture's is M3textureCount's)."),
    native<M3textureCount, 2>("M3textureCount", "fun [S3d HTx3d] I",
                              "Answers how many material slots hold the texture (a material's "
                              "first and second texture count apart)."),
};

}  // namespace

// Hands out the constant table itself; the rows live as long as the program.
NativeRows materialPropertyNativeRows() { return kMaterialPropertyNativeRows; }
