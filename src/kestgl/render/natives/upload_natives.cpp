#include "render/natives/upload_natives.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

#include "handles/session_args.h"
#include "host/cpu_features.h"
#include "host/native_table.h"
#include "render/natives/engine_rows.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "surface/gl_context.h"
#include "surface/natives/surface_args.h"
#include "win32/gdi.h"

namespace {

bool isPowerSide(int s, int smallest) {
    for (int side = smallest; side <= 1024; side *= 2)
        if (s == side) return true;
    return false;
}

bool sizeAccepted(UploadSizeRule rule, int width, int height) {
    switch (rule) {
        case UploadSizeRule::Bitmap8: return isPowerSide(width, 16) && isPowerSide(height, 16);
        case UploadSizeRule::Bitmap24: return isPowerSide(width, 2) && isPowerSide(height, 2);
        case UploadSizeRule::Any: break;
    }
    return true;
}

// The colour table of an 8-bit bitmap, through a memory context as any
// GDI user reads it. False unless all 256 entries came.
bool readColourTable(std::uint32_t bitmap, gdi::ColorEntry table[256]) {
    gdi::Hdc dc = gdi::createCompatibleDC(0);
    if (!dc) return false;
    gdi::Hgdiobj previous = gdi::selectObject(dc, bitmap);
    unsigned copied = 0;
    if (previous) {
        copied = gdi::getDIBColorTable(dc, 0, 256, table);
        gdi::selectObject(dc, previous);
    }
    gdi::deleteDC(dc);
    return copied == 256;
}

// The checks both bitmap natives make before anything changes.
struct BitmapUpload {
    SessionArg session;
    Texture* texture = nullptr;
    HostBitmap bitmap;
    std::size_t bytes = 0;  // of the new working image
};

bool bitmapUploadArgs(const NativeArgs& a, int bits, BitmapUpload* out) {
    if (a.isNil(0) || a.isNil(1) || a.isNil(2)) return false;
    out->session = a.object(0, kSessions);
    out->texture = a.object(1, texturesOf(out->session));
    if (!out->texture) return false;
    // The bitmap kind has checked the sizes against the stride and the
    // buffer; a destroyed bitmap has no pixels left.
    out->bitmap = a.object(2, kHostBitmaps);
    if (!out->bitmap || out->bitmap.bits != bits || !out->bitmap.pixels) return false;
    out->bytes = ImageBytes(out->bitmap.width, out->bitmap.rows, 4);
    return out->bytes != 0;
}

// Takes the new image and the size; answers whether the size is new.
bool takeImage(Texture* t, RgbaPixels image, int width, int height) {
    const bool newSize = t->width != width || t->height != height;
    t->width = width;
    t->height = height;
    std::free(t->working);
    t->working = image;
    return newSize;
}

// Makes the converted image the texture's, marks it loaded and uploads it.
// A change of what the frame groups faces by (loaded, keyed since the
// caller read wasKeyed) makes the frame look at the texture again.
void installImage(Session* session, Texture* t, RgbaPixels image, int width, int height,
                  std::uint8_t wasKeyed, UploadSizeRule rule, bool setFilters) {
    const std::uint8_t wasLoaded = t->loaded;
    const bool newSize = takeImage(t, image, width, height);
    t->loaded = 1;
    t->pending = 0;
    if (t->loaded != wasLoaded || t->keyOn != wasKeyed) t->changed = 1;
    UploadTextureImage(session, t, newSize, rule, setFilters);
    session->texturesChanged = 1;
}

}  // namespace

void ConvertBgrRow(const std::uint8_t* bgr, std::uint8_t* rgba, int width,
                   const std::uint8_t key[3]) {
    for (int x = 0; x < width; ++x, bgr += 3, rgba += 4) {
        rgba[0] = bgr[2];
        rgba[1] = bgr[1];
        rgba[2] = bgr[0];
        rgba[3] = (bgr[2] == key[0] && bgr[1] == key[1] && bgr[0] == key[2]) ? 0 : 255;
    }
}

