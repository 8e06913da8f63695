#pragma once

// What an engine object is; the engine switches on these codes. Codes below
// OBJ_POSITIONED_LIMIT are the positioned node kinds (SceneNode).
enum ObjectType : int {
    OBJ_MESH = 0,
    OBJ_CAMERA = 1,
    OBJ_LIGHT = 2,
    OBJ_SHELL = 3,
    OBJ_COLLISION = 4,
    OBJ_SPRITE = 5,
    OBJ_ANIM = 6,
    OBJ_EMITTER = 7,
    OBJ_SOUND = 8,
    OBJ_TOPOLOGY = 10,
    OBJ_TEXTURE = 12,
    OBJ_MATERIAL = 13,
    OBJ_PARTICLE_TYPE = 15,
    OBJ_EFFECT = 16,
    OBJ_WORLD_ROOT = 20,
};

inline constexpr int OBJ_POSITIONED_LIMIT = 9;

// Kinds that scripts see beyond the object types (M3getObjType and the M3_
// constants): a light in colour form, the session's listener and other
// sound nodes.
enum ScriptKind : int {
    KIND_COLOUR_LIGHT = 50,
    KIND_LISTENER = 55,
    KIND_SOUND = 60,
};

inline bool isPositionedType(int type) { return type >= 0 && type < OBJ_POSITIONED_LIMIT; }
