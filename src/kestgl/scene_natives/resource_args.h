// What the material, texture, light and sprite families share: their colour
// conversions, the kind of any resource handle, and the topology a node
// handle works on.
#pragma once

#include <cstdint>

#include "handles/session_args.h"

class NamedObject;
class Topology;

// 0xRRGGBB from the first three float channels (each x 255, rounded half up),
// and the channels from such a word (each byte / 255).
std::int32_t rgbToScript(const float rgb[3]);
void rgbToEngine(std::int32_t word, float rgb[3]);
// 0x00BBGGRR <-> 0xRRGGBB: red and blue exchanged, bits above 23 dropped.
std::int32_t swapRedBlue(std::int32_t colour);

// Handles of any of the session's three tables, a kind of NativeArgs::object
// (handles/session_args.h): a node of the session, a topology, a material or
// a texture. The node table's handle of a scene node of another session is
// refused as the node natives refuse it.
inline auto anyHandlesOf(const SessionArg& s) {
    return SessionHandleKind<asSessionObject, kNodeTable | kMaterialTable | kTextureTable>{s};
}

// The topology a node handle works on: a mesh's active topology, or the
// topology itself; null for other kinds and for a mesh without one.
Topology* targetTopology(NamedObject* object);