void ConvertBgrRowSse2(const std::uint8_t* bgr, std::uint8_t* rgba, int width,
                       const std::uint8_t key[3]) {
    const __m128i zero = _mm_setzero_si128();
    // The fourth word of each pixel can never equal -1.
    const __m128i keys = _mm_setr_epi16(key[0], key[1], key[2], -1, key[0], key[1], key[2], -1);
    int x = 0;
    for (; x + 2 <= width; x += 2, bgr += 6, rgba += 8) {
        alignas(16) std::uint8_t two[16] = {};
        std::memcpy(two, bgr, 6);  // never reads past the row
        // Words B0 G0 R0 B1 G1 R1 0 0.
        const __m128i words =
            _mm_unpacklo_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(two)), zero);
        const __m128i first = _mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 0, 1, 2));
        const __m128i second =
            _mm_shufflelo_epi16(_mm_srli_si128(words, 6), _MM_SHUFFLE(3, 0, 1, 2));
        __m128i pixels = _mm_unpacklo_epi64(first, second);  // R0 G0 B0 . R1 G1 B1 .
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi16(pixels, keys));
        pixels = _mm_insert_epi16(pixels, (same & 0x003F) == 0x003F ? 0 : 255, 3);
        pixels = _mm_insert_epi16(pixels, (same & 0x3F00) == 0x3F00 ? 0 : 255, 7);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rgba), _mm_packus_epi16(pixels, pixels));
    }
    if (x < width) ConvertBgrRow(bgr, rgba, width - x, key);
}

void UploadTextureImage(Session* session, Texture* t, bool newSize, UploadSizeRule rule,
                        bool setFilters) {
    if (!session->openGL) {
        t->ConformWorkingSize();
        t->Upload();
        return;
    }
    // Texture objects need a context; the main one serves when none is
    // current. Without any, the image waits in `working`.
    if (!EnsureGLContext()) return;
    if (newSize && !sizeAccepted(rule, t->width, t->height) && !t->ConformWorkingSize()) {
        std::free(t->working);
        t->working = nullptr;
        return;
    }
    if (!t->working) return;
    const bool newName = !t->uploaded;
    if (newName) {
        GLuint name = 0;
        glGenTextures(1, &name);
        t->glName = name;
        t->uploaded = 1;
    }
    glBindTexture(GL_TEXTURE_2D, t->glName);
    if (setFilters && t->filter >= 0 && t->filter <= 3) {
        static const GLenum kMin[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
                                      GL_LINEAR_MIPMAP_LINEAR};
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        static_cast<GLfloat>(t->filter == 0 ? GL_NEAREST : GL_LINEAR));
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        static_cast<GLfloat>(kMin[t->filter]));
    }
    // An image is updated in place only where one of that very size is
    // there already: never into a new name, nor into an object another
    // path has given another size.
    GLint width = 0, height = 0;
    if (!newName && !newSize) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    }
    // Rows are tight: no padding, no skips, whatever was set before.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    if (newName || newSize || width != t->width || height != t->height)
        glTexImage2D(GL_TEXTURE_2D, 0, 4, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     t->working);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE,
                        t->working);
    if (t->filter != 0)
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE,
                          t->working);
    glPopClientAttrib();
    std::free(t->working);
    t->working = nullptr;
}

