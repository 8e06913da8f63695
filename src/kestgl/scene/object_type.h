#pragma once

// What an engine object is; the engine switches on these codes. Codes below
// kObjPositionedLimit are the positioned node kinds (SceneNode).
enum ObjectType : int {
    kObjMesh = 0,
    kObjCamera = 1,
    kObjLight = 2,
    kObjShell = 3,
    kObjCollision = 4,
    kObjSprite = 5,
    kObjAnim = 6,
    kObjEmitter = 7,
    kObjSound = 8,
    kObjTopology = 10,
    kObjTexture = 12,
    kObjMaterial = 13,
    kObjParticleType = 15,
    kObjEffect = 16,
    kObjWorldRoot = 20,
};

inline constexpr int kObjPositionedLimit = 9;

// Kinds that scripts see beyond the object types (M3getObjType and the M3_
// constants): a light in colour form, the session's listener and other
// sound nodes.
enum ScriptKind : int {
    kKindColourLight = 50,
    kKindListener = 55,
    kKindSound = 60,
};

inline bool IsPositionedType(int type) { return type >= 0 && type < kObjPositionedLimit; }
