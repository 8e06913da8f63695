// What the scene asks of the layers above it, which it cannot call: the
// OpenGL renderer makes and deletes the OpenGL objects of textures and
// topologies, the particle system deletes a session's particle types and
// effects, the collision code deletes a topology's exact model. Each asks
// through a table of function pointers that its layer installs when the
// module loads (module/module.cpp, before any scene object exists) and the
// scene's state keeps (scene/scene_state.h). A table that is not installed
// (a test or a build without that layer) asks nothing: no OpenGL object is
// made, as when no context can be had, and nothing is deleted through it.
// A hook is for the layers below the one that installs it: a layer above
// calls that layer by name.
#pragma once

class ExactModel;
class SceneNode;
class Session;
class Texture;
class Topology;

// render/gl/install_gl_objects.h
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

// particles/particle_session.h
struct ParticleHooks {
    // Deletes every particle type (or effect) of the session and frees the
    // array; the emitters that linked them are gone by then.
    void (*deleteTypes)(Session& session);
    void (*deleteEffects)(Session& session);
    // A node of the session goes: no emitter may keep it as its father.
    void (*forgetNode)(Session& session, SceneNode* node);
};

// collision/exact_scene.h
struct CollisionHooks {
    // Deletes a topology's exact model, which only the collision code knows.
    void (*deleteExactModel)(ExactModel* model);
};
