/*
 * Moves a texture's pixels between its working image in memory and an OpenGL texture object.
 * Upload and refilter both delete the old object and build its replacement through
 * makeTextureObject; refilter takes the pixels from the object itself. Making and reading back
 * leave the texture bound to GL_TEXTURE_2D, so a TextureBinding in use must Query() afterwards.
 */
#include "render/gl/texture_objects.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>

#include "surface/gl_context.h"

namespace {

// A new texture object holding w x h pixels, with the texture's filter.
void makeTextureObject(Texture& t, const std::uint8_t* pixels, int w, int h) {
    GLuint name = 0;
    glGenTextures(1, &name);
    t.glName = name;
    glBindTexture(GL_TEXTURE_2D, name);
    t.uploaded = 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    static const GLint kMin[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
                                 GL_LINEAR_MIPMAP_LINEAR};
    const TextureFilter filter = t.filter;
    // Keeps the index within kMin; filter 2, for example, magnifies with GL_LINEAR and minifies
    // with GL_LINEAR_MIPMAP_NEAREST.
    if (filter >= 0 && filter <= 3) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMin[filter]);
    }
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (filter != 0) {
        // Writes level 0 again and may scale it to powers of two, say 100 x 60 to 128 x 64, so
        // ReadBackTextureGL asks the object for its size.
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
}

}  // namespace

void UploadTextureGL(Texture& t) {
    // Texture objects belong to whichever context is current; with none at
    // all nothing can be made, and the image is kept for a later upload.
    if (!EnsureGLContext()) {
        t.uploaded = 0;
        return;
    }
    DeleteTextureGL(t);
    if (!t.working || ImageBytes(t.width, t.height, 4) == 0) return;
    makeTextureObject(t, t.working, t.width, t.height);
    std::free(t.working);
    t.working = nullptr;
}

void RefilterTextureGL(Texture& t) {
    int w = 0, h = 0;
    // Must come before the delete, which destroys the pixels; on null the old object stays.
    RgbaPixels image = ReadBackTextureGL(t, &w, &h);
    if (!image) return;
    DeleteTextureGL(t);
    makeTextureObject(t, image, w, h);
    std::free(image);
}

void DeleteTextureGL(Texture& t) {
    if (t.uploaded && t.glMode && EnsureGLContext()) {
        const GLuint name = t.glName;
        glDeleteTextures(1, &name);
    }
    t.uploaded = 0;
}

void BindTextureGL(const Texture& t) {
    if (t.uploaded) glBindTexture(GL_TEXTURE_2D, t.glName);
}

RgbaPixels ReadBackTextureGL(const Texture& t, int* w, int* h) {
    if (!t.glMode || !t.uploaded || !EnsureGLContext()) return nullptr;
    glBindTexture(GL_TEXTURE_2D, t.glName);
    GLint gw = 0, gh = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &gw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &gh);
    const std::size_t bytes = ImageBytes(gw, gh, 4);
    if (bytes == 0) return nullptr;
    auto* image = static_cast<RgbaPixels>(std::malloc(bytes));
    if (!image) return nullptr;
    // Leaves rows of four-byte pixels unpadded; an alignment of 8 would stretch a 3-pixel row from
    // 12 to 16 bytes and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    *w = gw;
    *h = gh;
    return image;
}
