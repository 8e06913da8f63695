/*
 * Implements the script calls that create, find, rename, fill, free, key and copy a session's
 * textures, and the table that offers them to scripts. A call first resolves its session and
 * texture and checks its values, and refuses before it changes anything when one fails. An image
 * goes from the opened file through Load, then the prefix's commands, then Upload; a new key
 * instead starts again from the pixels already shown. A new texture joins the session's array
 * before it gets its handle, and is taken out again if its file cannot be read.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "handles/handle_table.h"
#include "host/native_table.h"
#include "host/script_lists.h"
#include "render/gl/texture_objects.h"
#include "scene/material.h"
#include "scene/name_lookup.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/texture_file.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/resource_args.h"

namespace {

// The script's bit and the engine's filter number happen to be equal, but they are separate
// values: filterOf translates one way and M3textureGetType the other, so neither should be passed
// where the other is expected.
constexpr std::int32_t kMipmapBit = 2;  // TEX_MIPMAP
constexpr TextureFilter kMipmapFilter = 2;
constexpr TextureFilter kLinearFilter = 1;
// The tolerance a key is given when it has none.
constexpr std::uint8_t kDefaultKeyTolerance = 5;

// Looks at one bit only and ignores the rest: 2 and 3 give kMipmapFilter, 0 and 1 give
// kLinearFilter.
TextureFilter filterOf(std::int32_t v) { return (v & kMipmapBit) ? kMipmapFilter : kLinearFilter; }

// Raises the texture's own flag and the session-wide one together. The session is used without a
// test, so callers come here only after their texture has been found or made.
void markChanged(const SessionArg& s, Texture* t) {
    t->changed = 1;
    s.session->texturesChanged = 1;
}

// After a successful load: the prefix's commands, then the upload.
void prepareLoaded(Texture* t) {
    // Pixels still waiting from before this load are discarded, so they cannot be taken for the
    // new image; clearing the pointer keeps it from dangling while the commands and the upload
    // run.
    std::free(t->working);
    t->working = nullptr;
    t->ApplyEffects();
    t->Upload();
}

// The pixels a loaded texture shows, as new RGBA source pixels, to be keyed
// again: read back from its OpenGL object, expanded from its software copy,
// or taken from pixels still waiting for their upload. False when it shows
// none.
bool rebuildSource(Texture* t) {
    RgbaPixels pixels = nullptr;
    // These start as the texture's recorded size, but the read-back may replace them; the size
    // stored at the end is then the one the pixels really have.
    int w = t->width, h = t->height;
    if (t->glMode && t->uploaded) {
        pixels = ReadBackTextureGL(*t, &w, &h);
    } else if (!t->glMode && t->softPixels) {
        // With one byte per pixel the byte count is the pixel count. A count of 0 allocates
        // nothing, so the function answers false below.
        const std::size_t count = ImageBytes(w, h, 1);
        pixels = count ? static_cast<RgbaPixels>(std::malloc(count * 4)) : nullptr;
        for (std::size_t i = 0; pixels && i < count; i++) {
            // Software pixels are three bytes wide and source pixels four: pixel 2 is read from
            // bytes 6 to 8 and written to bytes 8 to 10. Byte 11, its alpha, is filled in by the
            // last loop.
            std::memcpy(pixels + 4 * i, t->softPixels + 3 * i, 3);
        }
    } else if (t->working) {
        // The buffer changes owner here. Without clearing the texture's pointer, the free of the
        // working pixels further down would release the very buffer that becomes the source.
        pixels = t->working;
        t->working = nullptr;
    }
    // Nothing has been freed or replaced up to this point, so a texture that shows no pixels keeps
    // its fields as they were.
    if (!pixels) return false;
    std::free(t->source);
    std::free(t->working);
    t->working = nullptr;
    t->source = pixels;
    t->width = w;
    t->height = h;
    const std::size_t count = ImageBytes(w, h, 1);
    // Makes the pixels opaque again, so that transparency left by an earlier key does not add to
    // that of the next one.
    for (std::size_t i = 0; i < count; i++) pixels[4 * i + 3] = 255;
    return true;
}

int M3textureSetGeneralDefaultType(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    std::int32_t v = 0;
    if (!s || !a.checkInt(1, &v)) return a.refuse();
    // Only the session's default changes. M3createTexture applies it to a new texture, while
    // M3copyMaterialTexture takes the filter of the texture it copies.
    s.session->defaultTextureFilter = filterOf(v);
    return a.answerInt(0);
}

int M3textureSetType(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    // The texture is looked up through the session, so the single test of t below also has to
    // cover a session that was refused; the other natives here rely on the same rule.
    Texture* t = a.object(1, texturesOf(s));
    std::int32_t v = 0;
    if (!t || !a.checkInt(2, &v)) return a.refuse();
    t->SetFilter(filterOf(v));
    markChanged(s, t);
    return a.answerInt(0);
}

int M3textureGetType(NativeArgs& a) {
    const Texture* t = a.object(1, texturesOf(a.object(0, kSessions)));
    if (!t) return a.refuse();
    // Answers the script's bit and not the stored filter number, so a filter other than
    // kMipmapFilter reads as 0.
    return a.answerInt(t->filter == kMipmapFilter ? kMipmapBit : 0);
}

int M3listALLTextures(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    // The S3d stays on the stack while its table is read.
    if (const int status = a.hold(s.value)) return status;
    ScriptListBuilder list(a.machine());
    for (Texture* t : s.session->textures) {
        const Word handle = handleWordOf(a.machine(), s.textures, t);
        // A texture without a handle word is left out, so the list can be shorter than the
        // session's array.
        if (handle == NIL_VALUE) continue;
        // A nonzero status from Push ends the native at once and the partly built list is given
        // up.
        if (const int status = list.Push(handle)) return status;
    }
    return a.answer(list);
}

int M3getTexture(NativeArgs& a) {
    // The shared helper handles the arguments and the answer; this native supplies the handle
    // table to use and the search to run.
    return answerHandleNamed(a, &SessionArg::textures, [](Session& session, const char* name) {
        return FirstTextureNamed(&session, name);
    });
}

int M3renameTexture(NativeArgs& a) {
    Texture* t = a.object(1, texturesOf(a.object(0, kSessions)));
    const char* name = a.checkString(2);
    if (!t || !name) return a.refuse();
    // The next fill reads the new file.
    t->SetNameStr(name);
    // Taken from the name just stored, so that the name and the file name hold the same text.
    t->SetFileName(t->name.c_str());
    return a.answerInt(0);
}

int M3copyMaterialTexture(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Material* material = a.object(1, materialsOf(s));
    if (!material || !material->texture) return a.refuse();
    // This pointer is kept because the material is given another texture at the end, while the
    // settings and the image still have to be read from this one.
    Texture* source = material->texture;
    // This material is its only user: it is its own already.
    if (source->referenceCount == 1) return a.answer(handleWordOf(a.machine(), s.textures, source));
    auto* copy = new (std::nothrow) Texture(s.session->openGL);
    if (!copy) return a.answerNil();
    if (!s.session->textures.Append(copy)) {
        // The session did not take the copy, so this function is still its only owner and must
        // delete it.
        delete copy;
        return a.answerNil();
    }
    copy->AssignFileName(source->fileName);
    copy->SetNameStr(source->name);
    copy->filter = source->filter;
    // The key travels as settings only and is not applied here: an image read back below is the
    // one the source already shows.
    copy->keyRed = source->keyRed;
    copy->keyGreen = source->keyGreen;
    copy->keyBlue = source->keyBlue;
    copy->keyTolerance = source->keyTolerance;
    copy->keyOn = source->keyOn;
    copy->width = source->width;
    copy->height = source->height;
    // Stays 0 unless the read-back below succeeds, so a copy without pixels is not reported as
    // filled.
    copy->loaded = 0;
    markChanged(s, copy);
    // An OpenGL image is copied as it is shown; anything else waits for a
    // fill, which reads the file again (the copy keeps waiting for it).
    if (source->glMode && source->loaded && source->uploaded) {
        int w = 0, h = 0;
        // A null read-back is not an error for the script: the copy keeps the source's size, has
        // no image and is still given to the material.
        if (RgbaPixels image = ReadBackTextureGL(*source, &w, &h)) {
            // The copy now owns the buffer. Pixels and size must both be in place before Upload
            // uses them.
            copy->working = image;
            copy->width = w;
            copy->height = h;
            copy->Upload();
            copy->loaded = 1;
        }
    }
    // Done after the last read from source, because the material stops using source here. Its
    // other users still hold it, since a count of 1 returned early.
    material->SetTexture(copy);
    material->changed = 1;
    s.session->materialsChanged = 1;
    return answerNewHandle(a, newResourceHandle(a.machine(), copy, s.textures));
}

int M3isTextureFilled(NativeArgs& a) {
    const Texture* t = a.object(1, texturesOf(a.object(0, kSessions)));
    if (!t) return a.refuse();
    // Being loaded is not enough: a texture that shows an old image while it waits for a new file
    // has both fields set and answers 0.
    return a.answerInt(t->loaded && !t->pending ? 1 : 0);
}

int M3fillTexture(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Texture* t = a.object(1, texturesOf(s));
    if (!t) return a.refuse();
    std::free(t->source);
    t->source = nullptr;
    // Only the switch is cleared here. The key's colour and tolerance are not touched, and
    // M3getTransparencyColor does not look at the switch.
    t->keyOn = 0;
    // A file that cannot be found is a failure like one that cannot be read.
    const PackageFile file = OpenTextureFile(t->fileName);
    if (!file.Resolved()) return a.answerNil();
    if (!t->Load(file)) {
        // The failed load left the texture without any image.
        markChanged(s, t);
        return a.answerNil();
    }
    // The filter prefix's commands run again on the fresh pixels, and only then does the texture
    // count as loaded.
    prepareLoaded(t);
    t->loaded = 1;
    markChanged(s, t);
    return a.answerInt(0);
}

int M3freeTexture(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Texture* t = a.object(1, texturesOf(s));
    if (!t) return a.refuse();
    // The file name stays: a later fill reads the file again.
    t->DropImage();
    markChanged(s, t);
    return a.answerInt(0);
}

int M3getTransparencyColor(NativeArgs& a) {
    const Texture* t = a.object(1, texturesOf(a.object(0, kSessions)));
    if (!t) return a.refuse();
    // Blue lands in bits 16 to 23 and red in the low byte: a key set as 0x112233 is stored as red
    // 0x11, green 0x22, blue 0x33 and answered as 0x332211.
    return a.answerInt(t->keyBlue << 16 | t->keyGreen << 8 | t->keyRed);
}

int M3setTransparencyColor(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Texture* t = a.object(1, texturesOf(s));
    std::int32_t c = 0;
    if (!t || !a.checkInt(2, &c)) return a.refuse();
    t->keyOn = 1;
    // The narrowing casts keep eight bits for a channel, so anything above bit 23 is dropped:
    // 0x7F112233 sets the same key as 0x112233.
    t->keyRed = static_cast<std::uint8_t>(c >> 16);
    t->keyGreen = static_cast<std::uint8_t>(c >> 8);
    t->keyBlue = static_cast<std::uint8_t>(c);
    // Zero stands for no tolerance chosen; another value already on the texture is kept.
    if (t->keyTolerance == 0) t->keyTolerance = kDefaultKeyTolerance;
    // The shown pixels went through the prefix's commands already: only the
    // new key is applied to them.
    if (t->loaded && rebuildSource(t)) {
        t->ApplyKey();
        t->Upload();
        markChanged(s, t);
    }
    return a.answerInt(0);
}

int M3createTexture(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const char* name = a.checkString(1);
    if (!s || !name) return a.refuse();
    auto* t = new (std::nothrow) Texture(s.session->openGL);
    if (!t) return a.answerNil();
    if (!s.session->textures.Append(t)) {
        delete t;
        return a.answerNil();
    }
    t->SetNameStr(name);
    t->AssignFileName(t->name);
    // The file is read a few lines below, so the new texture is not left marked as waiting for a
    // fill.
    t->pending = 0;
    // Set before the upload in prepareLoaded, so the first upload already has the right filter.
    t->SetFilter(s.session->defaultTextureFilter);
    const PackageFile file = OpenTextureFile(t->fileName);
    if (!file.Resolved() || !t->Load(file)) {
        // No trace of it stays in the session.
        s.session->textures.RemoveAt(s.session->textures.count - 1);
        delete t;
        return a.answerNil();
    }
    prepareLoaded(t);
    markChanged(s, t);
    return answerNewHandle(a, newResourceHandle(a.machine(), t, s.textures));
}

// The number after a function is its argument count and has to agree with the signature string:
// "fun [S3d HTx3d I] I" goes with 3. The native that builds a list is the one marked
// AnswerForm::Pushed.
const NativeRow kTextureNativeRows[] = {
    constant(
        "TEX_MIPMAP", tark::IntValue(kMipmapBit), "I",
        "Bit of M3textureSetType and M3textureSetGeneralDefaultType, answered by M3textureGetType: "
        "the texture is drawn with mipmaps; without it, with linear filtering."),
    native<M3textureSetGeneralDefaultType, 2>(
        "M3textureSetGeneralDefaultType", "fun [S3d I] I",
        "Sets the filter given to textures made from now on: mipmapped when the value has the "
        "TEX_MIPMAP bit, else linear; existing textures keep theirs. Answers 0."),
    native<M3textureSetType, 3>(
        "M3textureSetType", "fun [S3d HTx3d I] I",
        "Sets the texture's filter: mipmapped when the value has the TEX_MIPMAP bit, else linear "
        "(an image already shown is uploaded again). Answers 0."),
    native<M3textureGetType, 2>("M3textureGetType", "fun [S3d HTx3d] I",
                                "Answers TEX_MIPMAP for a mipmapped texture, else 0."),
    native<M3listALLTextures, 1, AnswerForm::Pushed>(
        "M3listALLTextures", "fun [S3d] [HTx3d r1]",
        "Answers the list of the handles of the session's textures, oldest first; nil when there "
        "are none."),
    native<M3getTexture, 2>(
        "M3getTexture", "fun [S3d S] HTx3d",
        "Answers the handle of the texture of that name (compared byte for byte); when several "
        "share it, the oldest, unlike M3getMat. Nil when none has it."),
    native<M3renameTexture, 3>("M3renameTexture", "fun [S3d HTx3d S] I",
                               "Gives the texture a new name, which is also the image file it "
                               "reads: the next fill (M3fillTexture, M3fillMat) reads that file; "
                               "until then M3isTextureFilled answers 0. Answers 0."),
    native<M3copyMaterialTexture, 2>(
        "M3copyMaterialTexture", "fun [S3d HMat3d] HTx3d",
        "Gives the material a first texture of its own and answers its handle: its present texture "
        "when no other material uses it, else a copy (same file, filter and colour key) that the "
        "material takes in its place, showing the same image under OpenGL and none in software "
        "until filled. Nil for a material without a texture."),
    native<M3isTextureFilled, 2>(
        "M3isTextureFilled", "fun [S3d HTx3d] I",
        "Answers 1 when the texture's image is read and ready to draw, 0 when it has none or waits "
        "for a fill (after M3renameTexture, M3copyMaterialTexture)."),
    native<M3fillTexture, 2>("M3fillTexture", "fun [S3d HTx3d] I",
                             "Reads the texture's image file now (from the package folder, after "
                             "any colour filter prefix of its name) and answers 0; a key set with "
                             "M3setTransparencyColor is off afterwards. Nil when the file cannot "
                             "be found or read, which leaves the texture without an image."),
    native<M3freeTexture, 2>("M3freeTexture", "fun [S3d HTx3d] I",
                             "Drops the texture's image, keeping its file name: a later fill reads "
                             "the file again. Answers 0."),
    native<M3getTransparencyColor, 2>(
        "M3getTransparencyColor", "fun [S3d HTx3d] I",
        "Answers the texture's colour key as 0x00BBGGRR (red in the low byte), the reverse of what "
        "M3setTransparencyColor takes: a colour set and read back has red and blue swapped."),
    native<M3setTransparencyColor, 3>(
        "M3setTransparencyColor", "fun [S3d HTx3d I] I",
        "Makes the pixels of a colour, 0xRRGGBB, see-through in the texture (within a small "
        "tolerance), at once when its image is read; a later fill turns the key off again. Drawn "
        "so only by materials with MAT_TRANSP. Answers 0."),
    native<M3createTexture, 2>(
        "M3createTexture", "fun [S3d S] HTx3d",
        "Makes a texture from an image file of the package folder (JPEG, PNG or BMP, the name may "
        "start with a colour filter prefix), reads it at once and answers its handle; the texture "
        "takes that name. Nil, with nothing kept, when the file cannot be found or read."),
};

}  // namespace

NativeRows textureNativeRows() { return kTextureNativeRows; }
