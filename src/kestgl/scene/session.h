// One engine scene: the tree (through its world root), the resources it uses
// and the renderer's per-session state.
#pragma once

#include <cstdint>

#include "scene/name_index.h"
#include "scene/ptr_array.h"
#include "scene/world_root.h"

class CameraNode;
class EmitterNode;
class Material;
class ParticleEffect;
class ParticleType;
class SceneNode;
class Session;
class SoundNode;
class Texture;
class Topology;

class Session {
public:
    explicit Session(bool openGL);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Makes the world root (null when it cannot be had). The OpenGL frame
    // sets the OpenGL state it draws with itself.
    void CreateWorldRoot();
    void SetListener(SoundNode* node);
    // Deletes every node and resource, each after whatever may refer to it.
    void Reset();
    // Whether an address read from a script value is a live session.
    static bool IsLive(const void* address);

    WorldRoot* worldRoot = nullptr;
    // Owning, in creation order.
    PtrArray<Material> materials;
    PtrArray<Texture> textures;
    PtrArray<Topology> topologies;
    // The three arrays by name, for the lookups of scene/name_lookup.h.
    NameIndex<Material> materialNames{materials};
    NameIndex<Texture> textureNames{textures};
    NameIndex<Topology> topologyNames{topologies};
    // Not owning: the topologies that carry a script render callback.
    PtrArray<Topology> renderCallbackTopologies;
    // Not owning: every emitter of the tree (each adds and removes itself).
    PtrArray<EmitterNode> emitters;
    // Owning, in creation order; deleted through the particle hooks
    // (scene/scene_hooks.h).
    PtrArray<ParticleType> particleTypes;
    PtrArray<ParticleEffect> effects;
    // The two by name, for the lookups of particles/particle_session.h.
    NameIndex<ParticleType> particleTypeNames{particleTypes};
    NameIndex<ParticleEffect> effectNames{effects};
    CameraNode* camera = nullptr;
    SoundNode* listener = nullptr;
    int viewportWidth = 0;
    int viewportHeight = 0;
    std::uint8_t treeChanged = 1;
    SceneNode* lastRenderedRoot = nullptr;
    std::uint8_t texturesChanged = 1;
    std::uint8_t materialsChanged = 1;
    std::uint8_t topologiesChanged = 1;
    std::uint8_t orthographic = 0;
    std::uint8_t fogActive = 0;
    int defaultTextureFilter = 1;
    std::uint8_t lightModelClassic = 0;
    std::uint8_t openGL;
};
