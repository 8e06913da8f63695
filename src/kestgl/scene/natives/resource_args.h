// What the material, texture, light and sprite families share: their integer,
// float and colour arguments, the checks of their resource handles, and their
// tuple answers.
#pragma once

#include <cstdint>

#include "host/tuple_args.h"
#include "session/session_args.h"

class Material;
class Texture;
class Topology;

// To be replaced by checkInt, checkIntNotMinusOne and checkFloat
// (host/native_args.h) as the native files are converted:
// An integer argument: false for nil and for references.
bool givenInt(Word w, std::int32_t* out);
// The same for the arguments where the integer -1 also stands for nil.
bool givenIntNotMinusOne(Word w, std::int32_t* out);
// A float argument: false for nil and for references.
bool givenFloat(Word w, float* out);

// 0xRRGGBB from the first three float channels (each x 255, rounded half up),
// and the channels from such a word (each byte / 255).
std::int32_t rgbToScript(const float rgb[3]);
void rgbToEngine(std::int32_t word, float rgb[3]);
// 0x00BBGGRR <-> 0xRRGGBB: red and blue exchanged, bits above 23 dropped.
std::int32_t swapRedBlue(std::int32_t colour);

// Typed forms of materialArg and textureArg (to be replaced by materialsOf
// and texturesOf, session/session_args.h).
Material* materialOf(Machine* m, const SessionArg& s, Word handle);
Texture* textureOf(Machine* m, const SessionArg& s, Word handle);
// Takes count arguments (session, material, ...) into args; false, to be
// answered nil, when either of the first two is refused.
bool takeSessionAndMaterial(Machine* m, Word* args, int count, SessionArg* s, Material** out);
bool takeSessionAndTexture(Machine* m, Word* args, int count, SessionArg* s, Texture** out);
// Handles of any of the session's three tables, a kind of NativeArgs::object:
// a node of the session, a topology, a material or a texture.
struct AnyHandleKind {
    SessionArg s;
    NamedObject* Of(Machine* m, Word handle) const;
};
inline AnyHandleKind anyHandlesOf(const SessionArg& s) { return {s}; }
// The same (to be replaced by anyHandlesOf).
NamedObject* anyHandleArg(Machine* m, const SessionArg& s, Word handle);

// The topology a node handle works on: a mesh's active topology, or the
// topology itself; null for other kinds and for a mesh without one.
Topology* targetTopology(NamedObject* object);
