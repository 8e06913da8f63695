// The texture objects of an OpenGL session's textures: made from a
// texture's working image, bound, read back and deleted here; the texture
// holds the name (Texture::glName, while Texture::uploaded is set).
#pragma once

#include "scene/texture.h"

// Texture::Upload's OpenGL half: the working image into a new texture
// object with the texture's filter (the old object deleted), then the
// image is freed. With no context to be had nothing is made, `uploaded` is
// cleared and the image kept for a later upload.
void UploadTextureGL(Texture& t);
// The object's image read back and made again with the texture's filter.
void RefilterTextureGL(Texture& t);
// Deletes the object when a context can be had; clears `uploaded`.
void DeleteTextureGL(Texture& t);
// Binds the object to GL_TEXTURE_2D; a texture without one binds nothing.
void BindTextureGL(const Texture& t);
// The level-0 image of the object as RGBA bytes, sized by what the object
// holds (its sides in *w and *h), which need not be the texture's width
// and height; malloc'd. Null when there is no object to read.
RgbaPixels ReadBackTextureGL(const Texture& t, int* w, int* h);
