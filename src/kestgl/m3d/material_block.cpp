// "material" blocks: colours, texture layers and type words.
#include <cstdlib>
#include <cstring>
#include <new>

#include "m3d/m3d_blocks.h"
#include "scene/material.h"
#include "scene/name_lookup.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/texture_file.h"

namespace {

// Each message has two forms, one with a %s for the material's name and one without; callers hand
// over both together with the name.
const char* const kMaterialEnd = "unexpected end of file - M3DloadMat in Material : %s\n";
const char* const kMaterialEndShort = "unexpected end of file - M3DloadMat";
const char* const kUnexpected =
    "}, color, texture or type expected - M3DloadMat in Material : %s\n";
const char* const kUnexpectedShort = "}, color, texture or type expected - M3DloadMat";

// Loads a new texture's image from the package directory; failures leave
// it in the session, unloaded.
void loadImage(Texture* t, const char* name) {
    const PackageFile file = OpenTextureFile(name);
    if (!file.Resolved()) return;
    if (!t->Load(file)) {
        // A load that failed may have left buffers behind: both are freed and nulled so that
        // nothing later reads or frees them again, and loaded at 0 makes prepare skip the texture.
        t->loaded = 0;
        std::free(t->source);
        t->source = nullptr;
        std::free(t->working);
        t->working = nullptr;
    }
}

// The texture step of "texture" and "texturebis"; -1 on an allocation or
// registration failure.
int textureStep(M3dLoad& load, Material* mat, const char* name, bool second) {
    // The session is searched by name first, so two materials naming the same file share one
    // Texture and its image is read once.
    Session* s = load.session;
    Texture* t = FirstTextureNamed(s, name);
    bool isNew = t == nullptr;
    if (isNew) {
        t = new (std::nothrow) Texture(s->openGL);
        if (!t) return -1;
        // Until the session's list has taken the texture it must be deleted here; after that, a
        // failure below leaves it to the session.
        if (!s->textures.Append(t)) {
            delete t;
            return -1;
        }
        t->SetFilter(s->defaultTextureFilter);
        t->SetFileName(name);
        t->SetName(name);
        t->pending = 1;
    }
    // The flag goes up before the image is read and is not taken back here when the image fails to
    // load.
    mat->flags |= second ? kMatTexturedBis : kMatTextured;
    mat->changed = 1;
    if (isNew) {
        loadImage(t, name);
        if (!load.RegisterTexture(t)) return -1;
    }
    if (second)
        mat->SetTextureBis(t);
    else
        mat->SetTexture(t);
    return 0;
}

// Called once the closing brace is read, so a block that fails earlier leaves its textures
// unprepared. A material without that layer passes null.
void prepare(Texture* t) {
    if (t && t->loaded && t->pending) {
        t->ApplyEffects();
        t->Upload();
    }
}

}  // namespace

// Words of the table must match whole; a word that matches nothing is ignored, and the answer is 0
// on every path.
int M3DparseMatType(Session*, Material* mat, const char* word) {
    struct Word {
        const char* text;
        std::uint32_t set;
        std::uint32_t clear;
    } static const words[] = {
        {"FLAT", 0, kMatTextured},
        {"LIGHT", kMatLight, 0},
        {"NOLIGHT", 0, kMatLight},
        {"GOURAUD", kMatGouraud, 0},
        {"ENV", kMatEnv, 0},
        {"TEXTURED", kMatTextured, 0},
        {"TEXTURED_BIS", kMatTexturedBis, 0},
        {"COLOR1", kMatColor1, 0},
        {"COLOR2", kMatColor2, 0},
        {"COLOR_VERTEX", kMatColorVertex, 0},
    };
    for (const Word& w : words) {
        if (std::strcmp(word, w.text) == 0) {
            mat->flags = (mat->flags | w.set) & ~w.clear;
            mat->changed = 1;
            return 0;
        }
    }
    // The number is glued to the word: "TRANSPARENCY128" is read from its 13th character on,
    // giving n = 128. An n of 0 gives opacity 1.
    if (std::strncmp(word, "TRANSPARENCY", 12) == 0) {
        int n = M3DtokenInt(word + 12);
        mat->flags |= kMatTransp;
        mat->transparency = n;
        // The blend table depends on colour and transparency alike, so the "color" line rebuilds
        // it too: whichever comes last in the block sees both values.
        if (!mat->glMode) BuildBlendTable(mat->colour, n, mat->blendTable);
        mat->opacity = 1.0f - static_cast<float>(n) * units::kByteToUnit;
        mat->changed = 1;
    }
    return 0;
}

// Reads lines until a lone "}". The material joins the session before its block is read, so a
// failing line answers -1 and leaves it there with what was read so far.
int M3DloadMat(M3dLoad& load, M3dLineReader* r, TreeNode*, float) {
    Session* s = load.session;
    Material* mat = Material::New(s->openGL);
    if (!mat) return -1;
    if (!s->materials.Append(mat)) {
        delete mat;
        return -1;
    }
    mat->SetNameStr(r->Token(2));
    if (!load.RegisterMaterial(mat)) return -1;
    // Points into the material's own name, so the name must not change while the loop may still
    // report with it.
    const char* name = mat->name.c_str();
    for (;;) {
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, kMaterialEnd, name, kMaterialEndShort);
            return -1;
        }
        const char* key = r->Token(1);
        if (r->count == 1 && r->Is(1, "}")) break;
        // The token count is part of each match: "texturebis" with two tokens instead of three
        // falls through to the error branch and ends the load.
        if (r->count == 2 && std::strcmp(key, "color") == 0) {
            int v = static_cast<int>(M3DtokenColour(r->Token(2)));
            mat->colour = v;
            if (!mat->glMode) BuildBlendTable(mat->colour, mat->transparency, mat->blendTable);
            // The packed colour and its separate components are set together, here and for both
            // face colours, so that they agree.
            PackedToRGB(v, mat->colourRGB);
        } else if (r->count == 2 && std::strcmp(key, "facecolor1") == 0) {
            mat->colour1 = static_cast<int>(M3DtokenColour(r->Token(2)));
            PackedToRGB(mat->colour1, mat->colour1RGB);
        } else if (r->count == 2 && std::strcmp(key, "facecolor2") == 0) {
            mat->colour2 = static_cast<int>(M3DtokenColour(r->Token(2)));
            PackedToRGB(mat->colour2, mat->colour2RGB);
        } else if (r->count == 2 && std::strcmp(key, "texture") == 0) {
            if (textureStep(load, mat, r->Token(2), false) != 0) return -1;
        } else if (r->count == 2 && std::strcmp(key, "type") == 0) {
            M3DparseMatType(s, mat, r->Token(2));
        } else if (r->count == 3 && std::strcmp(key, "texturebis") == 0) {
            // The number is read and checked before the texture step, so a refused one creates no
            // texture.
            const float factor = load.Read(r->Token(3), M3dReading::Real);
            if (load.NumberRefused()) return -1;
            if (textureStep(load, mat, r->Token(2), true) != 0) return -1;
            mat->secondLayerOpacity = factor;
        } else {
            load.Report(kUnexpected, name, kUnexpectedShort);
            return -1;
        }
    }
    prepare(mat->texture);
    prepare(mat->textureBis);
    return 0;
}
