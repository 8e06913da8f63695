// The OpenGL objects of scene objects: a texture's texture object and a
// topology's display lists. The scene holds only the names the renderer
// hands it; the OpenGL renderer, which lies above the scene, makes and
// deletes the objects through this table, which it installs when the module
// loads (render/gl/install_gl_objects.h). Without the table no object is
// made, as when no context can be had.
#pragma once

class Texture;
class Topology;

struct GLObjectHooks {
    // A texture of an OpenGL session: its working image into a new texture
    // object, the old one deleted (Texture::Upload); the image is kept when
    // no context can be had.
    void (*uploadTexture)(Texture& texture);
    // The image of its texture object made again with its filter
    // (Texture::SetFilter).
    void (*refilterTexture)(Texture& texture);
    // Deletes its texture object, when a context can be had; clears
    // `uploaded` in any case.
    void (*deleteTexture)(Texture& texture);
    // Compiles the topology's display lists anew, or deletes them.
    void (*rebuildDisplayLists)(Topology& topology);
    void (*deleteDisplayLists)(Topology& topology);
};