namespace {

int M3updateTexture(NativeArgs& a) {
    BitmapUpload u;
    if (!bitmapUploadArgs(a, 8, &u)) return a.refuse();
    gdi::ColorEntry table[256] = {};
    if (!readColourTable(u.bitmap.gdiBitmap, table)) return a.answerNil();
    auto* image = static_cast<RgbaPixels>(std::malloc(u.bytes));
    if (!image) return a.answerNil();

    const HostBitmap& b = u.bitmap;
    for (int y = 0; y < b.rows; ++y) {
        const std::uint8_t* src = b.pixels + static_cast<std::size_t>(y) * b.stride;
        std::uint8_t* dst = image + static_cast<std::size_t>(b.rows - 1 - y) * b.width * 4;
        for (int x = 0; x < b.width; ++x, dst += 4) {
            const gdi::ColorEntry& c = table[src[x]];
            dst[0] = c.red;
            dst[1] = c.green;
            dst[2] = c.blue;
            dst[3] = src[x] == 0 ? 0 : 255;  // index 0 is the transparent one
        }
    }
    Texture* t = u.texture;
    const std::uint8_t wasKeyed = t->keyOn;
    t->keyOn = 1;
    t->keyRed = table[0].red;
    t->keyGreen = table[0].green;
    t->keyBlue = table[0].blue;
    installImage(u.session.session, t, image, b.width, b.rows, wasKeyed, UploadSizeRule::Bitmap8,
                 true);
    return a.answerInt(0);
}

int M3updateTexture16(NativeArgs& a) {
    BitmapUpload u;
    if (!bitmapUploadArgs(a, 24, &u)) return a.refuse();
    auto* image = static_cast<RgbaPixels>(std::malloc(u.bytes));
    if (!image) return a.answerNil();

    Texture* t = u.texture;
    const HostBitmap& b = u.bitmap;
    // The key applies whether or not the texture is keyed.
    const std::uint8_t key[3] = {t->keyRed, t->keyGreen, t->keyBlue};
    auto convert = gSse2Available ? ConvertBgrRowSse2 : ConvertBgrRow;
    for (int y = 0; y < b.rows; ++y)
        convert(b.pixels + static_cast<std::size_t>(y) * b.stride,
                image + static_cast<std::size_t>(b.rows - 1 - y) * b.width * 4, b.width, key);
    installImage(u.session.session, t, image, b.width, b.rows, t->keyOn, UploadSizeRule::Bitmap24,
                 true);
    return a.answerInt(0);
}

}  // namespace

int updateTextureFromRgb(Machine* m, const std::uint8_t* rgb, int width, int height) {
    // The caller's S3d and HTx3d, as a native's two arguments.
    NativeArgs a(m, 2);
    if (a.isNil(1) || a.isNil(0)) return a.refuse();
    const SessionArg s = a.object(0, kSessions);
    Texture* t = a.object(1, texturesOf(s));
    // The pixels come from another module: no buffer, no size, or a size
    // whose bytes cannot be counted is refused before anything is read.
    if (!t || !rgb || width <= 0 || height <= 0) return a.refuse();
    const std::size_t bytes = ImageBytes(width, height, 4);
    if (bytes == 0) return a.refuse();
    auto* image = static_cast<RgbaPixels>(std::malloc(bytes));
    if (!image) return a.answerNil();

    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = rgb + static_cast<std::size_t>(y) * width * 3;
        std::uint8_t* dst = image + static_cast<std::size_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
    }
    installImage(s.session, t, image, width, height, t->keyOn, UploadSizeRule::Any, false);
    return a.answer(a.word(1));
}

namespace {

const NativeRow kUploadNativeRows[] = {
    native<M3updateTexture, 3>(
        "M3updateTexture", "fun [S3d HTx3d ObjBitmap8] I",
        "Replaces a texture's image with an 8-bit bitmap's, coloured by its colour table, and "
        "answers 0. Colour index 0 is transparent and becomes the texture's transparency "
        "colour. In an OpenGL session a new size whose sides are not powers of two from 16 "
        "to 1024 is resampled. Nil for a bitmap of another depth or a destroyed one."),
    native<M3updateTexture, 3>("M3importTexture", "fun [S3d HTx3d ObjBitmap8] I",
                               "The same native as M3updateTexture."),
    native<M3updateTexture16, 3>(
        "M3updateTexture16", "fun [S3d HTx3d ObjBitmap] I",
        "Replaces a texture's image with a 24-bit bitmap's and answers 0. Pixels of the "
        "texture's transparency colour (M3setTransparencyColor; black if never set) are "
        "transparent, keyed or not. In an OpenGL session a new size whose sides are not "
        "powers of two from 2 to 1024 is resampled. Nil for a bitmap of another depth."),
    native<M3updateTexture16, 3>("M3importTexture16", "fun [S3d HTx3d ObjBitmap] I",
                                 "The same native as M3updateTexture16."),
    native<M3updateTexture, 3>("M3blitTexture", "fun [S3d HTx3d ObjBitmap8] I",
                               "The same native as M3updateTexture."),
    native<M3updateTexture16, 3>("M3blitTexture16", "fun [S3d HTx3d ObjBitmap] I",
                                 "The same native as M3updateTexture16."),
};

}  // namespace

NativeRows uploadNativeRows() { return kUploadNativeRows; }
