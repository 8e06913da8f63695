/*
 * Converts colours between float channels and packed script words, and finds the topology behind a
 * mesh or topology handle. These are plain functions without shared state.
 */
#include "scene_natives/resource_args.h"

#include "host/units.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/texture.h"
#include "scene/topology.h"

std::int32_t rgbToScript(const float rgb[3]) {
    // Unsigned, so that channels beyond a byte cannot overflow the shifts.
    const auto r = static_cast<std::uint32_t>(colourToScript(rgb[0]));
    const auto g = static_cast<std::uint32_t>(colourToScript(rgb[1]));
    const auto b = static_cast<std::uint32_t>(colourToScript(rgb[2]));
    // Adding lets a channel above 255 carry into its neighbour: a green of 256 adds 1 to red.
    return static_cast<std::int32_t>((r << 16) + (g << 8) + b);
}

void rgbToEngine(std::int32_t word, float rgb[3]) {
    // Masking after the shift drops the sign bits of a negative word.
    rgb[0] = colourToEngine((word >> 16) & 0xFF);
    rgb[1] = colourToEngine((word >> 8) & 0xFF);
    rgb[2] = colourToEngine(word & 0xFF);
}

std::int32_t swapRedBlue(std::int32_t c) {
    // For example, 0x112233 becomes 0x332211.
    return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}

// Null passes through, so a caller can hand over an unchecked lookup.
Topology* targetTopology(NamedObject* object) {
    if (!object) return nullptr;
    if (object->type == kObjMesh) return static_cast<MeshNode*>(object)->activeTopology;
    if (object->type == kObjTopology) return static_cast<Topology*>(object);
    return nullptr;
}
