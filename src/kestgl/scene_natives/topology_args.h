// What the natives that edit topologies share: the kinds of the topologies
// (or a mesh's active topology) they are given, the checks of vertex, face
// and set numbers, their texture coordinate answers, and raising the change
// flags of an edit.
#pragma once

#include "handles/session_args.h"

class MeshNode;
class Session;
class Topology;
struct Face;

// ---- kinds of NativeArgs::object (SessionHandleKind, handles/session_args.h)

// Mesh handles of the session.
MeshNode* asMesh(const SessionArg& s, const HandleArg& a);
inline auto meshesOf(const SessionArg& s) { return SessionHandleKind<asMesh>{s}; }

// A topology of the session, or the active topology of one of its meshes;
// refused for a mesh without one.
Topology* asTopologyOrMesh(const SessionArg& s, const HandleArg& a);
inline auto topologiesOrMeshesOf(const SessionArg& s) {
    return SessionHandleKind<asTopologyOrMesh>{s};
}

// ---- checks of one word

// Vertex and face positions: 0 .. count - 1 of what the vectors hold.
bool checkVertexIndex(const Topology& t, Word w, int* out);
Face* checkFace(Topology& t, Word w);
// Texture and colour set numbers: 1 is the first set, 2 and 3 the second.
bool checkSetNumber(Word w, int* out);

// ---- answers

// A texture coordinate as scripts read it: 255ths, or a float.
Word texCoordWord(float c, bool floats);

// ---- change flags

// What an edit raises for the next frame.
enum EditFlags : unsigned {
    kEditGeometry = 1,   // Topology::geometryDirty
    kEditGroups = 2,     // Topology::groupingDirty
    kEditNotStatic = 4,  // Topology::isStatic cleared: drawn face by face
    kEditSession = 8,    // Session::topologiesChanged
};
void markEdited(Session* session, Topology* t, unsigned flags);
