// Vectors and angle triples in script units: z reversed, angles in script
// order [about Y, about X, about Z].
#pragma once

#include <cstdint>

#include "host/units.h"
#include "math/kvector.h"

// ---- vectors: z is reversed between script and engine
inline KVector3 vectorToEngine(std::int32_t x, std::int32_t y, std::int32_t z) {
    return KVector3(lengthToEngine(x), lengthToEngine(y),
                    scaled(-static_cast<double>(static_cast<float>(z)), units::kToEngine));
}
inline KVector3 vectorFToEngine(float x, float y, float z) {
    return KVector3(lengthFToEngine(x), lengthFToEngine(y),
                    scaled(-static_cast<double>(z), units::kToEngine));
}
// A vector as the reader reads it (NativeArgs::vector), in either unit.
inline KVector3 vectorToEngine(const ScriptVector& v) { return vectorToEngine(v.x, v.y, v.z); }
inline KVector3 vectorToEngine(const ScriptVectorF& v) { return vectorFToEngine(v.x, v.y, v.z); }
inline ScriptVector vectorToScript(const KVector3& v) {
    return {lengthToScript(v.x), lengthToScript(v.y),
            ScriptRoundHalfUp(-scaled(v.z, units::kToScript))};
}
inline ScriptVectorF vectorFToScript(const KVector3& v) {
    return {lengthFToScript(v.x), lengthFToScript(v.y), -lengthFToScript(v.z)};
}

// ---- angle triples: scripts give [about Y, about X, about Z]
inline KVector3 anglesToEngine(std::int32_t aboutY, std::int32_t aboutX, std::int32_t aboutZ) {
    return KVector3(angleToEngine(aboutX), angleToEngine(aboutY), angleToEngine(aboutZ));
}
inline KVector3 anglesFToEngine(float aboutY, float aboutX, float aboutZ) {
    return KVector3(angleFToEngine(aboutX), angleFToEngine(aboutY), angleFToEngine(aboutZ));
}
// In script order: [0] about Y, [1] about X, [2] about Z.
struct ScriptAngles {
    std::int32_t aboutY, aboutX, aboutZ;
};
inline ScriptAngles anglesToScript(const KVector3& degrees) {
    return {angleToScript(degrees.y), angleToScript(degrees.x), angleToScript(degrees.z)};
}
struct ScriptAnglesF {
    float aboutY, aboutX, aboutZ;
};
inline ScriptAnglesF anglesFToScript(const KVector3& degrees) {
    return {angleFToScript(degrees.y), angleFToScript(degrees.x), angleFToScript(degrees.z)};
}
